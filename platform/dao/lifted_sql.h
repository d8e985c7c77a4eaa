// The literals a query compares with, lifted out of its text, so that the
// queries a page runs per method, per step or per example (the same text but
// for a code or a name) share one prepared statement.
#ifndef QUILLOW_PLATFORM_DAO_LIFTED_SQL_H_
#define QUILLOW_PLATFORM_DAO_LIFTED_SQL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillow::dao {

// A text in SQLite's dialect with each literal that stands right after a
// comparison sign (=, ==, <>, !=, <, >, <=, >=) replaced by "?", and those
// literals in order: integers, reals and texts, each as SQLite reads it. A
// literal anywhere else (a select list, GROUP BY 1, LIMIT) stays in the text,
// where its place may give it another meaning than a value's. A text with a
// comment, or one that ends inside a quoted piece, is left whole.
struct LiftedSql {
  std::string text;
  std::vector<std::variant<int64_t, double, std::string>> values;
};
LiftedSql LiftComparedLiterals(std::string_view sqlite_sql);

}  // namespace quillow::dao

#endif  // QUILLOW_PLATFORM_DAO_LIFTED_SQL_H_
