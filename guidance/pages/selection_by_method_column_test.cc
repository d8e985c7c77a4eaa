/*
 * Tests the method-column selection page and its context filter builder against a fixture
 * database. The page test fills the form for each case, runs the page routine into a captured page
 * and compares the raw bytes with the page head followed by the expected lines. It shows that each
 * chosen method writes its own options in the order of the form, so a name two methods share is
 * offered twice, and that 10000 is queried like any other code. A second test shows a 21st code
 * failing after only the head is written. The filter test runs the built SQL as a record set and
 * compares the sorted context codes it selects.
 */
#include "guidance/pages/selection_by_method_column.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gateway/request.h"
#include "guidance/queries/query.h"
#include "guidance/site_config.h"
#include "guidance/testing/fixture_database.h"
#include "platform/codepage.h"
#include "platform/dao/dao.h"
#include "platform/errors.h"

namespace quillow {
namespace {

using testing::CapturedPage;
using testing::FixtureDatabase;
using testing::Form;
using testing::Join;
using testing::kHead;
using testing::Methods;
using testing::PageBytes;
using testing::SetForm;

// Method 9: the situations Alpha and Beta, the intentions Plan and a Null
// name. Method 7: Alpha again and a Null description, Act and an empty name.
// Method 10000: Gamma and Act. Method 5: no context. Context 41 belongs to no
// chosen method.
constexpr char kMethods[] = R"sql(
  INSERT INTO Situation (CodeSituation, DescriptionFormelle) VALUES
    (1, 'Alpha'), (2, 'Beta'), (3, NULL), (4, 'Gamma'), (5, 'Hidden');
  INSERT INTO Intention (CodeIntention, NameIntention) VALUES
    (1, 'Plan'), (2, NULL), (3, ''), (4, 'Act'), (5, 'Hidden');
  INSERT INTO Contexte (CodeContexte, Nom, CodeSituation, CodeIntention, CodeMethode) VALUES
    (11, 'a', 1, 1, 9), (12, 'b', 2, 2, 9),
    (21, 'c', 1, 4, 7), (22, 'd', 3, 3, 7),
    (31, 'e', 4, 4, 10000),
    (41, 'f', 5, 5, 8);
)sql";

// For methods 9, 5, 7 and 10000 in that order the situation lines are Alpha and Beta, then 5's
// no-row line, then 7's Null description as a bare "<option>" and Alpha again, then Gamma. The
// intention lines are Plan (9's Null name gives no line), 5's no-row line, 7's Act (its empty name
// gives no line) and 10000's Act.
TEST(BrowseSituationsIntentionsByMethodColumnTest, WritesEachMethodsOptionsInTurn) {
  FixtureDatabase database(kMethods);
  // The page builds the form's ACTION from ActionBase as it stands, giving
  // "/cgi-win/matchPick.exe" here.
  SiteConfig.ActionBase = "/cgi-win";
  struct Case {
    const char* label;
    Form form;
    std::vector<std::string> lines;
  } cases[] = {
      {"no method chosen", {}, Join({kHead, {"vous n'avez choisi aucune méthode"}})},
      {"four methods, one without contexts, the static code among them",
       Methods({"9", "5", "7", "10000"}),
       Join({kHead,
             {
                 "<FORM METHOD=\"POST\"TARGET=\"contexte\"ACTION=\"/cgi-win/matchPick.exe\">",
                 "<H3>Select your Situation(s)</H3>",
                 "<br>",
                 "<select name=\"sitList\" MULTIPLE>",
                 "<option>Alpha",
                 "<option>Beta",
                 "Il n'y a aucune situation pour cette methode",
                 "<option>",
                 "<option>Alpha",
                 "<option>Gamma",
                 "</select>",
                 "<br>",
                 "<br><br>",
                 "<INPUT TYPE= \"radio\" NAME=\"OR_AND\" VALUE=\"Or\" CHECKED>",
                 "OR",
                 "<INPUT TYPE= \"radio\" NAME=\"OR_AND\" VALUE=\"And\">",
                 "AND<br>",
                 "<h3>Select your Intention(s)</h3>",
                 "<br>",
                 "<select name=\"goalPick\" MULTIPLE>",
                 "<option>Plan",
                 "Il n'y a aucune intention pour cette méthode",
                 "<option>Act",
                 "<option>Act",
                 "</select>",
                 "<br><br>",
                 "<INPUT TYPE=\"hidden\" Name=\"ChaineMeth\" Value = \";9;5;7;10000;\">",
                 "<INPUT TYPE=\"submit\" Value=\"Submit your selection\">",
                 "<INPUT TYPE=\"reset\" Value=\"Cancel your selection\">",
                 "</form>",
                 "</BODY></HTML>",
             }})},
  };
  // Each case gets its own form and captured page. The bytes written are compared with PageBytes
  // of the lines, so the bytes must match and not only the split into lines.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetForm(c.form);
    CapturedPage page;
    BrowseSituationsIntentionsByMethodColumn();
    EXPECT_EQ(page.raw(), PageBytes(c.lines));
  }
  // The form and ActionBase are shared settings, so both are cleared for the tests that follow.
  SetForm({});
  SiteConfig.ActionBase = "";
}

// ReadMethodChoices returns 21 for 21 values, and JoinMethodCodes then reads slot 21, which fails
// before WriteSelectionForm writes anything.
TEST(BrowseSituationsIntentionsByMethodColumnTest, TwentyOneCodesFailBeforeTheForm) {
  FixtureDatabase database(kMethods);
  std::vector<std::string> values;
  for (int k = 1; k <= 21; ++k) values.push_back(std::to_string(k));
  SetForm(Methods(values));
  CapturedPage page;
  // The page routine traps nothing, so the subscript error must reach the caller.
  try {
    BrowseSituationsIntentionsByMethodColumn();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number(), kSubscriptOutOfRange);
  }
  // Only the head reached the page, because the form line is written after the join.
  EXPECT_EQ(page.lines(), kHead);
  SetForm({});
}

// The filter is run as a record set to show the rows it selects.
TEST(BuildContextFilterTest, SelectsTheContextsOfTheSituationOrVerb) {
  // Intention 1's verb equals situation 1's description, so one description can match through both
  // halves. Situation 2 and intention 3's verb each hold an apostrophe.
  FixtureDatabase database(R"sql(
    INSERT INTO Situation (CodeSituation, DescriptionFormelle) VALUES
      (1, 'Produit défini'), (2, 'L''état initial'), (3, 'Autre');
    INSERT INTO Intention (CodeIntention, NameIntention, Verbe) VALUES
      (1, 'Construire', 'Produit défini'), (2, 'Décrire', 'Décrire'), (3, 'Lier', 'L''état initial');
    INSERT INTO Contexte (CodeContexte, Nom, CodeSituation, CodeIntention) VALUES
      (10, 'by situation', 1, 2), (11, 'by verb', 3, 1), (12, 'by both', 1, 1),
      (13, 'neither', 3, 2), (14, 'apostrophe situation', 2, 2), (15, 'apostrophe verb', 3, 3);
  )sql");
  // "Produit défini" matches contexts 10 and 12 by situation and 11 and 12 by verb, and the
  // distinct select gives 12 once. The condition-shaped text is compared as one literal and
  // matches no row.
  struct Case {
    const char* label;
    std::string description;
    std::vector<int64_t> codes;
  } cases[] = {
      {"situation or verb, each context once", "Produit défini", {10, 11, 12}},
      {"an apostrophe is matched as itself", "L'état initial", {14, 15}},
      {"a description that looks like a condition", "x' Or 'a'='a", {}},
      {"no such description", "Inconnu", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The first argument is not read, so an empty Variant serves.
    const std::string sql = BuildContextFilter(Variant(), c.description);
    dao::Database handle = OpenGuidanceDatabase();
    std::unique_ptr<dao::Recordset> rows = OpenDynaset(handle, sql);
    std::vector<int64_t> codes;
    while (!rows->Eof()) {
      codes.push_back(rows->Fields("CodeContexte").Value.Integer());
      rows->MoveNext();
    }
    // The filter asks for no row order, so the codes are sorted before they are compared.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, c.codes);
  }
}

}  // namespace
}  // namespace quillow
