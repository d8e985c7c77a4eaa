// The situation, intention and guideline pages, run in-process on fixture
// databases: the lines of each page, the no-row lines a missing row adds, and
// the notice of a context without a row.
#include "guidance/description_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guidance/lists.h"
#include "guidance/site_config.h"
#include "guidance/testing/fixture_database.h"

namespace quillow {
namespace {

using testing::CapturedPage;
using testing::FixtureDatabase;
using testing::Join;
using testing::kBackAndEnd;
using testing::kHead;
using testing::Lines;

// The one fixture for all three pages: row 1 of each table holds markup and an ampersand that the
// expected lines keep as written, row 2 holds Null in every described column, and codes 9 and 59
// have no row at all.
constexpr char kSituationsAndIntentions[] = R"sql(
  INSERT INTO Situation (CodeSituation, DescriptionInformelle, GraphSituation) VALUES
    (1, 'The report is <b>due</b> & late', 's1.gif'),
    (2, NULL, NULL);
  INSERT INTO Intention (CodeIntention, DescriptionInformelleI) VALUES
    (1, 'Write the <i>report</i>'),
    (2, NULL);
  INSERT INTO Contexte (CodeContexte, Guidelines) VALUES
    (57, 'Start with the <b>outline</b>'),
    (58, NULL);
)sql";

// The titles are kept whole because each expected page is compared with them character for
// character.
const std::string kSituationTitle =
    "<p align=\"center\"><font color=\"#0000FF\" size=\"4\"><u>You are faced whith the "
    "following situation :</u></font></p>";
const std::string kIntentionTitle =
    "<p align=\"center\"><font color=\"#0000FF\" size=\"4\"><u>The Intention you plan to "
    "perform is:</u></font></p>";

// Sets the situation picture folder for the life of the object.
class SituationImageBase {
 public:
  // The old folder is saved before it is replaced, so the destructor can put it back and later
  // tests see the configuration they started with.
  explicit SituationImageBase(std::string base) : previous_(SiteConfig.SituationImageBase) {
    SiteConfig.SituationImageBase = std::move(base);
  }
  ~SituationImageBase() { SiteConfig.SituationImageBase = previous_; }

 private:
  std::string previous_;
};

TEST(ShowSituationPage, WritesTheDescriptionAndPictureAfterTheOwedLines) {
  FixtureDatabase database(kSituationsAndIntentions);
  // The folder is fixed so the picture lines can be spelled out: the page joins it, a backslash
  // and the file name, so a Null picture leaves the line ending in the backslash.
  SituationImageBase image_base("/img/SitImage");
  const struct {
    const char* label;
    int16_t situation;
    // The number of no-row lines the caller still owes; each one is written as kNoRowLine before
    // the title, so owed 1 puts one such line first.
    int16_t owed;
    Lines lines;
  } cases[] = {
      {"every row", 1, 0,
       Join({kHead,
             {kSituationTitle, "<font size=\"3\">The report is <b>due</b> & late</font>",
              "<br><br>", "<IMG SRC=\"/img/SitImage\\s1.gif\">", "<br><br><br>"},
             kBackAndEnd})},
      {"the other side owed", 1, 1,
       Join(
           {kHead,
            {kNoRowLine, kSituationTitle, "<font size=\"3\">The report is <b>due</b> & late</font>",
             "<br><br>", "<IMG SRC=\"/img/SitImage\\s1.gif\">", "<br><br><br>"},
            kBackAndEnd})},
      {"Null description and picture", 2, 0,
       Join({kHead,
             {kSituationTitle, "<font size=\"3\"></font>", "<br><br>",
              "<IMG SRC=\"/img/SitImage\\\">", "<br><br><br>"},
             kBackAndEnd})},
      // Owed by the context lookup, then the page's own lookup and the picture's.
      {"no situation row", 9, 1,
       Join({kHead,
             {kNoRowLine, kNoRowLine, kSituationTitle, "<font size=\"3\"></font>", "<br><br>",
              kNoRowLine, "<IMG SRC=\"/img/SitImage\\\">", "<br><br><br>"},
             kBackAndEnd})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh capture per case, so each page's lines are compared on their own and no case sees
    // another's output.
    CapturedPage page;
    ShowSituationPage(c.situation, c.owed);
    EXPECT_EQ(page.lines(), c.lines);
  }
}

// The intention page has no picture, so a missing row adds only the page's own no-row line after
// the owed ones: owed 2 with no row gives three in a row before the title.
TEST(ShowIntentionPage, WritesTheDescriptionAfterTheOwedLines) {
  FixtureDatabase database(kSituationsAndIntentions);
  const struct {
    const char* label;
    int16_t intention;
    int16_t owed;
    Lines lines;
  } cases[] = {
      {"every row", 1, 0,
       Join({kHead,
             {kIntentionTitle, "<font size=\"3\">Write the <i>report</i></font>", "<br><br><br>"},
             kBackAndEnd})},
      {"Null description", 2, 0,
       Join({kHead, {kIntentionTitle, "<font size=\"3\"></font>", "<br><br><br>"}, kBackAndEnd})},
      {"no intention row", 9, 2,
       Join({kHead,
             {kNoRowLine, kNoRowLine, kNoRowLine, kIntentionTitle, "<font size=\"3\"></font>",
              "<br><br><br>"},
             kBackAndEnd})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CapturedPage page;
    ShowIntentionPage(c.intention, c.owed);
    EXPECT_EQ(page.lines(), c.lines);
  }
}

TEST(BrowseGuideLine, WritesTheGuidelineOrRaisesANotice) {
  FixtureDatabase database(kSituationsAndIntentions);
  // The guideline page writes a single blank line after the head, and it closes with only the body
  // end, not the back button and end lines of the other two pages.
  const Lines head_and_blank = Join({kHead, {" "}});
  const struct {
    const char* label;
    int16_t context;
    Lines lines;
    // The text expected on standard error, which is empty whenever the context has a row, even one
    // with a Null guideline.
    std::string notice;
  } cases[] = {
      {"guideline", 57, Join({head_and_blank, {"Start with the <b>outline</b>", "</body>"}}), ""},
      {"Null guideline", 58, Join({head_and_blank, {"</body>"}}), ""},
      {"no row", 59, Join({head_and_blank, {"</body>"}}),
       "BrowseGuideLine :Aucun Guidelinen'existe pour ce contexte\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CapturedPage page;
    ::testing::internal::CaptureStderr();
    BrowseGuideLine(c.context);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.notice);
    EXPECT_EQ(page.lines(), c.lines);
  }
}

}  // namespace
}  // namespace quillow
