// The steps that may follow a carried-out context, and the pages that offer them.
#ifndef QUILLOW_GUIDANCE_PAGES_NEXT_STEPS_H_
#define QUILLOW_GUIDANCE_PAGES_NEXT_STEPS_H_

#include <cstdint>

#include "guidance/lists.h"

namespace quillow {

// The next steps of a context, stored in steps from slot 1; executed_context
// becomes the context whose associations gave them (the context itself, or
// the choice above it). Father associations that climb through more than 64
// choices (a cycle) fail with kNextStepDepthError.
int16_t FindNextSteps(int16_t code, int16_t& executed_context, CodeList& steps);
// The whole response for the next steps of a context.
void BrowseNextStep(int16_t code);
void ShowSingleNextStep(int16_t next_code, int16_t executed_context);
void ShowNextSteps(int16_t count, int16_t executed_context, const CodeList& steps);
void RedirectToMethodList();
void ShowNoNextStepPage();

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_NEXT_STEPS_H_
