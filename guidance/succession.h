// What may follow a context: its father, its Next associations within a
// father, its Flow successor, and the plan or choice that holds it.
#ifndef QUILLOW_GUIDANCE_SUCCESSION_H_
#define QUILLOW_GUIDANCE_SUCCESSION_H_

#include <cstdint>
#include <string>

#include "guidance/lists.h"

namespace quillow {

using NamesPair = BoundedArray<std::string, 0, 2>;

int16_t GetFather(int16_t code);
int16_t GetChildOwner(int16_t code);
int16_t GetParentContext(int16_t code);
int16_t GetFlowSuccessor(int16_t code);
int16_t GetNextAssociates(int16_t code, int16_t father, CodeList& steps);
int16_t GetNextAssociatesByParent(int16_t code, CodeList& steps);
void GetPlanAndContextNames(int16_t code, NamesPair& names);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_SUCCESSION_H_
