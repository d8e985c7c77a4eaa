// The query pattern shared by every routine that reads the guidance database.
#include "guidance/query.h"

#include "guidance/site_config.h"
#include "platform/value.h"

namespace quillow {

// Reads SiteConfig.DatabasePath on every call, so ReadSiteConfig has to run first. Until then the
// path is empty.
dao::Database OpenGuidanceDatabase() { return OpenDatabaseAt(SiteConfig.DatabasePath); }

dao::Database OpenDatabaseAt(std::string_view path) {
  return dao::DBEngine().Workspaces(0).OpenDatabase(path);
}

std::unique_ptr<dao::Recordset> OpenDynaset(dao::Database& database, std::string_view source) {
  return database.OpenRecordset(source, dao::dbOpenDynaset);
}

std::string CodeText(int64_t code) { return NumberText(code); }

// For example, it's becomes 'it''s', and an empty text becomes ''.
std::string SqlLiteral(std::string_view text) {
  std::string literal = "'";
  for (char c : text) {
    literal += c;
    if (c == '\'') literal += '\'';
  }
  literal += '\'';
  return literal;
}

}  // namespace quillow
