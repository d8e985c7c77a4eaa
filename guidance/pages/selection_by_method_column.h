// The selection page of goalPick by the method column, for a guidance database in which each
// context names its method in Contexte.CodeMethode instead of through
// MethodSet, and a builder of a query for the contexts of a situation.
#ifndef QUILLOW_GUIDANCE_PAGES_SELECTION_BY_METHOD_COLUMN_H_
#define QUILLOW_GUIDANCE_PAGES_SELECTION_BY_METHOD_COLUMN_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/value.h"

namespace quillow {

// The selection page from Contexte.CodeMethode. It does not read the site
// configuration: DatabasePath and ActionBase are used as they stand. No method
// code is treated apart (10000 is queried like any other), and each chosen
// method writes its own options, so a name that two methods deliver is
// offered twice.
void BrowseSituationsIntentionsByMethodColumn();

// The lines of one method inside the selection "sitList": one option per
// distinct situation description of the method's contexts (a Null description
// gives "<option>" alone), or a no-row line when it has none. Opens the
// database at every call; no error is trapped.
void WriteSituationOptionsByMethodColumn(int16_t code);

// The same inside "goalPick" with the intention names; a Null or empty name
// gives no line. Once the query has rows, a failing statement is skipped.
void WriteIntentionOptionsByMethodColumn(int16_t code);

// The text of a query (Jet dialect) for the distinct contexts whose situation
// has the formal description, or whose intention has the description as its
// verb. The first argument is not read. No database is touched.
std::string BuildContextFilter(const Variant& first, std::string_view description);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_SELECTION_BY_METHOD_COLUMN_H_
