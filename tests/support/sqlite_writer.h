// The one writer of SQLite database files for tests, benchmarks and the tool
// that builds the sample databases: scripts run as they are, rows inserted
// through a statement kept per table.
//
//   quillow::testing::SqliteWriter model(path);   // a fresh, empty file
//   model.Execute(ReadWholeFile(schema), "schema");
//   model.Insert("Methode", {12, std::string("Merise")});
//   model.Close();
#ifndef QUILLOW_TESTS_SUPPORT_SQLITE_WRITER_H_
#define QUILLOW_TESTS_SUPPORT_SQLITE_WRITER_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quillow::testing {

class SqliteWriter {
 public:
  // One value of an inserted row: Null, an integer or a UTF-8 text.
  using Cell = std::variant<std::monostate, int, std::string>;

  // Opens the database file at path for writing. With kFresh an existing
  // file is removed first; with kKeep its content stays and the writes add to
  // it. Throws std::runtime_error naming the path and SQLite's message.
  enum class Start { kFresh, kKeep };
  explicit SqliteWriter(const std::string& path, Start start = Start::kFresh);
  ~SqliteWriter();
  SqliteWriter(const SqliteWriter&) = delete;
  SqliteWriter& operator=(const SqliteWriter&) = delete;

  // Runs the statements of sql in order. Throws std::runtime_error
  // "<what>: <SQLite's message>" at the first that fails; those before it
  // stay done.
  void Execute(std::string_view sql, std::string_view what = "SQL");

  // Inserts one row, its cells in the table's column order. Throws
  // std::runtime_error with SQLite's message.
  void Insert(const std::string& table, const std::vector<Cell>& cells);

  // Closes the file; the destructor does it when Close was not called.
  // Throws std::runtime_error when SQLite cannot close it.
  void Close();

 private:
  struct CloseDatabase {
    void operator()(sqlite3* database) const;
  };
  struct FinalizeStatement {
    void operator()(sqlite3_stmt* statement) const;
  };

  std::string path_;
  std::unique_ptr<sqlite3, CloseDatabase> database_;
  std::map<std::string, std::unique_ptr<sqlite3_stmt, FinalizeStatement>> inserts_;
};

// Builds a fresh database file at path from these UTF-8 scripts, run in
// order. On any failure no file is left at path and std::runtime_error names
// the script and SQLite's message.
void BuildDatabaseFile(const std::string& path, const std::vector<std::string>& script_paths);

}  // namespace quillow::testing

#endif  // QUILLOW_TESTS_SUPPORT_SQLITE_WRITER_H_
