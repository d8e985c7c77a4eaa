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
// literals in order, each as SQLite reads it. Only what binding reproduces
// exactly is lifted: integers that fit 64 bits (with their sign) and texts.
// A real (a point, an exponent, or an integer beyond 64 bits) stays in the
// text, and so does a literal anywhere else (a select list, GROUP BY 1,
// LIMIT), where its place may give it another meaning than a value's. A text
// with a comment, a parameter of its own (?, ?NNN, :name, @name, $name), a
// NUL byte, or one that ends inside a quoted piece, is left whole.
struct LiftedSql {
  std::string text;
  std::vector<std::variant<int64_t, std::string>> values;
};
LiftedSql LiftComparedLiterals(std::string_view sqlite_sql);

}  // namespace quillow::dao

#endif  // QUILLOW_PLATFORM_DAO_LIFTED_SQL_H_
