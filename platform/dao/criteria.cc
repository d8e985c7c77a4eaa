// Reading and evaluating the criteria texts of FindFirst/FindNext.
#include "platform/dao/criteria.h"

#include <charconv>
#include <cmath>
#include <cstddef>

#include "platform/errors.h"
#include "platform/names.h"

namespace quillow::dao {
namespace {

// Every failure to read a criteria text raises the same database syntax error.
[[noreturn]] void SyntaxError() { Raise(kDbSyntaxError); }

// Far beyond any criteria of the pages (three comparisons at most), and low
// enough that reading and evaluating stay well within the stack: parentheses
// and comparisons each add a level to the recursion.
constexpr int kMaxNesting = 64;
constexpr std::size_t kMaxComparisons = 1000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || IsDigit(c) || b == '_' || b >= 0x80;
}

// A whole number kept as one, so that 5 and 5.0 give the same key.
CriteriaKey NumberKey(double number) {
  // 2^63 is the bound on both sides; the upper one is exclusive because int64 tops out just below
  // it. So 5.0 becomes int64 5 and equals an integer 5, while 5.5 stays a double.
  if (number == std::floor(number) && number >= -9223372036854775808.0 &&
      number < 9223372036854775808.0) {
    return static_cast<int64_t>(number);
  }
  return number;
}

// A token of the criteria text. The finds of a page run thousands of criteria
// texts, so a token points into the text instead of copying it, except for a
// text literal, which is unquoted into a string of the token list.
struct Token {
  enum Kind { kColumn, kNumber, kText, kAnd, kOr, kOpen, kClose, kEquals, kEnd } kind;
  std::string_view text;     // the column name or the number as written
  std::size_t unquoted = 0;  // a text literal: its index among the unquoted texts
};

struct Tokens {
  std::vector<Token> list;
  std::vector<std::string> unquoted;
};

Tokens Lex(std::string_view text) {
  Tokens lexed;
  std::vector<Token>& tokens = lexed.list;
  tokens.reserve(16);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '(' || c == ')' || c == '=') {
      // A single character makes each of these tokens, so no blank is needed around them.
      tokens.push_back({c == '(' ? Token::kOpen : c == ')' ? Token::kClose : Token::kEquals, {}});
      ++i;
    } else if (c == '[') {
      const std::size_t close = text.find(']', i);
      // An unclosed bracket and an empty name "[]" are both rejected.
      if (close == std::string_view::npos || close == i + 1) SyntaxError();
      tokens.push_back({Token::kColumn, text.substr(i + 1, close - i - 1)});
      i = close + 1;
    } else if (c == '\'' || c == '"') {
      std::string content;
      for (++i;; ++i) {
        if (i >= text.size()) SyntaxError();  // never closed
        if (text[i] == c) {
          // A doubled quote of the kind that opened the text stands for one: 'it''s' reads as
          // it's. The other quote character needs no doubling inside.
          if (i + 1 < text.size() && text[i + 1] == c) {
            content += c;
            ++i;
            continue;
          }
          ++i;
          break;
        }
        content += text[i];
      }
      tokens.push_back({Token::kText, {}, lexed.unquoted.size()});
      lexed.unquoted.push_back(std::move(content));
    } else if (IsDigit(c) || (c == '-' && i + 1 < text.size() && IsDigit(text[i + 1]))) {
      std::size_t end = i + 1;
      while (end < text.size() && IsDigit(text[end])) ++end;
      // The fraction needs a digit after the dot. In "5." the number ends at "5" and the dot then
      // fails as an unknown character.
      if (end + 1 < text.size() && text[end] == '.' && IsDigit(text[end + 1])) {
        end += 2;
        while (end < text.size() && IsDigit(text[end])) ++end;
      }
      // A word may follow at once, as in "5And[CodeMethode]= 3".
      tokens.push_back({Token::kNumber, text.substr(i, end - i)});
      i = end;
    } else if (IsNameByte(c)) {
      std::size_t end = i;
      while (end < text.size() && (IsNameByte(text[end]) || text[end] == '.')) ++end;
      const std::string_view word = text.substr(i, end - i);
      if (SameName(word, "And")) {
        tokens.push_back({Token::kAnd, {}});
      } else if (SameName(word, "Or")) {
        tokens.push_back({Token::kOr, {}});
      } else {
        tokens.push_back({Token::kColumn, word});
      }
      i = end;
    } else {
      SyntaxError();
    }
  }
  // Every list ends with kEnd, so the parser can always look at the next token without a bounds
  // check.
  tokens.push_back({Token::kEnd, {}});
  return lexed;
}

CriteriaKey NumberLiteral(std::string_view text) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // A number without a dot is read as int64 first. One that overflows, such as
  // "99999999999999999999", fails that read and falls back to double, where NumberKey keeps it as
  // a double.
  if (text.find('.') == std::string_view::npos) {
    int64_t whole = 0;
    auto [end, error] = std::from_chars(first, last, whole);
    if (error == std::errc() && end == last) return whole;
  }
  double number = 0;
  auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last) SyntaxError();
  return NumberKey(number);
}

}  // namespace

// Null and any other kind of value give nullopt, so no comparison on them ever holds.
std::optional<CriteriaKey> KeyOf(const Variant& value) {
  if (value.IsInteger()) return value.Integer();
  if (value.IsReal()) return NumberKey(value.Real());
  if (value.IsText()) return value.Text();
  return std::nullopt;
}

class Criteria::Parser {
 public:
  Parser(Criteria& criteria, Tokens tokens, const std::function<int(std::string_view)>& column_of)
      : criteria_(criteria), lexed_(std::move(tokens)), column_of_(column_of) {
    // tokens_ is a reference declared after lexed_, so it already refers to the moved-in list
    // here. The reserve guesses about one node per comparison and operator.
    criteria_.nodes_.reserve(tokens_.size() / 2 + 1);
  }

  int ParseAll() {
    const int root = ParseOr();
    // Tokens left after a complete expression, such as a stray ")", are a syntax error.
    if (tokens_[next_].kind != Token::kEnd) SyntaxError();
    return root;
  }

 private:
  const Token& Take() {
    const Token& token = tokens_[next_];
    // Take never moves past kEnd, so a text that ends too early keeps yielding kEnd and fails in
    // ParseTerm instead of reading beyond the list.
    if (token.kind != Token::kEnd) ++next_;
    return token;
  }
  bool TakeIf(Token::Kind kind) {
    if (tokens_[next_].kind != kind) return false;
    ++next_;
    return true;
  }
  int Add(Node node) {
    criteria_.nodes_.push_back(std::move(node));
    return static_cast<int>(criteria_.nodes_.size()) - 1;
  }

  int ParseOr() {
    int left = ParseAnd();
    while (TakeIf(Token::kOr)) left = Add({Node::kOr, {}, left, ParseAnd()});
    return left;
  }
  int ParseAnd() {
    int left = ParseTerm();
    while (TakeIf(Token::kAnd)) left = Add({Node::kAnd, {}, left, ParseTerm()});
    return left;
  }
  int ParseTerm() {
    const Token& token = Take();
    if (token.kind == Token::kOpen) {
      if (++nesting_ > kMaxNesting) SyntaxError();
      const int inner = ParseOr();
      if (!TakeIf(Token::kClose)) SyntaxError();
      --nesting_;
      return inner;
    }
    if (++comparisons_ > kMaxComparisons) SyntaxError();
    if (token.kind != Token::kColumn || !TakeIf(Token::kEquals)) SyntaxError();
    const Token& literal = Take();
    CriteriaKey key;
    if (literal.kind == Token::kNumber) {
      key = NumberLiteral(literal.text);
    } else if (literal.kind == Token::kText) {
      // Each text token is taken once, so its unquoted string can be moved out.
      key = std::move(lexed_.unquoted[literal.unquoted]);
    } else {
      SyntaxError();
    }
    // column_of_ raises its own error for an unknown name, before any node is added.
    return Add({Node::kCompare, {column_of_(token.text), std::move(key)}});
  }

  Criteria& criteria_;
  Tokens lexed_;
  const std::vector<Token>& tokens_ = lexed_.list;
  const std::function<int(std::string_view)>& column_of_;
  std::size_t next_ = 0;
  int nesting_ = 0;
  std::size_t comparisons_ = 0;
};

Criteria Criteria::Parse(std::string_view text,
                         const std::function<int(std::string_view)>& column_of) {
  Criteria criteria;
  criteria.root_ = Parser(criteria, Lex(text), column_of).ParseAll();
  std::vector<Comparison> comparisons;
  comparisons.reserve(criteria.nodes_.size());
  for (const Node& node : criteria.nodes_) {
    // A single Or node makes the text more than a conjunction, so conjunction_ stays empty and
    // Find tests each row with Matches. Parentheses add no nodes, so "(a=1) And (b=2)" still
    // counts as a conjunction.
    if (node.kind == Node::kOr) return criteria;
    if (node.kind == Node::kCompare) comparisons.push_back(node.comparison);
  }
  criteria.conjunction_ = std::move(comparisons);
  return criteria;
}

bool Criteria::Matches(std::span<const Variant> row) const { return Evaluate(root_, row); }

bool Criteria::Evaluate(int index, std::span<const Variant> row) const {
  const Node& node = nodes_[index];
  switch (node.kind) {
    case Node::kAnd:
      // The && and || short-circuit, so the right side runs only when it can change the result.
      return Evaluate(node.left, row) && Evaluate(node.right, row);
    case Node::kOr:
      return Evaluate(node.left, row) || Evaluate(node.right, row);
    case Node::kCompare:
      break;
  }
  const std::optional<CriteriaKey> key = KeyOf(row[node.comparison.column]);
  // The variant alternatives must match. Text "3" never equals number 3, and NumberKey's
  // normalizing is what makes a real 3.0 equal an integer literal 3.
  return key && *key == node.comparison.literal;
}

}  // namespace quillow::dao
