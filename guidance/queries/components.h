// The components of a plan and the alternatives of a choice, with the
// arguments of the alternatives. Each list query writes rows into slots 1, 2,
// ... of the caller's lists and returns the number of rows it read.
#ifndef QUILLOW_GUIDANCE_QUERIES_COMPONENTS_H_
#define QUILLOW_GUIDANCE_QUERIES_COMPONENTS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "guidance/lists.h"

namespace quillow {

int16_t GetAssociates(int16_t code, CodeList& codes, NameList& names);
int16_t GetStarts(int16_t code, CodeList& codes, NameList& names);
int16_t GetNonStartAssociates(int16_t code, CodeList& codes, NameList& names);
int16_t GetChildArguments(int16_t code, NameList& arguments);
// The alternatives of a choice as GetAssociates lists them, each with the
// argument of its own association in slot i of arguments: the Argument row of
// that association's CodeArgument. An alternative without one (no
// CodeArgument, no Argument row for it, or a Null text) leaves its slot as it
// was. A choice that names one alternative on several associations lists it
// once per association, each with its own argument.
int16_t GetAlternativesWithArguments(int16_t code, CodeList& codes, NameList& names,
                                     NameList& arguments);
int16_t GetChildArgumentCodes(int16_t code, CodeList& argument_codes, CodeList& associated_codes);
std::string GetArgs(int16_t code, int16_t associated_code, std::string_view kind);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_QUERIES_COMPONENTS_H_
