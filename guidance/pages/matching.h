// The list of matching contexts of matchPick: the chosen situation and
// intention names become codes, the method codes come out of "ChaineMeth",
// and the contexts of those methods that match are offered as radio buttons
// posted to entryStep.
#ifndef QUILLOW_GUIDANCE_PAGES_MATCHING_H_
#define QUILLOW_GUIDANCE_PAGES_MATCHING_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "guidance/lists.h"
#include "platform/bounded_array.h"
#include "platform/dao/dao.h"
#include "platform/value.h"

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

// The matches of the AND list: context codes and names, filled from slot 1.
struct AllMatches {
  CodeList codes;
  NameList names;
  int16_t count = 0;
};

// The matches of the OR list, each list filled from slot 1 with its own count:
// situation matches keep name and code as the database gives them; intention
// matches keep the name as a text and the code as the database gives it (the
// empty name and -1 once dropped).
struct AnyMatches {
  BoundedArray<Variant, 0, MaxListEntries> situation_names;
  BoundedArray<Variant, 0, MaxListEntries> situation_codes;
  int16_t situation_count = 0;
  NameList intention_names;
  BoundedArray<Variant, 0, MaxListEntries> intention_codes;
  int16_t intention_count = 0;
};

// Append every row of the record set that meets the criteria, in the order in
// which the set finds them. The AND list converts the code to 16 bits and reads
// the name into a text; the OR list keeps what the database gives (a situation
// match's name may be Null, an intention match's may not).
void FindAllMatches(dao::Recordset& rows, const std::string& criteria, AllMatches& matches);
void FindSituationMatches(dao::Recordset& rows, const std::string& criteria, AnyMatches& matches);
void FindIntentionMatches(dao::Recordset& rows, const std::string& criteria, AnyMatches& matches);

// The lines of the AND list: two "<br>" lines, then the no-match lines or the
// form posted to entryStep with one radio button per match.
void WriteAllMatches(const AllMatches& matches);
// Drops each intention match whose context is also a situation match, then
// writes the lines of the OR list: the no-match lines when both lists are
// empty, otherwise the form with the named situation matches and the intention
// matches that stay.
void WriteAnyMatches(AnyMatches& matches);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_MATCHING_H_
