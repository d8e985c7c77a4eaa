/*
 * Writes SQLite files through one owned connection. Execute runs script text, and Insert binds a
 * row to an INSERT that is prepared once per table and kept in inserts_. Close finalizes those
 * statements before closing the connection, and later writes throw. BuildDatabaseFile wraps a
 * writer and removes the output file when any step throws.
 */
#include "tests/support/sqlite_writer.h"

#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/files.h"

namespace quillow::testing {

void SqliteWriter::CloseDatabase::operator()(sqlite3* database) const { sqlite3_close(database); }

void SqliteWriter::FinalizeStatement::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

SqliteWriter::SqliteWriter(const std::string& path, Start start) : path_(path) {
  // Removing the file first makes SQLite create a new one, so no tables from an older file remain.
  if (start == Start::kFresh) std::filesystem::remove(path);
  sqlite3* raw = nullptr;
  const int opened =
      sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The handle is held even when opening fails, since SQLite may return a handle then that carries
  // the message and must still be closed.
  database_.reset(raw);
  if (opened != SQLITE_OK) {
    throw std::runtime_error(path + ": " +
                             (raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(opened)));
  }
}

SqliteWriter::~SqliteWriter() = default;

void SqliteWriter::Execute(std::string_view sql, std::string_view what) {
  if (!database_) throw std::runtime_error(path_ + ": written after Close");
  char* message = nullptr;
  // The text is copied because sqlite3_exec needs a NUL-terminated string.
  const std::string text(sql);
  if (sqlite3_exec(database_.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = std::string(what) + ": " + (message != nullptr ? message : "error");
    sqlite3_free(message);
    throw std::runtime_error(error);
  }
}

void SqliteWriter::Insert(const std::string& table, const std::vector<Cell>& cells) {
  if (!database_) throw std::runtime_error(path_ + ": written after Close");
  // The statement is keyed by table only, so the first row inserted into a table fixes its
  // placeholder count.
  auto& statement = inserts_[table];
  if (!statement) {
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (std::size_t i = 0; i < cells.size(); ++i) sql += i == 0 ? "?" : ", ?";
    sql += ")";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(database_.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
      throw std::runtime_error("insert into " + table + ": " + sqlite3_errmsg(database_.get()));
    }
    statement.reset(raw);
  }
  sqlite3_stmt* s = statement.get();
  // Reset lets the kept statement run again after its last step.
  sqlite3_reset(s);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const int at = static_cast<int>(i) + 1;
    if (const int* number = std::get_if<int>(&cells[i])) {
      sqlite3_bind_int(s, at, *number);
    } else if (const std::string* text = std::get_if<std::string>(&cells[i])) {
      // SQLITE_TRANSIENT makes SQLite copy the text, so the cell may change after the call.
      sqlite3_bind_text(s, at, text->c_str(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    } else {
      sqlite3_bind_null(s, at);
    }
  }
  if (sqlite3_step(s) != SQLITE_DONE) {
    throw std::runtime_error("insert into " + table + ": " + sqlite3_errmsg(database_.get()));
  }
}

void SqliteWriter::Close() {
  // Statements are finalized first because sqlite3_close fails while any of them remains
  // unfinalized.
  inserts_.clear();
  if (!database_) return;
  sqlite3* database = database_.release();
  if (sqlite3_close(database) != SQLITE_OK) {
    const std::string error = path_ + ": " + sqlite3_errmsg(database);
    sqlite3_close_v2(database);  // SQLite closes it once nothing holds it
    throw std::runtime_error(error);
  }
}

void BuildDatabaseFile(const std::string& path, const std::vector<std::string>& script_paths) {
  try {
    SqliteWriter database(path);
    for (const std::string& script : script_paths) {
      database.Execute(ReadWholeFile(script), script);
    }
    database.Close();
  } catch (...) {
    std::error_code ignored;
    // Removal errors are ignored so that the first exception is the one rethrown.
    std::filesystem::remove(path, ignored);
    throw;
  }
}

}  // namespace quillow::testing
