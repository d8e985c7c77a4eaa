// The examples routines no program reaches, run in-process on fixture databases.
#include "guidance/examples.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/gateway.h"
#include "guidance/lists.h"
#include "guidance/site_config.h"
#include "guidance/testing/fixture_database.h"
#include "platform/errors.h"

namespace quillow {
namespace {

using testing::CapturedPage;
using testing::FixtureDatabase;
using testing::Join;
using testing::kBackAndEnd;
using testing::kHead;

// The whole page for a context without examples: the red notice, the three breaks and the shared
// back-button ending.
std::vector<std::string> NoExamplePage() {
  return Join(
      {kHead,
       {"<font color=#FF0000 size=6>", "No example for this guideline", "</font>", "<br><br><br>"},
       kBackAndEnd});
}

TEST(BrowseExamplesUnconfigured, ReadsTheQueryStringInto32Bits) {
  // Only context 5 has an example, so a query that names any other code reaches the no-example
  // page.
  FixtureDatabase database(
      "INSERT INTO Contexte (CodeContexte, Nom) VALUES (5, 'Plan a trip');"
      "INSERT INTO Exemple VALUES (1, 'An example', 'a.gif');"
      "INSERT INTO EnsembleExemples VALUES (1, 5);");
  const struct {
    const char* query;
    bool overflows;
  } cases[] = {
      {"70000", false},  // beyond 16 bits, still a code here: a context without examples
      {"3000000000", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    Request.QueryString = c.query;
    CapturedPage page;
    if (c.overflows) {
      try {
        BrowseExamplesUnconfigured();
        ADD_FAILURE() << "no error";
      } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), kOverflow);
      }
      // The overflow comes before EmitPageHead, so not even the page head was written.
      EXPECT_TRUE(page.lines().empty());
    } else {
      BrowseExamplesUnconfigured();
      EXPECT_EQ(page.lines(), NoExamplePage());
    }
  }
  // QueryString is a shared request field; clearing it keeps later tests from reading this test's
  // query.
  Request.QueryString.clear();
}

TEST(GetExampleImageUrl, JoinsTheFolderABackslashAndTheFileName) {
  FixtureDatabase database(
      "INSERT INTO Exemple VALUES (1, 'With a picture', 'a.gif'), (2, 'Without', NULL);");
  // Saved here and put back at the end so other tests keep their folder; a failing EXPECT does not
  // return early, so the restore still runs.
  const std::string previous_base = SiteConfig.ExampleImageBase;
  SiteConfig.ExampleImageBase = "/img/ExeImage";
  const struct {
    const char* label;
    int16_t example;
    std::string url;
    std::vector<std::string> lines;
  } cases[] = {
      {"picture", 1, "/img/ExeImage\\a.gif", {}},
      {"Null picture", 2, "/img/ExeImage\\", {}},
      {"no row", 3, "/img/ExeImage\\", {kNoRowLine}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CapturedPage page;
    // Both the returned address and the written lines are checked, because the no-row case writes
    // kNoRowLine on the side while still returning an address.
    EXPECT_EQ(GetExampleImageUrl(c.example), c.url);
    EXPECT_EQ(page.lines(), c.lines);
  }
  SiteConfig.ExampleImageBase = previous_base;
}

}  // namespace
}  // namespace quillow
