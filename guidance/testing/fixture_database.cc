// The fixture guidance database and the captured response file of the
// in-process guidance tests.
#include "guidance/testing/fixture_database.h"

#include <cerrno>
#include <system_error>

#include "gateway/gateway.h"
#include "guidance/site_config.h"
#include "tests/support/files.h"
#include "tests/support/sqlite_writer.h"

namespace quillow::testing {

FixtureDatabase::FixtureDatabase(std::string_view sql)
    : folder_("quillow-fixture"),
      path_(folder_.path() + "/guidance.mdb"),
      previous_database_path_(SiteConfig.DatabasePath) {
  SqliteWriter database(path_);
  database.Execute(ReadWholeFile(QUILLOW_SOURCE_DIR "/guidance/schema.sql"), "schema");
  database.Execute(sql, "fixture database");
  // The writer is closed before SiteConfig points the routines under test at the file.
  database.Close();
  SiteConfig.DatabasePath = path_;
}

// Puts back the path saved in the constructor, which may be another fixture's if two are nested.
FixtureDatabase::~FixtureDatabase() { SiteConfig.DatabasePath = previous_database_path_; }

void FixtureDatabase::Execute(std::string_view sql) {
  // kKeep, unlike the constructor's writer, so the rows written before stay and this SQL adds to
  // them.
  SqliteWriter database(path_, SqliteWriter::Start::kKeep);
  database.Execute(sql, "fixture database");
  database.Close();
}

CapturedPage::CapturedPage()
    : folder_("quillow-response"),
      path_(folder_.path() + "/response.out"),
      file_(std::fopen(path_.c_str(), "w+b")),
      previous_file_(Request.ResponseFile) {
  // On failure the error carries errno and the path, and Request.ResponseFile is left untouched.
  if (file_ == nullptr) throw std::system_error(errno, std::generic_category(), "fopen " + path_);
  Request.ResponseFile = file_;
}

CapturedPage::~CapturedPage() {
  // The routine under test may have closed the file itself (the gateway's
  // close or error page); it then no longer stands in Request.ResponseFile.
  if (Request.ResponseFile == file_) std::fclose(file_);
  Request.ResponseFile = previous_file_;
}

std::string CapturedPage::raw() const {
  // Buffered output is flushed only while the file is still open here; once the routine has closed
  // it, its bytes are already in the file.
  if (Request.ResponseFile == file_) std::fflush(file_);
  return ReadWholeFile(path_);
}

std::vector<std::string> CapturedPage::lines() const { return ResponseLines(raw()); }

void SetForm(const Form& form) {
  // The count restarts at zero, so no field from an earlier SetForm remains.
  Request.FormFieldCount = 0;
  for (const auto& [name, value] : form) {
    Request.FormFieldList[Request.FormFieldCount] = {name, value};
    ++Request.FormFieldCount;
  }
}

Form Methods(const std::vector<std::string>& values) {
  Form form;
  for (std::size_t k = 0; k < values.size(); ++k) {
    // For {"a", "b", "c"} this gives methods=a, methods_1=b, methods_2=c.
    form.emplace_back(k == 0 ? "methods" : "methods_" + std::to_string(k), values[k]);
  }
  return form;
}

}  // namespace quillow::testing
