// The SQL texts of the pages, written for the Jet engine, as SQLite reads
// them (CarryJetToSqlite, declared in dao.h), and the tables that a carried
// text names in its outer FROM clause, so that a field can be asked for as
// "Table.Column" or "alias.Column".
#ifndef QUILLOW_PLATFORM_DAO_JET_SQL_H_
#define QUILLOW_PLATFORM_DAO_JET_SQL_H_

#include <string>
#include <string_view>
#include <vector>

namespace quillow::dao {

// One table of a FROM clause and the alias it goes by there (empty if none).
struct FromTable {
  std::string table;
  std::string alias;
};

// The tables of the outermost FROM clause of a text in SQLite's dialect, in
// order; the tables of subqueries are left out.
std::vector<FromTable> OuterFromTables(std::string_view sqlite_sql);

}  // namespace quillow::dao

#endif  // QUILLOW_PLATFORM_DAO_JET_SQL_H_
