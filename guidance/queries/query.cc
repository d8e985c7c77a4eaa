// The query pattern shared by every routine that reads the guidance database.
#include "guidance/queries/query.h"

#include "guidance/site_config.h"
#include "platform/value.h"

namespace quillow {

// Reads SiteConfig.DatabasePath at each call, then opens through OpenDatabaseAt.
dao::Database OpenGuidanceDatabase() { return OpenDatabaseAt(SiteConfig.DatabasePath); }

dao::Database OpenDatabaseAt(std::string_view path) {
  return dao::DBEngine().Workspaces(0).OpenDatabase(path);
}

std::unique_ptr<dao::Recordset> OpenDynaset(dao::Database& database, std::string_view source) {
  return database.OpenRecordset(source, dao::dbOpenDynaset);
}

std::string CodeText(int64_t code) { return NumberText(code); }

std::string SqlLiteral(std::string_view text) {
  std::string literal;
  // The reserve covers the two outer apostrophes only; each doubled apostrophe grows the string
  // past it, so O'Neil (6 characters) becomes 'O''Neil' (9).
  literal.reserve(text.size() + 2);
  literal += '\'';
  literal += DoubleApostrophes(text);
  literal += '\'';
  return literal;
}

std::string DoubleApostrophes(std::string_view text) {
  std::string doubled;
  doubled.reserve(text.size());
  for (char c : text) {
    doubled += c;
    // The apostrophe itself was appended just above, so this second copy makes the pair that SQL
    // reads as one apostrophe.
    if (c == '\'') doubled += '\'';
  }
  return doubled;
}

std::string FieldText(const dao::Recordset& records, std::string_view name) {
  return ToText(records.Fields(name).Value);
}

int16_t FieldCode(const dao::Recordset& records, std::string_view name) {
  return ToCode(records.Fields(name).Value);
}

int16_t CountOneMore(int16_t count) {
  // Tested before the addition so the sum never wraps: 32766 gives 32767, and 32767 raises
  // kOverflow.
  if (count == INT16_MAX) Raise(kOverflow);
  return static_cast<int16_t>(count + 1);
}

}  // namespace quillow
