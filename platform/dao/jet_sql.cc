// Carrying the pages' SQL texts from the Jet dialect to SQLite's.
//
// The pages write their queries for Jet: text literals in double quotes as
// well as apostrophes, names in square brackets, DISTINCTROW, and a bare
// table name where a whole table is read. Everything else they use (aliases,
// "In" and "not exists" subqueries, "Group By") reads the same in SQLite.
// Where SQLite would read a text otherwise than Jet (two quoted pieces side
// by side, a comment sign), a blank keeps the pieces apart.
#include "platform/dao/jet_sql.h"

#include <cstddef>
#include <optional>

#include "platform/dao/dao.h"
#include "platform/names.h"

namespace quillow::dao {
namespace {

bool IsWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
         b >= 0x80;  // the bytes of accented letters, as in Associés
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The position just past a literal that opens at `start` with `quote`, a
// doubled quote standing for one; nullopt when the literal is never closed.
std::optional<std::size_t> QuotedEnd(std::string_view text, std::size_t start, char quote) {
  std::size_t i = start + 1;
  while (i < text.size()) {
    if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) {
        i += 2;
        continue;
      }
      return i + 1;
    }
    ++i;
  }
  return std::nullopt;
}

// The content of a quoted piece, its doubled quotes made single.
std::string Unquote(std::string_view quoted, char quote) {
  std::string content;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    content += quoted[i];
    if (quoted[i] == quote) ++i;
  }
  return content;
}

std::string Enclose(std::string_view content, char quote) {
  std::string out(1, quote);
  for (char c : content) {
    out += c;
    if (c == quote) out += quote;
  }
  out += quote;
  return out;
}

std::string QuoteIdentifier(std::string_view name) { return Enclose(name, '"'); }

// Before a quoted piece: a blank where SQLite would run it into what comes
// before it. A quote right after a quote would read as a doubled quote, so
// that two pieces side by side became one; and a double-quoted text, which
// becomes an apostrophe literal, right after a word would read as a blob
// (x'..'). An apostrophe literal stays as written.
void KeepApart(std::string& sql, bool after_word_too) {
  if (sql.empty()) return;
  const char last = sql.back();
  if (last == '\'' || last == '"' || (after_word_too && IsWordByte(last))) sql += ' ';
}

// The table named by a source that is a table name and nothing else.
std::optional<std::string_view> BareTableName(std::string_view source) {
  while (!source.empty() && IsBlank(source.front())) source.remove_prefix(1);
  while (!source.empty() && IsBlank(source.back())) source.remove_suffix(1);
  if (source.size() >= 2 && source.front() == '[' && source.back() == ']') {
    std::string_view name = source.substr(1, source.size() - 2);
    if (name.find(']') == std::string_view::npos && !name.empty()) return name;
    return std::nullopt;
  }
  if (source.empty() || (source.front() >= '0' && source.front() <= '9')) return std::nullopt;
  for (char c : source) {
    if (!IsWordByte(c)) return std::nullopt;
  }
  return source;
}

// A token of a text in SQLite's dialect, as far as finding the FROM clause
// needs: names (quoted or not), text literals and single characters.
struct Token {
  enum Kind { kName, kQuotedName, kText, kChar } kind;
  std::string text;  // a name unquoted; the character of kChar
};

std::vector<Token> Tokenize(std::string_view sql) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (IsBlank(c)) {
      ++i;
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const std::size_t end = sql.find('\n', i);
      i = end == std::string_view::npos ? sql.size() : end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == '\'' || c == '"' || c == '`') {
      const std::size_t end = QuotedEnd(sql, i, c).value_or(sql.size());
      const Token::Kind kind = c == '\'' ? Token::kText : Token::kQuotedName;
      tokens.push_back({kind, Unquote(sql.substr(i, end - i), c)});
      i = end;
    } else if (c == '[') {
      const std::size_t close = sql.find(']', i);
      const std::size_t end = close == std::string_view::npos ? sql.size() : close;
      tokens.push_back({Token::kQuotedName, std::string(sql.substr(i + 1, end - i - 1))});
      i = end + 1;
    } else if (IsWordByte(c)) {
      std::size_t end = i;
      while (end < sql.size() && IsWordByte(sql[end])) ++end;
      tokens.push_back({Token::kName, std::string(sql.substr(i, end - i))});
      i = end;
    } else {
      tokens.push_back({Token::kChar, std::string(1, c)});
      ++i;
    }
  }
  return tokens;
}

bool IsKeyword(const Token& token, std::string_view keyword) {
  return token.kind == Token::kName && SameName(token.text, keyword);
}

bool IsChar(const Token& token, char c) { return token.kind == Token::kChar && token.text[0] == c; }

bool EndsFromClause(const Token& token) {
  for (std::string_view keyword :
       {"WHERE", "GROUP", "ORDER", "HAVING", "LIMIT", "UNION", "EXCEPT", "INTERSECT", "WINDOW"}) {
    if (IsKeyword(token, keyword)) return true;
  }
  return IsChar(token, ';') || IsChar(token, ')');
}

bool IsJoinWord(const Token& token) {
  for (std::string_view keyword :
       {"INNER", "LEFT", "RIGHT", "FULL", "OUTER", "CROSS", "NATURAL", "JOIN"}) {
    if (IsKeyword(token, keyword)) return true;
  }
  return false;
}

// The index just past the parenthesis that closes the one at `open`.
std::size_t SkipParentheses(const std::vector<Token>& tokens, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < tokens.size(); ++i) {
    if (IsChar(tokens[i], '(')) ++depth;
    if (IsChar(tokens[i], ')') && --depth == 0) return i + 1;
  }
  return tokens.size();
}

}  // namespace

std::string CarryJetToSqlite(std::string_view jet_sql) {
  if (std::optional<std::string_view> table = BareTableName(jet_sql)) {
    return "SELECT * FROM " + QuoteIdentifier(*table);
  }
  std::string sql;
  std::size_t i = 0;
  while (i < jet_sql.size()) {
    const char c = jet_sql[i];
    if (c == '\'' || c == '"') {
      const std::optional<std::size_t> end = QuotedEnd(jet_sql, i, c);
      KeepApart(sql, c == '"');
      if (!end) {  // never closed: left as it is, for SQLite to reject
        sql += jet_sql.substr(i);
        break;
      }
      const std::string_view literal = jet_sql.substr(i, *end - i);
      // Jet takes a double-quoted piece as a text, SQLite as a name.
      sql += c == '"' ? Enclose(Unquote(literal, '"'), '\'') : std::string(literal);
      i = *end;
    } else if (c == '[') {
      const std::size_t close = jet_sql.find(']', i);
      KeepApart(sql, false);
      if (close == std::string_view::npos) {
        sql += jet_sql.substr(i);
        break;
      }
      sql += QuoteIdentifier(jet_sql.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (IsWordByte(c)) {
      std::size_t end = i;
      while (end < jet_sql.size() && IsWordByte(jet_sql[end])) ++end;
      const std::string_view word = jet_sql.substr(i, end - i);
      if (SameName(word, "DISTINCTROW")) {
        // Jet ignores DISTINCTROW when a query reads one table or shows the
        // columns of all its tables, as every query of the pages does: each
        // underlying row still gives its own row.
        while (end < jet_sql.size() && IsBlank(jet_sql[end])) ++end;
      } else {
        sql += word;
      }
      i = end;
    } else {
      // Jet has no comments: "--" is two minus signs and "/*" two operators,
      // which SQLite would take for the start of a comment that hides the rest.
      if (!sql.empty() && ((sql.back() == '-' && c == '-') || (sql.back() == '/' && c == '*'))) {
        sql += ' ';
      }
      sql += c;
      ++i;
    }
  }
  return sql;
}

std::vector<FromTable> OuterFromTables(std::string_view sqlite_sql) {
  const std::vector<Token> tokens = Tokenize(sqlite_sql);
  std::size_t i = 0;
  // The outer FROM: the first one outside every parenthesis.
  while (i < tokens.size() && !IsKeyword(tokens[i], "FROM")) {
    i = IsChar(tokens[i], '(') ? SkipParentheses(tokens, i) : i + 1;
  }
  std::vector<FromTable> tables;
  bool expect_table = true, expect_alias = false, in_condition = false;
  for (++i; i < tokens.size();) {
    const Token& token = tokens[i];
    if (EndsFromClause(token)) break;
    if (IsChar(token, '(')) {
      if (expect_table) {  // a subquery as a source: no table of its own
        tables.push_back({"", ""});
        expect_table = false;
        expect_alias = true;
      }
      i = SkipParentheses(tokens, i);
      continue;
    }
    ++i;
    if (IsChar(token, ',') || IsJoinWord(token)) {
      expect_table = true;
      expect_alias = in_condition = false;
    } else if (IsKeyword(token, "ON") || IsKeyword(token, "USING")) {
      in_condition = true;
      expect_alias = false;
    } else if (in_condition) {
      continue;
    } else if (IsChar(token, '.') && !tables.empty() && i < tokens.size() &&
               tokens[i].kind != Token::kChar) {
      tables.back().table = tokens[i++].text;  // schema.table
    } else if (token.kind == Token::kName || token.kind == Token::kQuotedName) {
      if (expect_table) {
        tables.push_back({token.text, ""});
        expect_table = false;
        expect_alias = true;
      } else if (expect_alias && !IsKeyword(token, "AS")) {
        tables.back().alias = token.text;
        expect_alias = false;
      }
    }
  }
  return tables;
}

}  // namespace quillow::dao
