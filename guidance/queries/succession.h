// What may follow a context: its father, its Next associations within a
// father, its Flow successor, and the plan or choice that holds it.
#ifndef QUILLOW_GUIDANCE_QUERIES_SUCCESSION_H_
#define QUILLOW_GUIDANCE_QUERIES_SUCCESSION_H_

#include <cstdint>
#include <string>

#include "guidance/lists.h"

namespace quillow {

// Slot 1: the plan or choice that holds a context; slot 2: the context.
using NamesPair = BoundedArray<std::string, 0, 2>;

// Each routine opens the database itself. A query that cannot run raises the
// database's error; the single-code answers read their column unguarded, so
// a Null raises invalid use of Null and a value beyond 16 bits overflow.

// The father of a context: CodeAssocie of its first "Father" association;
// -1 when it has none.
int16_t GetFather(int16_t code);

// The plan or choice that holds a context as a "Child": CodeContexte of the
// first such association; -1 when none holds it.
int16_t GetChildOwner(int16_t code);

// PereContexte of the first association of the context, whatever its kind;
// -1 when the context has no association row.
int16_t GetParentContext(int16_t code);

// The "Flow" successor of a context under the flow root (FlowRootContext);
// -1 when it has none, with the notice "aucun enregistrement n'est trouvé".
int16_t GetFlowSuccessor(int16_t code);

// The "Next" associations of a context within father into steps from slot 1;
// returns their count, 0 when there is none. A row past the list's last slot
// still counts and stores nothing; a row whose code is Null or does not
// convert counts and leaves its slot as it was.
int16_t GetNextAssociates(int16_t code, int16_t father, CodeList& steps);

// The same within the context's parent (GetParentContext); a context without
// association rows asks for the father -1 and gets 0.
int16_t GetNextAssociatesByParent(int16_t code, CodeList& steps);

// The name of the plan or choice that holds the context into names[1], and
// the context's own name into names[2]. A name whose row is missing or whose
// Nom is Null leaves its slot as it was. Raises what GetChildOwner raises,
// and the database's error when the plan's query cannot run.
void GetPlanAndContextNames(int16_t code, NamesPair& names);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_QUERIES_SUCCESSION_H_
