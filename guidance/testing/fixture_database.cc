// The fixture guidance database and the captured response file of the
// in-process guidance tests.
#include "guidance/testing/fixture_database.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "gateway/gateway.h"
#include "guidance/site_config.h"
#include "platform/codepage.h"
#include "platform/dao/dao.h"

namespace quillow::testing {
namespace {

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct SqliteCloser {
  void operator()(sqlite3* handle) const { sqlite3_close(handle); }
};

// Runs SQL on the database file, creating it when it does not exist.
void RunSql(const std::string& path, std::string_view sql) {
  sqlite3* raw_handle = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw_handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                           nullptr);
  std::unique_ptr<sqlite3, SqliteCloser> handle(raw_handle);
  if (rc != SQLITE_OK) {
    throw std::runtime_error("fixture database " + path + ": " +
                             (raw_handle ? sqlite3_errmsg(raw_handle) : sqlite3_errstr(rc)));
  }
  char* message = nullptr;
  const std::string text(sql);
  if (sqlite3_exec(handle.get(), text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message ? message : "unknown error";
    sqlite3_free(message);
    throw std::runtime_error("fixture database: " + error);
  }
}

std::filesystem::path MakeTempFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quillow-fixture-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  return pattern;
}

}  // namespace

FixtureDatabase::FixtureDatabase(std::string_view sql)
    : folder_(MakeTempFolder()),
      path_((folder_ / "guidance.mdb").string()),
      previous_database_path_(SiteConfig.DatabasePath) {
  try {
    RunSql(path_, ReadWholeFile(std::filesystem::path(QUILLOW_SOURCE_DIR) / "guidance/schema.sql"));
    RunSql(path_, sql);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    throw;
  }
  SiteConfig.DatabasePath = path_;
}

FixtureDatabase::~FixtureDatabase() {
  SiteConfig.DatabasePath = previous_database_path_;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void FixtureDatabase::Execute(std::string_view sql) { RunSql(path_, sql); }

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

CapturedPage::CapturedPage() : previous_file_(Request.ResponseFile) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quillow-response-XXXXXX").string();
  const int descriptor = mkstemp(pattern.data());
  if (descriptor < 0) {
    throw std::system_error(errno, std::generic_category(), "mkstemp " + pattern);
  }
  path_ = pattern;
  file_ = fdopen(descriptor, "w+b");
  if (file_ == nullptr) {
    close(descriptor);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    throw std::system_error(errno, std::generic_category(), "fdopen " + pattern);
  }
  Request.ResponseFile = file_;
}

CapturedPage::~CapturedPage() {
  // The routine under test may have closed the file itself (the gateway's
  // close or error page); it then no longer stands in Request.ResponseFile.
  if (Request.ResponseFile == file_) std::fclose(file_);
  Request.ResponseFile = previous_file_;
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::string CapturedPage::raw() const {
  if (Request.ResponseFile == file_) std::fflush(file_);
  return ReadWholeFile(path_);
}

std::vector<std::string> CapturedPage::lines() const {
  const std::string text = Windows1252ToUtf8(raw());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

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

std::string PageBytes(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return Utf8ToWindows1252(text);
}

}  // namespace quillow::testing
