// The examples page of a context: the description and picture of every
// example attached to it, a red notice when it has none, and a back button.
// The page routine BrowseExamples (sampleStep) is declared with the other page
// routines in guidance/pages/pages.h.
#ifndef QUILLOW_GUIDANCE_PAGES_EXAMPLES_H_
#define QUILLOW_GUIDANCE_PAGES_EXAMPLES_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace quillow {

// Writes the whole examples page of the context of that code.
void ShowExamples(int32_t code);
// The same page without the site configuration: the query string read as a
// single-precision number rounded into 32 bits. Bound by no program.
void BrowseExamplesUnconfigured();
// The picture address of one example; writes the no-row line into the page
// when the example has no row. Called by nothing.
std::string GetExampleImageUrl(int16_t example_code);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_EXAMPLES_H_
