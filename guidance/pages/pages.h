// The page routines the programs bind, one per program. Each takes no
// argument and returns nothing: it reads the site configuration first, reads
// its form fields (or the query string), and writes the whole response of its
// request through EmitLine. Whatever it raises reaches the gateway's trap and
// becomes the error response: the site configuration's errors, a missing form
// field (UnknownFormFieldError), a code that is no 16-bit number (type
// mismatch, overflow), and database errors outside the statements a page
// skips.
#ifndef QUILLOW_GUIDANCE_PAGES_PAGES_H_
#define QUILLOW_GUIDANCE_PAGES_PAGES_H_

namespace quillow {

// wayPick (method_list.cc): every method with a checkbox, in a form posted to
// goalPick; a line of its own when there is no method.
void BrowseMethods();

// goalPick (selection.cc): the methods ticked ("methods", "methods_1", ...,
// read up to the first missing or unconvertible value), then the situations
// and intentions of their contexts in a form posted to matchPick, or the
// page of the static method, or the line for no method chosen.
void BrowseSituationsIntentions();

// matchPick (matching.cc): the contexts that match the chosen situations
// ("sitList") and intentions ("goalPick") within the chosen methods
// ("ChaineMeth"), all of them ("OR_AND" = "And") or either; each a radio
// button posted to entryStep. Raises UnknownFormFieldError without "OR_AND"
// or "ChaineMeth".
void BrowseMatchingContexts();

// entryStep and followStep (context_page.cc): the page of the context whose
// code is the field "EntryStep", or "NextStep".
void BrowseChosenContext();
void BrowseChosenNextStep();

// actStep, schemeStep, forkStep (buttons.cc): the button word "HidVar" and
// the context "HidCxt" of an executable, plan or choice context page, then
// the page that word asks for: the global view ("GlobalV"; "HowTo" for a
// choice), the chosen component or alternative ("Execute", fields
// "Components" or "Alternatives"), or the next steps ("Next"). A word the
// program does not answer leaves the response empty.
void HandleExecutableButtons();
void HandlePlanButtons();
void HandleChoiceButtons();

// sampleStep (examples.cc): the examples of the context whose code is the
// query string (read through single precision); once the first example is
// found, a failing statement of the page is skipped.
void BrowseExamples();

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_PAGES_H_
