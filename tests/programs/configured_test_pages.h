// Page routines of test programs for the pages that no program binds and
// that need more than the request: the site configuration first, and for the
// guideline page a context code from the query string.
#ifndef QUILLOW_TESTS_PROGRAMS_CONFIGURED_TEST_PAGES_H_
#define QUILLOW_TESTS_PROGRAMS_CONFIGURED_TEST_PAGES_H_

namespace quillow {

// Reads the site configuration, then BrowseGuideLine of the query string's code.
void BrowseGuideLineFromQuery();
// Reads the site configuration, then ShowNonStartAssociatesTest.
void ShowNonStartAssociatesTestConfigured();

}  // namespace quillow

#endif  // QUILLOW_TESTS_PROGRAMS_CONFIGURED_TEST_PAGES_H_
