// Builds a sample database file from SQL scripts: build_database <output>
// <script>... runs each UTF-8 script, in order, against a fresh SQLite file.
// Used by the build to make the sample guidance database and the test
// database; any failure leaves no output file behind.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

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
  return true;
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
