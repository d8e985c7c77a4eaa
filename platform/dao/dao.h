// Data access objects over SQLite: the engine, its workspace, a database
// opened read-only, and dynaset record sets read whole when they open.
//
// Record sets take the SQL texts of the pages as written for the Jet engine;
// CarryJetToSqlite turns each into SQLite's dialect so that it selects the
// same rows. FindFirst/FindNext evaluate criteria texts natively, through an
// index built the first time a criteria shape is used on a record set.
#ifndef QUILLOW_PLATFORM_DAO_DAO_H_
#define QUILLOW_PLATFORM_DAO_DAO_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/value.h"

struct sqlite3;

namespace quillow::dao {

inline constexpr int dbOpenDynaset = 2;

// One column of the current row.
struct Field {
  Variant Value;
};

class Recordset {
 public:
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;
  ~Recordset();

  // The number of rows; 0 exactly when the set holds none.
  int32_t RecordCount() const;
  // True when the current position is past the last row (at once when empty).
  bool Eof() const;
  void MoveNext();
  // Makes current the first row (the next row after the current one) that meets
  // the criteria; NoMatch tells whether none did. A criteria text outside the
  // language raises a database syntax error.
  void FindFirst(std::string_view criteria);
  void FindNext(std::string_view criteria);
  bool NoMatch() const;
  // The named column of the current row: the name matched without case, a
  // "Table.Column" name by the column's table. No current row: no current
  // record; an unknown name: item not found.
  Field Fields(std::string_view name) const;

 private:
  friend class Database;
  struct Data;
  explicit Recordset(std::unique_ptr<Data> data);
  std::unique_ptr<Data> data_;
};

class Database {
 public:
  Database(Database&&) noexcept;
  Database& operator=(Database&&) noexcept;
  ~Database();

  // source: an SQL text in the Jet dialect or a bare table name; type must be
  // dbOpenDynaset. A malformed text, a missing table or column: database error.
  std::unique_ptr<Recordset> OpenRecordset(std::string_view source, int type = dbOpenDynaset);

 private:
  friend class Workspace;
  struct Closer {
    void operator()(sqlite3* handle) const noexcept;
  };
  explicit Database(sqlite3* handle);
  std::unique_ptr<sqlite3, Closer> handle_;
};

class Workspace {
 public:
  // Opens the database file at path (a drive path resolves through the drive
  // folders) read-only. An empty path, a missing file or a file that is no
  // database fails at once with a database error.
  Database OpenDatabase(std::string_view path);
};

class Engine {
 public:
  // Only workspace 0 exists; any other index is subscript out of range.
  Workspace& Workspaces(int index);

 private:
  Workspace default_workspace_;
};

// The engine of the process.
Engine& DBEngine();

// The run waits for a locked database two seconds in all, whatever the
// number of connections and queries; once that budget is spent, a query that
// meets a lock fails at once with the database's "locked" error.

namespace testing {
// Tests only: hook(context) runs before every query of a record set (a lock
// injected part-way through a page); nullptr takes it away.
void SetBeforeQueryHook(void (*hook)(void*), void* context);
// Tests only: the run's budget of waiting for a lock, whole again.
void RestoreBusyBudget();
// Tests only: how many times record sets have had a statement prepared in
// this process, each attempt counted (a lifted text that would not do and
// the text as written after it count two).
int64_t PreparedStatements();
}  // namespace testing

// Turns an SQL text of the Jet dialect into SQLite's: DISTINCTROW, double
// quoted text literals, bracketed names, a bare table name as the whole
// source. Text inside literals is left alone.
std::string CarryJetToSqlite(std::string_view jet_sql);

}  // namespace quillow::dao

#endif  // QUILLOW_PLATFORM_DAO_DAO_H_
