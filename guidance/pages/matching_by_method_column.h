// The lists of matching contexts by the method column, for a guidance database in which each
// context names its method in Contexte.CodeMethode instead of being linked to
// its methods through MethodSet. They take the arguments of the current lists
// and write the same lines.
#ifndef QUILLOW_GUIDANCE_PAGES_MATCHING_BY_METHOD_COLUMN_H_
#define QUILLOW_GUIDANCE_PAGES_MATCHING_BY_METHOD_COLUMN_H_

#include <cstdint>

#include "guidance/lists.h"

namespace quillow {

// The AND list over the table Contexte: for each situation code, each
// intention code and, innermost, each method code, the contexts that have all
// three.
void ListContextsMatchingAllByMethodColumn(const ChosenCodeList& situations,
                                           const ChosenCodeList& intentions,
                                           const MethodCodeList& methods, int16_t situation_count,
                                           int16_t intention_count, int16_t method_count);

// The OR list over the table Contexte: for each situation code and, innermost,
// each method code the contexts of both; then the same for each intention
// code, without the contexts already matched by a situation.
void ListContextsMatchingAnyByMethodColumn(const ChosenCodeList& situations,
                                           const ChosenCodeList& intentions,
                                           const MethodCodeList& methods, int16_t situation_count,
                                           int16_t intention_count, int16_t method_count);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_MATCHING_BY_METHOD_COLUMN_H_
