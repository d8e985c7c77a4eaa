// Builds a sample database file from SQL scripts: build_database <output>
// <script>... runs each UTF-8 script, in order, against a fresh SQLite file.
// Used by the build to make the sample guidance database and the test
// database; any failure leaves no output file behind.
//
// The pages are written in windows-1252, and a name the browser posts back
// is looked up as the page wrote it: a text of the database with a character
// that windows-1252 lacks ("cost ≤ budget") would reach the page as "?" and
// never match again. The build refuses such a text, naming where it stands.
#include <sqlite3.h>

#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"
#include "tests/support/sqlite_writer.h"

namespace {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStatement {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Every row of a query on the built file; false (with SQLite's message) when
// it cannot run.
template <class EachRow>
bool ForEachRow(sqlite3* db, const std::string& sql, const std::string& output,
                EachRow&& each_row) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
    std::cerr << output << ": " << sqlite3_errmsg(db) << "\n";
    return false;
  }
  const std::unique_ptr<sqlite3_stmt, FinalizeStatement> statement(raw);
  for (int row = 1; sqlite3_step(raw) == SQLITE_ROW; ++row) each_row(raw, row);
  return true;
}

// Reports every text of the built database with a character outside
// windows-1252; true when there is none.
bool AllTextsInWindows1252(const std::string& output) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(output.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  const std::unique_ptr<sqlite3, CloseDatabase> db(raw);
  if (rc != SQLITE_OK) {
    std::cerr << output << ": " << sqlite3_errmsg(raw) << "\n";
    return false;
  }
  std::vector<std::string> tables;
  if (!ForEachRow(db.get(),
                  "SELECT name FROM sqlite_master WHERE type = 'table' "
                  "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                  output, [&](sqlite3_stmt* names, int) {
                    tables.emplace_back(
                        reinterpret_cast<const char*>(sqlite3_column_text(names, 0)));
                  })) {
    return false;
  }
  bool clean = true;
  for (const std::string& table : tables) {
    std::string quoted = "\"";
    for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    const bool read =
        ForEachRow(db.get(), "SELECT * FROM " + quoted, output, [&](sqlite3_stmt* rows, int row) {
          for (int column = 0; column < sqlite3_column_count(rows); ++column) {
            if (sqlite3_column_type(rows, column) != SQLITE_TEXT) continue;
            const std::string_view text(
                reinterpret_cast<const char*>(sqlite3_column_text(rows, column)),
                sqlite3_column_bytes(rows, column));
            const std::string_view outside = quillow::FirstCharacterOutsideWindows1252(text);
            if (outside.empty()) continue;
            std::cerr << output << ": table " << table << ", row " << row << ", column "
                      << sqlite3_column_name(rows, column) << ": the text \"" << text
                      << "\" holds \"" << outside
                      << "\", which is no windows-1252 character; the pages are written in "
                         "windows-1252, so this text could not be matched when posted back\n";
            clean = false;
          }
        });
    clean = clean && read;
  }
  return clean;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: build_database <output> <script>...\n";
    return 2;
  }
  const std::string output = argv[1];
  try {
    quillow::testing::BuildDatabaseFile(output, std::vector<std::string>(argv + 2, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  if (!AllTextsInWindows1252(output)) {
    std::error_code ignored;
    std::filesystem::remove(output, ignored);
    return 1;
  }
  return 0;
}
