// Lifting compared literals out of a query text (see lifted_sql.h).
#include "platform/dao/lifted_sql.h"

#include <charconv>
#include <optional>

namespace quillow::dao {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsWordByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return IsDigit(c) || (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_' || b == '$' ||
         b >= 0x80;
}

// The position just past a piece quoted with `quote` that opens at start (a
// doubled quote stands for one); nullopt when it never closes.
std::optional<std::size_t> QuotedEnd(std::string_view text, std::size_t start, char quote) {
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    if (text[i] != quote) continue;
    if (i + 1 < text.size() && text[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return std::nullopt;
}

// The end of a decimal number that starts at start (digits, a point, digits,
// an exponent), or start when none does; real tells whether it has a point
// or an exponent.
std::size_t NumberEnd(std::string_view text, std::size_t start, bool& real) {
  std::size_t i = start;
  real = false;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i < text.size() && text[i] == '.') {
    real = true;
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  if (i == start || (i == start + 1 && real)) return start;  // no digit at all
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t e = i + 1;
    if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
    if (e < text.size() && IsDigit(text[e])) {
      real = true;
      i = e;
      while (i < text.size() && IsDigit(text[i])) ++i;
    }
  }
  // "12abc" or "0x1F" are no plain number: left to SQLite as written.
  if (i < text.size() && (IsWordByte(text[i]) || text[i] == '.')) return start;
  return i;
}

// The characters that open a parameter of the text's own: ?, ?NNN, :name,
// @name, $name (and #name, which SQLite reads the same way).
bool OpensParameter(char c) { return c == '?' || c == ':' || c == '@' || c == '$' || c == '#'; }

}  // namespace

LiftedSql LiftComparedLiterals(std::string_view sql) {
  const LiftedSql whole{std::string(sql), {}};
  // SQLite reads a text only up to its first NUL: a literal holding one would
  // mean something else once bound, and the text as written fails anyway.
  if (sql.find('\0') != std::string_view::npos) return whole;
  LiftedSql lifted;
  lifted.text.reserve(sql.size());
  bool after_comparison = false;
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (IsBlank(c)) {
      lifted.text += c;
      ++i;
      continue;
    }
    const bool compared = after_comparison;
    after_comparison = false;
    if ((c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') ||
        (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*')) {
      return whole;  // a comment
    }
    // A parameter of the text's own would share the numbering of the lifted
    // ones ("?1" is the first "?"), and its value is the caller's business.
    if (OpensParameter(c)) return whole;
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      std::optional<std::size_t> end;
      if (c == '[') {
        const std::size_t close = sql.find(']', i);
        if (close != std::string_view::npos) end = close + 1;
      } else {
        end = QuotedEnd(sql, i, c);
      }
      if (!end) return whole;
      if (c == '\'' && compared) {
        std::string value;
        for (std::size_t k = i + 1; k + 1 < *end; ++k) {
          value += sql[k];
          if (sql[k] == '\'') ++k;
        }
        lifted.values.emplace_back(std::move(value));
        lifted.text += '?';
      } else {
        lifted.text.append(sql.substr(i, *end - i));
      }
      i = *end;
      continue;
    }
    if (compared && (IsDigit(c) || c == '.' ||
                     ((c == '-' || c == '+') && i + 1 < sql.size() &&
                      (IsDigit(sql[i + 1]) || sql[i + 1] == '.')))) {
      const std::size_t digits = (c == '-' || c == '+') ? i + 1 : i;
      bool real = false;
      const std::size_t end = NumberEnd(sql, digits, real);
      if (end != digits) {
        const std::string_view number = sql.substr(i, end - i);
        // Only an integer that fits 64 bits is bound as SQLite would read it.
        // A real stays in the text: SQLite's own reading of a decimal
        // literal may round otherwise than the C library's, and an integer
        // beyond 64 bits is a real to SQLite.
        int64_t integer = 0;
        const char* first = number.data() + (number[0] == '+' ? 1 : 0);
        const auto [stop, error] = std::from_chars(first, number.data() + number.size(), integer);
        if (!real && error == std::errc() && stop == number.data() + number.size()) {
          lifted.values.emplace_back(integer);
          lifted.text += '?';
        } else {
          lifted.text.append(number);
        }
        i = end;
        continue;
      }
    }
    if (IsWordByte(c)) {
      std::size_t end = i;
      while (end < sql.size() && IsWordByte(sql[end])) ++end;
      lifted.text.append(sql.substr(i, end - i));
      i = end;
      continue;
    }
    // Signs: a comparison sign is one or two of these characters.
    const auto two = sql.substr(i, 2);
    if (two == "==" || two == "<>" || two == "!=" || two == "<=" || two == ">=") {
      lifted.text.append(two);
      i += 2;
      after_comparison = true;
      continue;
    }
    lifted.text += c;
    ++i;
    after_comparison = c == '=' || c == '<' || c == '>';
  }
  return lifted;
}

}  // namespace quillow::dao
