// The page routines the programs bind, one per program, each writing the
// whole response of its request through EmitLine.
#ifndef QUILLOW_GUIDANCE_PAGES_H_
#define QUILLOW_GUIDANCE_PAGES_H_

namespace quillow {

void BrowseMethods();               // wayPick: the method list
void BrowseSituationsIntentions();  // goalPick: situations and intentions of the chosen methods
void BrowseMatchingContexts();      // matchPick: the contexts that match
void BrowseChosenContext();         // entryStep: the chosen context's page
void HandleExecutableButtons();     // actStep: buttons of an executable context
void HandlePlanButtons();           // schemeStep: buttons of a plan context
void HandleChoiceButtons();         // forkStep: buttons of a choice context
void BrowseChosenNextStep();        // followStep: the chosen next step's page
void BrowseExamples();              // sampleStep: examples of the context in the query string

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_H_
