// Test helpers for running the guidance routines in-process: a fixture
// guidance database of the test's own, and a captured response file.
//
//   quillow::testing::FixtureDatabase database(R"sql(
//       INSERT INTO Contexte (CodeContexte, Nom) VALUES (1, 'Start here');
//   )sql");
//   quillow::testing::CapturedPage page;
//   quillow::BrowseContext(1);
//   EXPECT_EQ(page.lines(), (std::vector<std::string>{"Content-type: text/html", ...}));
#ifndef QUILLOW_GUIDANCE_TESTING_FIXTURE_DATABASE_H_
#define QUILLOW_GUIDANCE_TESTING_FIXTURE_DATABASE_H_

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/page_lines.h"
#include "tests/support/temp_folder.h"

namespace quillow::testing {

// A guidance database built in a fresh temporary folder from
// guidance/schema.sql followed by the test's SQL (UTF-8). While it lives,
// SiteConfig.DatabasePath names its file (a POSIX path); the destructor puts
// the previous path back and removes the folder with everything in it.
// A failure to build throws std::runtime_error with SQLite's message.
class FixtureDatabase {
 public:
  explicit FixtureDatabase(std::string_view sql = {});
  ~FixtureDatabase();
  FixtureDatabase(const FixtureDatabase&) = delete;
  FixtureDatabase& operator=(const FixtureDatabase&) = delete;

  // Runs more SQL on the database (rows added between two queries).
  void Execute(std::string_view sql);

  // The temporary folder, free for other files of the test.
  std::filesystem::path folder() const { return folder_.path(); }
  // The database file.
  const std::string& path() const { return path_; }

 private:
  TempFolder folder_;
  std::string path_;
  std::string previous_database_path_;
};

// The response file of a page run in-process: a file in a fresh temporary
// folder, opened as Request.ResponseFile while it lives. The destructor closes
// it (unless the routine under test closed it already), puts the previous
// ResponseFile back and removes the folder.
class CapturedPage {
 public:
  CapturedPage();
  ~CapturedPage();
  CapturedPage(const CapturedPage&) = delete;
  CapturedPage& operator=(const CapturedPage&) = delete;

  // The bytes written so far, as written (windows-1252).
  std::string raw() const;
  // The lines written so far, decoded to UTF-8 and split on CR LF; a last line
  // without its CR LF is the last entry.
  std::vector<std::string> lines() const;

 private:
  TempFolder folder_;
  std::string path_;
  std::FILE* file_ = nullptr;
  std::FILE* previous_file_ = nullptr;
};

// The form fields of a request, in the order the profile's form sections give them.
using Form = std::vector<std::pair<std::string, std::string>>;

// Puts the fields into the request's form table, as the gateway would.
void SetForm(const Form& form);

// "methods", "methods_1", ... holding these values: a repeated field.
Form Methods(const std::vector<std::string>& values);

}  // namespace quillow::testing

#endif  // QUILLOW_GUIDANCE_TESTING_FIXTURE_DATABASE_H_
