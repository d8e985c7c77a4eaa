// Test page routines that give the guideline page and the test listing what
// their callers would give them.
#include "tests/programs/configured_test_pages.h"

#include "gateway/request.h"
#include "guidance/pages/demo_pages.h"
#include "guidance/pages/description_pages.h"
#include "guidance/site_config.h"
#include "platform/value.h"

namespace quillow {

void BrowseGuideLineFromQuery() {
  ReadSiteConfig();
  BrowseGuideLine(TextToCode(Request.QueryString));
}

void ShowNonStartAssociatesTestConfigured() {
  ReadSiteConfig();
  ShowNonStartAssociatesTest();
}

}  // namespace quillow
