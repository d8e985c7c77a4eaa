/*
 * Tests the method-column lists against a fixture Contexte table. Each case runs one list over a
 * choice of codes, captures the page, and compares its bytes with lines built by AllLines or
 * AnyLines. Those two helpers mirror what WriteAllMatches and WriteAnyMatches write. The cases pin
 * down several rules: the method loop is innermost, contexts of unchosen methods never match, and
 * an empty list gives the no-match lines. They also check that intention matches which are also
 * situation matches are dropped. SiteConfig.ActionBase is set for the form's action and cleared
 * afterwards.
 */
#include "guidance/pages/matching_by_method_column.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "guidance/lists.h"
#include "guidance/site_config.h"
#include "guidance/testing/fixture_database.h"
#include "platform/codepage.h"

namespace quillow {
namespace {

using testing::CapturedPage;
using testing::FixtureDatabase;
using testing::PageBytes;

using Match = std::pair<int, std::string>;  // context code and name

// Builds the radio line exactly as EmitRadio concatenates it, with the code in decimal.
std::string Radio(int code) {
  return "<INPUT TYPE=\"radio\" NAME=\"EntryStep\" VALUE=\"" + std::to_string(code) + "\">";
}

// There is no blank before TARGET or ACTION, matching EmitEntryForm's concatenation when
// ActionBase is "/cgi-win".
const std::string kEntryForm =
    "<FORM METHOD=\"POST\"TARGET=\"contexte\"ACTION=\"/cgi-win/entryStep.exe\">";
const std::vector<std::string> kButtons = {
    "<INPUT TYPE=\"submit\" Value=\"Submit your selection\">",
    "<INPUT TYPE=\"reset\" Value=\"Cancel your selection\">", "</form>"};
const std::vector<std::string> kNoMatch = {
    "<blink><h2>No Context is matched.</h2></blink>",
    "<br><blink><h2>Please clic the Previous Button and then make another choice</h2></blink>"};

// The lines of the AND list offering these matches.
std::vector<std::string> AllLines(const std::vector<Match>& matches) {
  // The two leading breaks come before both outcomes, as in WriteAllMatches.
  std::vector<std::string> lines = {"<br>", "<br>"};
  if (matches.empty()) {
    lines.insert(lines.end(), kNoMatch.begin(), kNoMatch.end());
    return lines;
  }
  lines.push_back("<font  color=#0000FF size=5>Please choose one of the following context(s):");
  lines.push_back("<font color=#000000 size=3>");
  lines.push_back(kEntryForm);
  for (const auto& [code, name] : matches) {
    lines.insert(lines.end(), {Radio(code), name, "<br><br>"});
  }
  lines.insert(lines.end(), kButtons.begin(), kButtons.end());
  return lines;
}

// The lines of the OR list offering these situation and intention matches.
std::vector<std::string> AnyLines(const std::vector<Match>& situations,
                                  const std::vector<Match>& intentions) {
  // The OR list writes no leading breaks, so an empty result yields only the two no-match lines.
  if (situations.empty() && intentions.empty()) return kNoMatch;
  std::vector<std::string> lines = {
      "<font  color=#0000FF size=5>Please choose one of the following context(s) :",
      "<font color=#000000 size=3>", kEntryForm};
  for (const auto& [code, name] : situations) {
    lines.insert(lines.end(), {Radio(code), name + "<br><br>"});
  }
  for (const auto& [code, name] : intentions) {
    // Intention entries carry the extra break that WriteAnyMatches writes after each one.
    lines.insert(lines.end(), {Radio(code), name + "<br><br>", "<br>"});
  }
  lines.insert(lines.end(), {"<br>", "<br>"});
  lines.insert(lines.end(), kButtons.begin(), kButtons.end());
  return lines;
}

// Contexts named "s<situation> i<intention> m<method>". Method 4 is never
// chosen; its context 16 has the chosen situation 1 and intention 1.
constexpr char kContexts[] = R"sql(
  INSERT INTO Contexte (CodeContexte, Nom, CodeSituation, CodeIntention, CodeMethode) VALUES
    (11, 's1 i1 m7', 1, 1, 7),
    (12, 's1 i1 m9', 1, 1, 9),
    (13, 's1 i2 m9', 1, 2, 9),
    (14, 's2 i1 m7', 2, 1, 7),
    (15, 's2 i2 m7', 2, 2, 7),
    (16, 's1 i1 m4', 1, 1, 4),
    (17, 's2 i2 m9', 2, 2, 9),
    (18, 's3 i2 m9', 3, 2, 9),
    (19, 's3 i3 m-2', 3, 3, -2);
)sql";

struct Choice {
  std::vector<int16_t> situations, intentions, methods;
};

// Fills slots from 1, as the lists read them, and leaves slot 0 at its default. Example: {9, 7}
// puts 9 in slot 1 and 7 in slot 2.
template <class List>
List Slots(const std::vector<int16_t>& codes) {
  List list;
  for (std::size_t i = 0; i < codes.size(); ++i) list[static_cast<int>(i) + 1] = codes[i];
  return list;
}

// The counts are the vector sizes, so an empty vector gives a zero count and its loop never runs.
void RunList(bool all, const Choice& choice) {
  const auto situations = Slots<ChosenCodeList>(choice.situations);
  const auto intentions = Slots<ChosenCodeList>(choice.intentions);
  const auto methods = Slots<MethodCodeList>(choice.methods);
  const auto cS = static_cast<int16_t>(choice.situations.size());
  const auto cI = static_cast<int16_t>(choice.intentions.size());
  const auto m = static_cast<int16_t>(choice.methods.size());
  if (all) {
    ListContextsMatchingAllByMethodColumn(situations, intentions, methods, cS, cI, m);
  } else {
    ListContextsMatchingAnyByMethodColumn(situations, intentions, methods, cS, cI, m);
  }
}

// Worked AND case: s1 i1 finds 12 under method 9 and 11 under method 7, s1 i2 finds 13 under 9, s2
// i1 finds 14 under 7, and s2 i2 finds 17, then 15. Context 16 has s1 i1, but its method 4 is not
// chosen.
TEST(OlderMatchingListsTest, ListMethodInnermostAndOnlyChosenMethods) {
  FixtureDatabase database(kContexts);
  // Set so the form line equals kEntryForm; it is cleared at the end so later tests see an empty
  // base.
  SiteConfig.ActionBase = "/cgi-win";
  struct Case {
    const char* label;
    bool all;
    Choice choice;
    std::vector<std::string> lines;
  } cases[] = {
      {"AND: each pair for the first method, then the second",
       true,
       {{1, 2}, {1, 2}, {9, 7}},
       AllLines({{12, "s1 i1 m9"},
                 {11, "s1 i1 m7"},
                 {13, "s1 i2 m9"},
                 {14, "s2 i1 m7"},
                 {17, "s2 i2 m9"},
                 {15, "s2 i2 m7"}})},
      {"AND: a negative code", true, {{3}, {3}, {-2}}, AllLines({{19, "s3 i3 m-2"}})},
      {"AND: no method", true, {{1}, {1}, {}}, AllLines({})},
      {"AND: no intention", true, {{1}, {}, {9}}, AllLines({})},
      {"AND: only an unchosen method's context matches", true, {{1}, {1}, {5}}, AllLines({})},
      {"OR: every match of the first situation before the second; intention matches that are "
       "situation matches dropped",
       false,
       {{1, 2}, {2}, {9, 7}},
       AnyLines({{12, "s1 i1 m9"},
                 {13, "s1 i2 m9"},
                 {11, "s1 i1 m7"},
                 {17, "s2 i2 m9"},
                 {14, "s2 i1 m7"},
                 {15, "s2 i2 m7"}},
                {{18, "s3 i2 m9"}})},
      {"OR: intentions only, method innermost",
       false,
       {{}, {1, 2}, {7, 9}},
       AnyLines({}, {{11, "s1 i1 m7"},
                     {14, "s2 i1 m7"},
                     {12, "s1 i1 m9"},
                     {15, "s2 i2 m7"},
                     {13, "s1 i2 m9"},
                     {17, "s2 i2 m9"},
                     {18, "s3 i2 m9"}})},
      {"OR: no method", false, {{1}, {1}, {}}, AnyLines({}, {})},
      {"OR: only an unchosen method's context matches", false, {{1}, {1}, {5}}, AnyLines({}, {})},
  };
  // Worked OR case: intention 2 finds 13, 17 and 18 under method 9 and 15 under method 7. All but
  // 18 are situation matches and are dropped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The capture is made inside the loop, one per case, so each comparison sees only that case's
    // page.
    CapturedPage page;
    RunList(c.all, c.choice);
    EXPECT_EQ(page.raw(), PageBytes(c.lines));
  }
  SiteConfig.ActionBase = "";
}

}  // namespace
}  // namespace quillow
