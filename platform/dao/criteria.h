// Criteria texts of FindFirst/FindNext: conditions on the columns of a record
// set, as the pages write them.
//
//   criteria   := disjunct { Or disjunct }
//   disjunct   := term { And term }
//   term       := "(" criteria ")" | column "=" literal
//   column     := [name] | name            (a name may be "Table.Column")
//   literal    := number | '...' | "..."   (a doubled quote stands for one)
//   number     := [-] digits [. digits]
//
// And and Or in any case; blanks are optional wherever the tokens stay apart,
// so "[CodeSituation] = 5And[CodeMethode]= 3" reads as two comparisons.
// A number literal equals a number of the same value, a text literal a text
// of the same bytes; Null equals nothing.
#ifndef QUILLOW_PLATFORM_DAO_CRITERIA_H_
#define QUILLOW_PLATFORM_DAO_CRITERIA_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/value.h"

namespace quillow::dao {

// A value as criteria compare it: a whole number, another number, or a text.
using CriteriaKey = std::variant<int64_t, double, std::string>;

// The key of a column value; nullopt for Null, which equals nothing.
std::optional<CriteriaKey> KeyOf(const Variant& value);

// One comparison: the column at that position of the record set equals the literal.
struct Comparison {
  int column;
  CriteriaKey literal;
};

class Criteria {
 public:
  // Reads a criteria text, each column name made into its position by
  // `column_of` (which raises its own error for an unknown name). A text
  // outside the language raises a syntax error.
  static Criteria Parse(std::string_view text,
                        const std::function<int(std::string_view)>& column_of);

  // Whether the row (its values in column order) meets the criteria.
  bool Matches(std::span<const Variant> row) const;

  // The comparisons, when the criteria only join comparisons with And.
  const std::optional<std::vector<Comparison>>& Conjunction() const { return conjunction_; }

 private:
  struct Node {
    enum Kind { kCompare, kAnd, kOr } kind;
    Comparison comparison;  // kCompare
    int left = -1, right = -1;
  };
  class Parser;

  bool Evaluate(int node, std::span<const Variant> row) const;

  std::vector<Node> nodes_;
  int root_ = -1;
  std::optional<std::vector<Comparison>> conjunction_;
};

}  // namespace quillow::dao

#endif  // QUILLOW_PLATFORM_DAO_CRITERIA_H_
