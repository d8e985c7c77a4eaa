// Golden pages of aboutStep and of the pages no program of the set binds,
// served by test programs: the real programs run with a CGI profile, a small
// guidance database and, except for aboutStep, a site configuration; their
// responses are compared byte for byte with the lines the pages must write.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/harness/cgi_harness.h"
#include "tests/harness/expectations.h"
#include "tests/support/sqlite_writer.h"

#ifndef QUILLOW_TEST_CGI_DIR
#error "QUILLOW_TEST_CGI_DIR must name the folder of the test programs"
#endif

namespace quillow::testing {
namespace {

using Form = std::vector<std::pair<std::string, std::string>>;

// This line is expected wherever a page finds no row, on aboutStep, the description pages and the
// search page.
constexpr char kNoRow[] = "Il n'y a aucun contexte correspondant à votre critère";

// A test program of the pages no program of the set binds.
CgiResult RunTestProgram(const SiteFixture& site, const std::string& program, Form form = {},
                         const std::string& query = "") {
  // The default arguments let a case post no form and send no query string.
  CgiCall call;
  call.program = program;
  call.form = std::move(form);
  call.query = query;
  // This points the run at the folder of the test programs instead of the real program set.
  call.program_folder = QUILLOW_TEST_CGI_DIR;
  return RunProgram(site, call);
}

// --- aboutStep ---

constexpr char kExamples[] = R"sql(
INSERT INTO Contexte (CodeContexte, Nom) VALUES (5, 'No example'), (6, 'One example'),
  (7, 'Two examples'), (8, 'Null picture'), (12, 'Twelve'), (14, 'Fourteen');
INSERT INTO Exemple VALUES
  (1, 'A <i>first</i> example à midi', 'first.gif'),
  (2, NULL, 'second.gif'),
  (3, 'Good one', 'good.gif'),
  (4, 'No picture', NULL),
  (5, 'Twelve example', 'twelve.gif'),
  (6, 'Fourteen example', 'fourteen.gif');
INSERT INTO EnsembleExemples VALUES (1, 6), (1, 7), (2, 7), (3, 8), (4, 8), (5, 12), (6, 14);
)sql";

// Each example gives 6 lines. The picture path joins an absolute local URL with a backslash before
// the file name.
Lines FixedExampleLines(const std::string& description, const std::string& picture) {
  return {
      "<PRE>",
      "      Description Texetue        : <B>" + description + "</B>",
      "<br>",
      "</PRE>",
      "<IMG SRC=\"http://127.0.0.1:8080/VoraProjWeb/images/MyImage/ExeImage\\" + picture + "\">",
      "<br>"};
}

// The site has a database but no configuration file, so these cases show that aboutStep gets by
// without one.
TEST(AboutStepGolden, ShowsTheExamplesFromTheBuiltInDatabaseWithoutSiteConfiguration) {
  SiteFixture site;
  site.MakeDatabase(kExamples);
  // aboutStep never reads the site configuration: there is none here.
  ASSERT_FALSE(std::filesystem::exists(site.PosixPath("C:\\configWeb\\siteLedger.dat")));
  // The query string is the context code. Both 12.5 and 13.5 are expected to round to the even
  // neighbour, giving 12 and 14.
  const struct {
    const char* label;
    const char* query;
    Lines lines;
  } cases[] = {
      {"no example", "5", Join({kHead, {kNoRow, "</BODY></HTML>"}})},
      {"no context", "99", Join({kHead, {kNoRow, "</BODY></HTML>"}})},
      {"one example", "6",
       Join({kHead,
             FixedExampleLines("A <i>first</i> example à midi", "first.gif"),
             {"</BODY></HTML>"}})},
      {"a Null description", "7",
       Join({kHead,
             FixedExampleLines("A <i>first</i> example à midi", "first.gif"),
             FixedExampleLines("", "second.gif"),
             {"</BODY></HTML>"}})},
      {"12.5 rounds to 12", "12.5",
       Join({kHead, FixedExampleLines("Twelve example", "twelve.gif"), {"</BODY></HTML>"}})},
      {"13.5 rounds to 14", "13.5",
       Join({kHead, FixedExampleLines("Fourteen example", "fourteen.gif"), {"</BODY></HTML>"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CgiResult result = RunProgram(site, {.program = "aboutStep", .query = c.query});
    ExpectPage(result, c.lines);
  }
  // The no-row page is kHead (6) plus 2 lines, which makes 8. One example adds 6 lines, so that
  // page is 6 + 6 + 1 = 13.
  EXPECT_EQ(cases[0].lines.size(), 8u);
  EXPECT_EQ(cases[2].lines.size(), 13u);
}

// Each case gets a fresh site, so the case without a database does not see the one built for the
// others.
TEST(AboutStepGolden, FailuresEndInTheErrorResponse) {
  const struct {
    const char* label;
    bool database;
    const char* query;
    int32_t error;
  } cases[] = {
      // The examples before it are written over by the error response.
      {"a Null picture name", true, "8", kInvalidUseOfNull},
      {"a query that is no number", true, "abc", kTypeMismatch},
      {"a code beyond 16 bits", true, "40000", kOverflow},
      {"no database at the built-in path", false, "6", kDbCannotOpen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    SiteFixture site;
    // When database is false, the program finds no file at its built-in path and is expected to
    // fail with the cannot-open error.
    if (c.database) site.MakeDatabase(kExamples);
    ExpectErrorResponse(RunProgram(site, {.program = "aboutStep", .query = c.query}), c.error);
  }
}

// --- Situation, intention and guideline pages ---

constexpr char kDescriptions[] = R"sql(
INSERT INTO Situation (CodeSituation, DescriptionInformelle, GraphSituation)
  VALUES (1, 'The report is <b>due</b>', 's1.gif');
INSERT INTO Intention (CodeIntention, DescriptionInformelleI) VALUES (1, 'Write the report');
INSERT INTO Contexte (CodeContexte, Guidelines, CodeSituation, CodeIntention) VALUES
  (1, 'Start with the outline', 1, 1),
  (-5, NULL, 1, 1),
  (2, NULL, 9, 1),
  (3, NULL, 1, 9);
)sql";

Lines SituationPage(const Lines& owed, bool found) {
  // A missing situation puts the no-row line in twice, once before the description and once before
  // the image, and leaves both the text and the picture name empty.
  const Lines own = found ? Lines{} : Lines{kNoRow};
  // owed holds the no-row line that is expected when the other lookup of the context fails, for
  // example a missing intention on the situation page. It comes first, right after the header.
  return Join(
      {kHead,
       owed,
       own,
       {"<p align=\"center\"><font color=\"#0000FF\" size=\"4\"><u>You are faced whith "
        "the following situation :</u></font></p>",
        found ? "<font size=\"3\">The report is <b>due</b></font>" : "<font size=\"3\"></font>",
        "<br><br>"},
       own,
       {found ? "<IMG SRC=\"/images/SitImage\\s1.gif\">" : "<IMG SRC=\"/images/SitImage\\\">",
        "<br><br><br>"},
       kBackAndEnd});
}

Lines IntentionPage(const Lines& owed, bool found) {
  // The intention page has one no-row slot where the situation page has two, and it has no image.
  return Join({kHead,
               owed,
               found ? Lines{} : Lines{kNoRow},
               {"<p align=\"center\"><font color=\"#0000FF\" size=\"4\"><u>The Intention you plan "
                "to perform is:</u></font></p>",
                found ? "<font size=\"3\">Write the report</font>" : "<font size=\"3\"></font>",
                "<br><br><br>"},
               kBackAndEnd});
}

// Context -5 shows that a negative code is accepted. Context 99 has no row, so both lookups print
// the no-row line.
TEST(DescriptionPagesGolden, ShowTheSituationAndIntentionOfTheQueryStringContext) {
  SiteFixture site;
  site.UseStandardSiteConfig();
  site.MakeDatabase(kDescriptions);
  const struct {
    const char* label;
    const char* program;
    const char* query;
    Lines lines;
  } cases[] = {
      {"situation page", "stateInfo", "1", SituationPage({}, true)},
      {"negative code", "stateInfo", "-5", SituationPage({}, true)},
      {"situation page, intention missing", "stateInfo", "3", SituationPage({kNoRow}, true)},
      {"situation page, situation missing", "stateInfo", "2", SituationPage({kNoRow}, false)},
      // The empty record's situation code 0 has no row either.
      {"situation page, no context", "stateInfo", "99", SituationPage({kNoRow}, false)},
      {"intention page", "goalInfo", "1", IntentionPage({}, true)},
      {"intention page, situation missing", "goalInfo", "2", IntentionPage({kNoRow}, true)},
      {"intention page, intention missing", "goalInfo", "3", IntentionPage({kNoRow}, false)},
      {"intention page, no context", "goalInfo", "99", IntentionPage({kNoRow}, false)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectPage(RunTestProgram(site, c.program, {}, c.query), c.lines);
  }
  // 6 header lines + 3 + 2 + kBackAndEnd makes 20, and 6 + 3 + kBackAndEnd makes 18, so
  // kBackAndEnd is 9 lines.
  EXPECT_EQ(SituationPage({}, true).size(), 20u);
  EXPECT_EQ(IntentionPage({}, true).size(), 18u);
  // A query string that is not a number gives the type-mismatch error instead of a page.
  ExpectErrorResponse(RunTestProgram(site, "stateInfo", {}, "abc"), kTypeMismatch);
}

TEST(DescriptionPagesGolden, GuidelinePageWithAndWithoutAGuideline) {
  SiteFixture site;
  site.UseStandardSiteConfig();
  site.MakeDatabase(kDescriptions);
  // Both guideline pages start with the header and a line holding one space.
  const Lines head_and_blank = Join({kHead, {" "}});
  const struct {
    const char* label;
    const char* query;
    Lines lines;
    std::string notice;
  } cases[] = {
      {"guideline", "1", Join({head_and_blank, {"Start with the outline", "</body>"}}), ""},
      {"no row", "4", Join({head_and_blank, {"</body>"}}),
       "BrowseGuideLine :Aucun Guidelinen'existe pour ce contexte\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CgiResult result = RunTestProgram(site, "guideLine", {}, c.query);
    ExpectPage(result, c.lines);
    EXPECT_EQ(result.standard_error, c.notice);
  }
}

// --- Demo and test pages ---

TEST(DemoPagesGolden, ReplyFormAndItsThankYouPage) {
  SiteFixture site;
  // Only the status, the line count, two chosen lines and the notice are checked here, not the
  // whole 38-line form.
  const CgiResult form = RunTestProgram(site, "replyPage");
  EXPECT_EQ(form.exit_status, 0);
  ASSERT_EQ(form.lines.size(), 38u);
  EXPECT_EQ(form.lines[6],
            "<FORM METHOD=\"POST\" ACTION=\"http://127.0.0.1:8080/cgi-win/replyForm.exe\">");
  EXPECT_EQ(form.lines[31],
            "<INPUT TYPE=\"checkbox\" NAME=\"Action\" VALUE=\"Vous téléphonons\" >");
  EXPECT_EQ(form.standard_error, "Je demare le SendRe\n");

  // The posted Name holds markup, and the expected thank-you line shows it as entities. The two
  // Action values are expected to be joined with " et ".
  const CgiResult thanks = RunTestProgram(site, "replyForm",
                                          {{"EMailAddress", "ana@example.org"},
                                           {"Name", "<script>alert(1)</script>"},
                                           {"HF", "Femme"},
                                           {"Ville", "Fosses"},
                                           {"Action", "Vous rajoutons à notrel iste"},
                                           {"Action_1", "Vous téléphonons"}});
  ExpectPage(thanks,
             {"Content-type: text/html", "", "<HTML><HEAD><TITLE>", "Thanks a lot",
              "</TITLE></HEAD>", "<BODY>", "Merci d'avoir rentrer les renseignements", "<br>",
              "Nous notons que votre email est : ana@example.org", "<br>",
              "Nous notons que votre Nom  est : &lt;script&gt;alert(1)&lt;/script&gt;", "<br>",
              "Nous notons que vous êtes un : Femme", "<br>",
              "Nous  Vous rajoutons à notrel iste et Vous téléphonons", "<br>", "</BODY></HTML>"});
  EXPECT_EQ(thanks.standard_error, "Je demare le SendResponse\n");
}

TEST(DemoPagesGolden, AcknowledgementOfAWordOrAnEmptyResponse) {
  SiteFixture site;
  ExpectPage(RunTestProgram(site, "ackChoice", {{"ContextName", "Plan"}, {"HidVar", "browse"}}),
             {"Content-type: text/html", "", "<HTML><HEAD><TITLE>", "Merci beaucoup",
              "</TITLE></HEAD>", "<BODY>", "Merci d'avoir rentrer les renseignements", "<br>",
              "Nous notons que vous BROWSER le contexte: Plan", "</BODY></HTML>"});
  // A HidVar other than "browse" still exits with 0 and creates the output file, but writes
  // nothing to it.
  const CgiResult unknown =
      RunTestProgram(site, "ackChoice", {{"ContextName", "Plan"}, {"HidVar", "Execute"}});
  EXPECT_EQ(unknown.exit_status, 0);
  EXPECT_TRUE(unknown.output_exists);
  EXPECT_EQ(unknown.raw, "");
}

// Builds the test database the search page reads.
void MakeTestDatabase(const SiteFixture& site, const std::string& sql) {
  // The Windows path is mapped into the site folder. Its directories are created before
  // SqliteWriter opens the file.
  const std::string path = site.PosixPath("C:\\VoraProj\\AccessBase\\essai.mdb");
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  SqliteWriter database(path);
  database.Execute(sql, "test database");
  // The database is closed before any program reads it.
  database.Close();
}

TEST(DemoPagesGolden, SearchTheTestDatabaseByName) {
  SiteFixture site;
  MakeTestDatabase(site, R"sql(
    CREATE TABLE Contextes (Nom TEXT, Type TEXT, Objectif TEXT, Motivation TEXT);
    INSERT INTO Contextes VALUES
      ('L''analyse', 'Plan', 'Comprendre <b>tout</b>', 'Le client'),
      ('L''analyse', 'Choice', NULL, NULL),
      ('Autre', 'Executable', 'x', 'y');
  )sql");
  // Each record gives 11 lines. A Null Objectif or Motivation is expected to print as an empty
  // value.
  auto row = [](const std::string& nom, const std::string& type, const std::string& objectif,
                const std::string& motivation) -> Lines {
    return {"<PRE>",    "      Name        : <B>" + nom + "</B>",
            "<br>",     "      Type        : <B>" + type + "</B>",
            "<br>",     "      Objective   : <B>" + objectif + "</B>",
            "<br>",     "      Motivation  : <B>" + motivation + "</B>",
            "<br><br>", "</PRE>",
            "<br>"};
  };
  // Both rows named "L'analyse" are listed. The echoed search text shows an apostrophe as &#39;
  // and markup as entities, and the widening text finds no row.
  const struct {
    const char* label;
    std::string name;
    Lines lines;
  } cases[] = {
      {"a name with an apostrophe", "L'analyse",
       Join({kHead,
             {"You Searched for : L&#39;analyse<br>", "Votre recherche a aboutie"},
             row("L'analyse", "Plan", "Comprendre <b>tout</b>", "Le client"),
             row("L'analyse", "Choice", "", ""),
             {"</BODY></HTML>"}})},
      {"a name that would widen the query", "x' OR '1'='1",
       Join({kHead,
             {"You Searched for : x&#39; OR &#39;1&#39;=&#39;1<br>", kNoRow, "</BODY></HTML>"}})},
      {"posted markup comes back as text", "<script>alert(1)</script>",
       Join({kHead,
             {"You Searched for : &lt;script&gt;alert(1)&lt;/script&gt;<br>", kNoRow,
              "</BODY></HTML>"}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CgiResult result =
        RunTestProgram(site, "searchName", {{"ContextName", c.name}, {"HidVar", "browse"}});
    ExpectPage(result, c.lines);
    // Every search is expected to write the HidVar value "browse" and a newline to standard error.
    EXPECT_EQ(result.standard_error, "browse\n");
  }
}

TEST(DemoPagesGolden, SearchWithoutTheTestDatabaseEndsInTheErrorResponse) {
  SiteFixture site;
  // The search database lives at its own path, so a fresh site without it is expected to give the
  // cannot-open error.
  ExpectErrorResponse(
      RunTestProgram(site, "searchName", {{"ContextName", "Autre"}, {"HidVar", "browse"}}),
      kDbCannotOpen);
}

TEST(DemoPagesGolden, TestListingOfContext57) {
  SiteFixture site;
  site.UseStandardSiteConfig();
  // Context 57 has two associations and context 70 has one. The expected page shows a single
  // record: 57, Child and 60.
  site.MakeDatabase(R"sql(
    INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie) VALUES
      (57, 60, 'Child'), (57, 61, 'Child'), (70, 61, 'Start');
  )sql");
  ExpectPage(RunTestProgram(site, "nonStartList"),
             Join({kHead,
                   {"Votre recherche a aboutie", "<PRE>", "      Name        : <B>57</B>", "<br>",
                    "      Type        : <B>Child</B>", "<br>", "      Objective   : <B>60</B>",
                    "<br>", "<br><br>", "</PRE>", "<br>", "</BODY></HTML>"}}));
}

}  // namespace
}  // namespace quillow::testing
