// The fixture guidance database and the captured response file of the
// in-process guidance tests.
#include "guidance/testing/fixture_database.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "gateway/request.h"
#include "guidance/site_config.h"
#include "platform/dao/dao.h"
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
  database.Close();
  SiteConfig.DatabasePath = path_;
}

FixtureDatabase::~FixtureDatabase() { SiteConfig.DatabasePath = previous_database_path_; }

void FixtureDatabase::Execute(std::string_view sql) {
  SqliteWriter database(path_, SqliteWriter::Start::kKeep);
  database.Execute(sql, "fixture database");
  database.Close();
}

LockFromQuery::LockFromQuery(const std::string& database_path, int first_locked_query)
    : path_(database_path), first_locked_query_(first_locked_query) {
  dao::testing::RestoreBusyBudget();
  dao::testing::SetBeforeQueryHook(&LockFromQuery::BeforeQuery, this);
}

LockFromQuery::~LockFromQuery() {
  dao::testing::SetBeforeQueryHook(nullptr, nullptr);
  if (holder_ != nullptr) {
    sqlite3_exec(holder_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder_);
  }
  dao::testing::RestoreBusyBudget();
}

void LockFromQuery::BeforeQuery(void* self) {
  auto* lock = static_cast<LockFromQuery*>(self);
  if (++lock->queries_ != lock->first_locked_query_ || lock->holder_ != nullptr) return;
  if (sqlite3_open_v2(lock->path_.c_str(), &lock->holder_, SQLITE_OPEN_READWRITE, nullptr) !=
          SQLITE_OK ||
      sqlite3_exec(lock->holder_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw std::runtime_error("the injected lock could not be taken: " +
                             std::string(sqlite3_errmsg(lock->holder_)));
  }
}

CapturedPage::CapturedPage()
    : folder_("quillow-response"),
      path_(folder_.path() + "/response.out"),
      previous_file_(std::move(Request.ResponseFile)) {
  Request.ResponseFile = ResponseFileOwner::Create(path_);
}

// The file is closed here unless the routine under test closed it itself (the
// gateway's close or error page).
CapturedPage::~CapturedPage() { Request.ResponseFile = std::move(previous_file_); }

std::string CapturedPage::raw() const {
  if (Request.ResponseFile.IsOpen()) Request.ResponseFile.Flush();
  return ReadWholeFile(path_);
}

std::vector<std::string> CapturedPage::lines() const { return ResponseLines(raw()); }

void SetForm(const Form& form) {
  Request.FormFieldCount = 0;
  for (const auto& [name, value] : form) {
    Request.FormFieldList[Request.FormFieldCount] = {name, value};
    ++Request.FormFieldCount;
  }
}

Form Methods(const std::vector<std::string>& values) {
  Form form;
  for (std::size_t k = 0; k < values.size(); ++k) {
    form.emplace_back(k == 0 ? "methods" : "methods_" + std::to_string(k), values[k]);
  }
  return form;
}

}  // namespace quillow::testing
