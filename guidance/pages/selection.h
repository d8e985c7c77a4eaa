// The selection page of goalPick: it reads the methods ticked on the method
// list and offers, in a form posted to matchPick, the situations and the
// intentions of the contexts of those methods.
#ifndef QUILLOW_GUIDANCE_PAGES_SELECTION_H_
#define QUILLOW_GUIDANCE_PAGES_SELECTION_H_

#include <cstdint>
#include <functional>
#include <string>

#include "guidance/lists.h"

namespace quillow {

// The page routine of goalPick (also declared with the other page routines).
void BrowseSituationsIntentions();

// Fills codes from slot 1 with the values of the repeated field "methods"
// ("methods", "methods_1", "methods_2", ...), each made into a 16-bit code.
// The first failure of any kind (no such field, no number, out of range, a
// store past slot 20) ends the reading; no error ever leaves. The count is 21
// when a 21st value converted: its store failed after the count grew.
int16_t ReadMethodChoices(MethodCodeList& codes);

// 1 when one of the slots 1 to count holds StaticMethodCode, else 0. A count
// of 21 without the static code among the first 20 fails with subscript out
// of range.
int16_t HasStaticMethod(int16_t count, const MethodCodeList& codes);

// The chosen-codes text: ";" and the code for each slot 1 to count, then ";"
// (";12;15;" for 12 and 15, ";" for none).
std::string JoinMethodCodes(const MethodCodeList& codes, int16_t count);

// The line that ends the page when no method code could be read (no closing
// tags follow it).
void WriteNoMethodChosen();
// The selection form posted to matchPick, through "</BODY></HTML>":
// write_situation_options and write_intention_options write the lines inside
// the selections "sitList" and "goalPick"; chosen_codes is the value of the
// hidden field "ChaineMeth".
void WriteSelectionForm(const std::string& chosen_codes,
                        const std::function<void()>& write_situation_options,
                        const std::function<void()>& write_intention_options);

// The lines inside the selection "sitList" (intention names for "goalPick"):
// a no-row line per chosen method without rows, then one option per distinct
// name, each at the place of its last occurrence. Once a method has rows,
// every failing statement is skipped.
void WriteSituationOptions(int16_t count, const MethodCodeList& codes);
void WriteIntentionOptions(int16_t count, const MethodCodeList& codes);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_SELECTION_H_
