// The list of matching contexts of matchPick: the chosen situation and
// intention names become codes, the method codes come out of "ChaineMeth",
// and the contexts of those methods that match are offered as radio buttons
// posted to entryStep.
#ifndef QUILLOW_GUIDANCE_MATCHING_H_
#define QUILLOW_GUIDANCE_MATCHING_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "guidance/lists.h"

namespace quillow {

// The page routine of matchPick (also declared with the other page routines).
void BrowseMatchingContexts();

// Fills values from slot 1 with the repeated field name, name_1, name_2, ...
// until the first lookup that fails; keeps at most MaxChosenNames values (the
// later repeats are ignored). No error leaves; returns the number stored.
int16_t ReadMultiValueField(ChosenNameList& values, std::string_view name);

// The codes of the intentions (situations) whose NameIntention
// (DescriptionFormelle) equals one of names(1..n), in the order of the names,
// every row of a name counted. More than MaxChosenNames codes: subscript out
// of range.
int16_t GetIntentionCodes(const ChosenNameList& names, ChosenCodeList& codes, int16_t n);
int16_t GetSituationCodes(const ChosenNameList& names, ChosenCodeList& codes, int16_t n);

// The method codes of the chosen-codes text, each token closed by ";" and
// numeric; a token that is not numeric runs on into the next one, a last
// token without ";" is dropped. The text is used up (empty afterwards).
int16_t SplitMethodCodes(MethodCodeList& codes, std::string& text);

// The AND list: the contexts of each method that have one of the situations
// and one of the intentions.
void ListContextsMatchingAll(const ChosenCodeList& situations, const ChosenCodeList& intentions,
                             const MethodCodeList& methods, int16_t situation_count,
                             int16_t intention_count, int16_t method_count);

// The OR list: the contexts of each method that have one of the situations,
// then those that have one of the intentions and are no situation match.
void ListContextsMatchingAny(const ChosenCodeList& situations, const ChosenCodeList& intentions,
                             const MethodCodeList& methods, int16_t situation_count,
                             int16_t intention_count, int16_t method_count);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_MATCHING_H_
