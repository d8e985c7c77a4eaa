// The page of a context by its kind, and the context form protocol: the form
// MyForm with HidVar and HidCxt, the button routines and the Examples link.
#ifndef QUILLOW_GUIDANCE_CONTEXT_PAGE_H_
#define QUILLOW_GUIDANCE_CONTEXT_PAGE_H_

#include <cstdint>
#include <string>

#include "guidance/records.h"

namespace quillow {

// The whole response for a context: header, description and the body of its kind.
void BrowseContext(int16_t code);
void GoToContext(int16_t code);
void WriteContextHeader(const ContextRecord& record);
void ShowExecutableContext(const ContextRecord& record);
void ShowChoiceContext(const ContextRecord& record);
void ShowPlanContext(const ContextRecord& record);
// The address of a context's picture; writes the no-row line when the code has no row.
std::string GetContextImageUrl(int16_t code);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_CONTEXT_PAGE_H_
