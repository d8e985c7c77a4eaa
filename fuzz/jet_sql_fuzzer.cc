// Carrying SQL texts from the Jet dialect to SQLite's, on any text, and
// finding the tables of the outer FROM clause of what comes out.
//
// The promise checked: carrying never changes what a literal or a bracketed
// name says. Read as Jet reads it, the text holds a sequence of text literals
// ('...' or "...", a doubled quote standing for one) and bracketed names; read
// as SQLite reads the carried text, the same sequence must come out, each
// literal still a text literal with the same content (never a name, a blob,
// a comment or part of another token) and each name a quoted name; a blob
// literal written as SQLite writes it (x'41') stays one. A text
// that Jet would find unclosed is only checked up to that point; a text with
// characters the pages never write outside literals (` @ : $ # ?) is not.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/dao/dao.h"
#include "platform/dao/jet_sql.h"

namespace {

struct Piece {
  enum Kind { kText, kName, kOther } kind;
  std::string content;
  bool operator==(const Piece&) const = default;
};

bool IsWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' ||
         b == '$' || b >= 0x80;
}

// The content of a quoted piece starting at `start`, or nullopt if unclosed;
// `end` is set past its closing quote.
std::optional<std::string> Quoted(std::string_view text, std::size_t start, char quote,
                                  bool doubling, std::size_t* end) {
  std::string content;
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    if (text[i] != quote) {
      content += text[i];
    } else if (doubling && i + 1 < text.size() && text[i + 1] == quote) {
      content += quote;
      ++i;
    } else {
      *end = i + 1;
      return content;
    }
  }
  return std::nullopt;
}

// Characters the pages' SQL never writes outside literals, and that SQLite
// reads as parameters (which may run on over a literal) or quoted names.
bool IsForeign(char c) { return std::string_view("`@:$#?").find(c) != std::string_view::npos; }

// The literals and bracketed names of a Jet text, in order. *whole is false
// when the text leaves one unclosed (the pieces then stop there); *foreign
// is set when a foreign character stands outside them.
std::vector<Piece> JetPieces(std::string_view jet, bool* whole, bool* foreign) {
  std::vector<Piece> pieces;
  *whole = true;
  *foreign = false;
  std::size_t i = 0;
  while (i < jet.size()) {
    const char c = jet[i];
    std::size_t end = 0;
    if (IsForeign(c)) {
      *foreign = true;
      ++i;
    } else if ((c == 'x' || c == 'X') && i + 1 < jet.size() && jet[i + 1] == '\'' &&
               (i == 0 || !IsWordByte(jet[i - 1]))) {
      // SQLite's blob literal, written as such: carried as it stands.
      pieces.push_back({Piece::kOther, "blob"});
      if (!Quoted(jet, i + 1, '\'', false, &end)) {
        *whole = false;
        return pieces;
      }
      i = end;
    } else if (c == '\'' || c == '"') {
      std::optional<std::string> content = Quoted(jet, i, c, true, &end);
      if (!content) {
        *whole = false;
        return pieces;
      }
      pieces.push_back({Piece::kText, *content});
      i = end;
    } else if (c == '[') {
      const std::size_t close = jet.find(']', i);
      if (close == std::string_view::npos) {
        *whole = false;
        return pieces;
      }
      pieces.push_back({Piece::kName, std::string(jet.substr(i + 1, close - i - 1))});
      i = close + 1;
    } else {
      ++i;
    }
  }
  return pieces;
}

// The literals and quoted names of a text as SQLite's tokenizer reads it:
// comments, blob literals (x'..'), and the four ways of quoting a name.
// Whatever else comes is left out. *whole is false when something is unclosed.
std::vector<Piece> SqlitePieces(std::string_view sql, bool* whole) {
  std::vector<Piece> pieces;
  *whole = true;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    std::size_t end = 0;
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const std::size_t line_end = sql.find('\n', i);
      pieces.push_back({Piece::kOther, "comment"});
      i = line_end == std::string_view::npos ? sql.size() : line_end + 1;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t close = sql.find("*/", i + 2);
      pieces.push_back({Piece::kOther, "comment"});
      i = close == std::string_view::npos ? sql.size() : close + 2;
    } else if ((c == 'x' || c == 'X') && i + 1 < sql.size() && sql[i + 1] == '\'') {
      pieces.push_back({Piece::kOther, "blob"});
      std::optional<std::string> content = Quoted(sql, i + 1, '\'', false, &end);
      if (!content) {
        *whole = false;
        return pieces;
      }
      i = end;
    } else if (IsWordByte(c)) {
      while (i < sql.size() && IsWordByte(sql[i])) ++i;
    } else if (c == '\'' || c == '"' || c == '`') {
      std::optional<std::string> content = Quoted(sql, i, c, true, &end);
      if (!content) {
        *whole = false;
        return pieces;
      }
      pieces.push_back({c == '\'' ? Piece::kText : Piece::kName, *content});
      i = end;
    } else if (c == '[') {
      const std::size_t close = sql.find(']', i);
      if (close == std::string_view::npos) {
        *whole = false;
        return pieces;
      }
      pieces.push_back({Piece::kName, std::string(sql.substr(i + 1, close - i - 1))});
      i = close + 1;
    } else {
      ++i;
    }
  }
  return pieces;
}

std::string Describe(const std::vector<Piece>& pieces) {
  std::string text;
  for (const Piece& piece : pieces) {
    text += piece.kind == Piece::kText   ? " text<"
            : piece.kind == Piece::kName ? " name<"
                                         : " other<";
    text += piece.content + ">";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view jet(reinterpret_cast<const char*>(bytes), size);
  const std::string sql = quillow::dao::CarryJetToSqlite(jet);
  quillow::dao::OuterFromTables(sql);

  bool jet_whole = true, sql_whole = true, foreign = false;
  const std::vector<Piece> expected = JetPieces(jet, &jet_whole, &foreign);
  if (foreign) return 0;
  std::vector<Piece> carried = SqlitePieces(sql, &sql_whole);
  if (jet_whole) {
    FUZZ_EXPECT(sql_whole, "a closed Jet text came out unclosed: " + sql);
  }
  // A bare table name is carried as the whole source of a query.
  if (expected.empty() && carried.size() == 1 && carried[0].kind == Piece::kName &&
      sql == "SELECT * FROM \"" + carried[0].content + "\"") {
    return 0;
  }
  if (jet_whole) {
    FUZZ_EXPECT(carried == expected, "jet:" + Describe(expected) + "\nsqlite:" + Describe(carried) +
                                         "\ncarried: " + sql);
  } else {
    // The unclosed rest is left as it is, for SQLite to reject.
    FUZZ_EXPECT(
        carried.size() >= expected.size() &&
            std::vector<Piece>(carried.begin(), carried.begin() + expected.size()) == expected,
        "jet:" + Describe(expected) + "\nsqlite:" + Describe(carried) + "\ncarried: " + sql);
  }
  return 0;
}
