// The answers to the buttons of a context page: actStep, schemeStep and
// forkStep read the button word (HidVar) and the context code (HidCxt) and
// write a second page about the context, the page of the chosen component or
// alternative, the next steps, or nothing at all for a word they do not answer.
#ifndef QUILLOW_GUIDANCE_PAGES_BUTTONS_H_
#define QUILLOW_GUIDANCE_PAGES_BUTTONS_H_

#include <cstdint>
#include <string_view>

namespace quillow {

// Page routines: actStep ("GlobalV", "Next"), schemeStep ("GlobalV",
// "Execute", "Next") and forkStep ("HowTo", "Execute", "Next").
void HandleExecutableButtons();
void HandlePlanButtons();
void HandleChoiceButtons();

// kind "Plan": the global view of the plan; "Choice": the help on the choice;
// any other kind: nothing.
void ShowOverview(int16_t code, std::string_view kind);
// The global view of an executable context (its form posts to forkStep).
void ShowActionGlobalView(int16_t code);
// The alternatives of a choice, each with the argument for taking it.
void ShowChoiceHelp(int16_t code);
// The components of a plan, the starting ones first.
void ShowPlanGlobalView(int16_t code);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_BUTTONS_H_
