// The test support that builds files other tests and the sample databases
// stand on: a database build that fails leaves no file, a fresh writer starts
// from nothing while a keeping one adds to what is there, and a temporary
// folder goes with everything in it.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/sqlite_writer.h"
#include "tests/support/temp_folder.h"

namespace quillow::testing {
namespace {

namespace fs = std::filesystem;

// The values of column a of table t, in rowid order; -1 for a missing table.
std::vector<int> ValuesOf(const std::string& path) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> database(raw, sqlite3_close);
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(raw, "SELECT a FROM t ORDER BY rowid", -1, &statement, nullptr) !=
      SQLITE_OK) {
    return {-1};
  }
  std::vector<int> values;
  while (sqlite3_step(statement) == SQLITE_ROW) values.push_back(sqlite3_column_int(statement, 0));
  sqlite3_finalize(statement);
  return values;
}

TEST(BuildDatabaseFile, BuildsFromTheScriptsOrLeavesNoFile) {
  struct Case {
    const char* label;
    std::vector<std::string> scripts;  // contents; "-" for a script that does not exist
    bool built;
    std::vector<int> values;
  } cases[] = {
      {"two scripts in order",
       {"CREATE TABLE t(a);", "INSERT INTO t VALUES (1), (2);"},
       true,
       {1, 2}},
      {"a failing statement", {"CREATE TABLE t(a);", "INSERT INTO nowhere VALUES (1);"}, false, {}},
      {"a missing script", {"CREATE TABLE t(a);", "-"}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder folder;
    const std::string output = folder.path() + "/built.db";
    WriteWholeFile(output, "an older file in the way");
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < c.scripts.size(); ++i) {
      paths.push_back(folder.path() + "/script" + std::to_string(i) + ".sql");
      if (c.scripts[i] != "-") WriteWholeFile(paths.back(), c.scripts[i]);
    }
    if (c.built) {
      BuildDatabaseFile(output, paths);
      EXPECT_EQ(ValuesOf(output), c.values);
    } else {
      EXPECT_THROW(BuildDatabaseFile(output, paths), std::runtime_error);
      EXPECT_FALSE(fs::exists(output));
    }
  }
}

TEST(SqliteWriter, FreshStartsFromNothingAndKeepAddsToTheFile) {
  TempFolder folder;
  const std::string path = folder.path() + "/model.db";
  {
    SqliteWriter model(path);
    model.Execute("CREATE TABLE t(a, b);");
    model.Insert("t", {1, std::string("one")});
    model.Insert("t", {2, std::monostate{}});
    model.Close();
  }
  {
    SqliteWriter more(path, SqliteWriter::Start::kKeep);
    more.Insert("t", {3, std::string("three")});
  }  // closed by the destructor
  EXPECT_EQ(ValuesOf(path), (std::vector<int>{1, 2, 3}));

  {
    SqliteWriter fresh(path);
    fresh.Execute("CREATE TABLE u(a);");
    EXPECT_THROW(fresh.Insert("t", {4, 4}), std::runtime_error) << "t went with the old file";
  }
  EXPECT_EQ(ValuesOf(path), (std::vector<int>{-1}));
}

TEST(TempFolder, GoesWithEverythingInIt) {
  std::string path;
  {
    TempFolder folder("quillow-support");
    path = folder.path();
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("quillow-support-"));
    fs::create_directories(path + "/a/b");
    WriteWholeFile(path + "/a/b/c.txt", "x");
    EXPECT_EQ(ReadWholeFile(path + "/a/b/c.txt"), "x");
  }
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace quillow::testing
