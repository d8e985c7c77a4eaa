// The query pattern every routine of the guidance database shares: each call
// opens the database itself, builds its SQL text from literal pieces and
// values, opens one dynaset, and releases both when it returns.
#ifndef QUILLOW_GUIDANCE_QUERY_H_
#define QUILLOW_GUIDANCE_QUERY_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dao/dao.h"

namespace quillow {

// DBEngine, workspace 0, the database at DatabasePath of the site configuration.
dao::Database OpenGuidanceDatabase();
// The same at another path (the built-in paths of the older pages).
dao::Database OpenDatabaseAt(std::string_view path);
// A dynaset on an SQL text or a table name.
std::unique_ptr<dao::Recordset> OpenDynaset(dao::Database& database, std::string_view source);

// A code as it enters SQL, criteria texts and pages: decimal, no blanks.
std::string CodeText(int64_t code);
// A text value as one SQL literal: between apostrophes, each apostrophe doubled.
std::string SqlLiteral(std::string_view text);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_QUERY_H_
