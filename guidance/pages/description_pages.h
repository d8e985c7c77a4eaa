// The description pages of one side of a context: the situation page (its
// informal description and picture), the intention page (its informal
// description) and the guideline page. The situation and intention pages are
// the page routines of the description programs stateInfo.exe and
// goalInfo.exe, which take the context code from the query string.
#ifndef QUILLOW_GUIDANCE_PAGES_DESCRIPTION_PAGES_H_
#define QUILLOW_GUIDANCE_PAGES_DESCRIPTION_PAGES_H_

#include <cstdint>
#include <string>

namespace quillow {

// Page routine of stateInfo: reads the site configuration, takes the context
// code from the query string (single precision, half to even into 16 bits)
// and writes the situation page of that context's situation.
void BrowseSituation();
// Page routine of goalInfo: the same for the intention page.
void BrowseIntention();

// The whole situation page of a situation code, with the owed no-row lines
// (0 to 2) of the context lookup right after the body tag.
void ShowSituationPage(int16_t situation_code, int16_t owed);
// The whole intention page of an intention code, likewise.
void ShowIntentionPage(int16_t intention_code, int16_t owed);

// The address of a situation's picture: SituationImageBase, a backslash and
// the picture's file name (empty when Null). Writes the no-row line into the
// page when the code has no row.
std::string GetSituationImageUrl(int16_t situation_code);

// The whole guideline page of a context. Expects the site configuration to
// have been read. Without a row it raises a server notice instead of a line.
void BrowseGuideLine(int16_t context_code);

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_PAGES_DESCRIPTION_PAGES_H_
