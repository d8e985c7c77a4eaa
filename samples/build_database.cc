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

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;

bool ReadScript(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  content << in.rdbuf();
  text = content.str();
  return true;
}

// The tables of the database, as the schema names them.
std::vector<std::string> TableNames(sqlite3* db) {
  std::vector<std::string> names;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT name FROM sqlite_master WHERE type = 'table' "
                         "AND name NOT LIKE 'sqlite_%' ORDER BY name",
                         -1, &raw, nullptr) != SQLITE_OK) {
    return names;
  }
  while (sqlite3_step(raw) == SQLITE_ROW) {
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)));
  }
  sqlite3_finalize(raw);
  return names;
}

// Reports every text of the database with a character outside windows-1252;
// true when there is none.
bool AllTextsInWindows1252(sqlite3* db, const std::string& output) {
  bool clean = true;
  for (const std::string& table : TableNames(db)) {
    std::string quoted = "\"";
    for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, ("SELECT * FROM " + quoted).c_str(), -1, &raw, nullptr) !=
        SQLITE_OK) {
      std::cerr << output << ": " << sqlite3_errmsg(db) << "\n";
      return false;
    }
    for (int row = 1; sqlite3_step(raw) == SQLITE_ROW; ++row) {
      for (int column = 0; column < sqlite3_column_count(raw); ++column) {
        if (sqlite3_column_type(raw, column) != SQLITE_TEXT) continue;
        const std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(raw, column)),
                                    sqlite3_column_bytes(raw, column));
        const std::string_view outside = quillow::FirstCharacterOutsideWindows1252(text);
        if (outside.empty()) continue;
        std::cerr << output << ": table " << table << ", row " << row << ", column "
                  << sqlite3_column_name(raw, column) << ": the text \"" << text
                  << "\" holds \"" << outside
                  << "\", which is no windows-1252 character; the pages are written in "
                     "windows-1252, so this text could not be matched when posted back\n";
        clean = false;
      }
    }
    sqlite3_finalize(raw);
  }
  return clean;
}

// Runs every script into the file at `output`; reports the first failure.
bool Build(const std::string& output, int count, char** scripts) {
  sqlite3* raw = nullptr;
  int rc =
      sqlite3_open_v2(output.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  DatabaseHandle db(raw);
  if (rc != SQLITE_OK) {
    std::cerr << output << ": " << (raw ? sqlite3_errmsg(raw) : "cannot open") << "\n";
    return false;
  }
  for (int i = 0; i < count; ++i) {
    std::string text;
    if (!ReadScript(scripts[i], text)) {
      std::cerr << scripts[i] << ": cannot read\n";
      return false;
    }
    char* message = nullptr;
    if (sqlite3_exec(db.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::cerr << scripts[i] << ": " << (message ? message : "failed") << "\n";
      sqlite3_free(message);
      return false;
    }
  }
  return AllTextsInWindows1252(db.get(), output);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: build_database <output> <script>...\n";
    return 2;
  }
  const std::string output = argv[1];
  std::error_code ignored;
  std::filesystem::remove(output, ignored);
  if (!Build(output, argc - 2, argv + 2)) {
    std::filesystem::remove(output, ignored);
    return 1;
  }
  return 0;
}
