// The fixed-capacity lists the guidance pages hand between routines, used from
// slot 1, and the codes the process model gives a meaning to.
#ifndef QUILLOW_GUIDANCE_LISTS_H_
#define QUILLOW_GUIDANCE_LISTS_H_

#include <cstdint>
#include <string>

#include "platform/bounded_array.h"

namespace quillow {

inline constexpr int MaxListEntries = 100;
inline constexpr int MaxChosenNames = 50;
inline constexpr int MaxChosenMethods = 20;

// The father under which the top-level flow's Flow associations stand.
inline constexpr int16_t FlowRootContext = 126;
// A method described by a static page outside the system.
inline constexpr int16_t StaticMethodCode = 10000;
// The line a page writes for each row it was owed and did not find.
inline constexpr char kNoRowLine[] = "Il n'y a aucun contexte correspondant à votre critère";

using CodeList = BoundedArray<int16_t, 0, MaxListEntries>;
using NameList = BoundedArray<std::string, 0, MaxListEntries>;
using ChosenNameList = BoundedArray<std::string, 0, MaxChosenNames>;
using ChosenCodeList = BoundedArray<int16_t, 0, MaxChosenNames>;
using MethodCodeList = BoundedArray<int16_t, 0, MaxChosenMethods>;

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_LISTS_H_
