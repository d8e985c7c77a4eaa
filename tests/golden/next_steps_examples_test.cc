// Golden pages of the next steps and of the examples page: the real programs
// run with a site configuration and a small guidance database, and their
// responses are compared byte for byte with the lines the pages must write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/harness/cgi_harness.h"
#include "tests/harness/expectations.h"

namespace quillow::testing {
namespace {

// --- Next steps ---

// The word "Next" posted from a context page to its button program.
CgiResult RunNext(const SiteFixture& site, const std::string& program, const std::string& context) {
  // This posts HidVar=Next together with the context code in HidCxt, the same fields the context
  // page's form submits.
  CgiCall call;
  call.program = program;
  call.form = {{"HidVar", "Next"}, {"HidCxt", context}};
  return RunProgram(site, call);
}

// A small process model: a top-level flow, a plan with its components, a
// choice with its alternatives (one of them two choices deep), a father whose
// Type only looks like a choice, a context without successor, a cycle of
// choice fathers, and a next step without a row.
constexpr char kProcessModel[] = R"sql(
INSERT INTO Situation (CodeSituation, DescriptionFormelle) VALUES (1, 'the report is due');
INSERT INTO Intention (CodeIntention, NameIntention, Verbe) VALUES (1, 'Write', 'write the report');
INSERT INTO Argument (CodeArgument, Argument) VALUES
  (1, 'when the draft is ready'), (2, 'when all is done'), (3, 'for a short text');
INSERT INTO Contexte (CodeContexte, Nom, Type, Objectif, Motivation, Guidelines, Category,
                      CodeSituation, CodeIntention) VALUES
  (10, 'Start the project', 'Executable', NULL, NULL, NULL, NULL, 1, 1),
  (11, 'Write the report', 'Executable', 'A finished report', 'The reader needs it',
   'Write it <b>now</b>', 'Flow', 1, 1),
  (12, 'Review', 'Executable', NULL, NULL, NULL, NULL, 1, 1),
  (13, 'Check the figures', 'Executable', NULL, NULL, NULL, 'Step', 1, 1),
  (20, 'Draft', 'Executable', NULL, NULL, NULL, NULL, 1, 1),
  (21, 'Polish', 'Executable', NULL, NULL, NULL, 'Step', 1, 1),
  (22, 'Print à la maison', 'Executable', NULL, NULL, NULL, NULL, 1, 1),
  (23, 'Sign', 'Executable', NULL, NULL, NULL, NULL, 1, 1),
  (24, 'Collect', 'Executable', NULL, NULL, NULL, NULL, 1, 1),
  (30, 'Build the plan', 'Plan', NULL, NULL, NULL, NULL, 1, 1),
  (40, 'Choose a format', 'Choice', NULL, NULL, NULL, NULL, 1, 1),
  (41, 'Short format', 'Executable', NULL, NULL, NULL, NULL, 1, 1),
  (44, 'Gather', 'Executable', NULL, NULL, NULL, NULL, 1, 1),
  (45, 'Pick', 'choice', NULL, NULL, NULL, NULL, 1, 1),
  (47, 'Long format', 'Choice', NULL, NULL, NULL, NULL, 1, 1),
  (48, 'Long with annex', 'Executable', NULL, NULL, NULL, NULL, 1, 1),
  (50, 'Loop A', 'Choice', NULL, NULL, NULL, NULL, 1, 1),
  (51, 'Loop B', 'Choice', NULL, NULL, NULL, NULL, 1, 1),
  (60, 'Lonely', 'Executable', NULL, NULL, NULL, NULL, 1, 1),
  (70, 'Orphan next', 'Executable', NULL, NULL, NULL, NULL, 1, 1);
INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie, PereContexte, CodeArgument) VALUES
  (10, 11, 'Flow', 126, NULL),
  (12, 126, 'Father', NULL, NULL),
  (12, 13, 'Flow', 126, NULL),
  (30, 20, 'Child', NULL, NULL), (30, 23, 'Child', NULL, NULL),
  (30, 24, 'Child', NULL, NULL), (30, 40, 'Child', NULL, NULL),
  (20, 30, 'Father', NULL, NULL),
  (20, 21, 'Next', 30, NULL),
  (20, 22, 'Next', 99, NULL),
  (23, 30, 'Father', NULL, NULL),
  (23, 30, 'Next', 30, NULL),
  (24, 30, 'Father', NULL, NULL),
  (24, 21, 'Next', 30, 1), (24, 22, 'Next', 30, NULL), (24, 30, 'Next', 30, 2),
  (40, 30, 'Father', NULL, NULL),
  (40, 41, 'Child', NULL, 3), (40, 47, 'Child', NULL, NULL),
  (40, 21, 'Next', 30, 1), (40, 22, 'Next', 30, 2),
  (41, 40, 'Father', NULL, NULL),
  (47, 40, 'Father', NULL, NULL), (47, 48, 'Child', NULL, NULL),
  (48, 47, 'Father', NULL, NULL),
  (44, 45, 'Father', NULL, NULL),
  (44, 21, 'Next', 45, NULL),
  (50, 51, 'Father', NULL, NULL),
  (51, 50, 'Father', NULL, NULL),
  (70, 30, 'Father', NULL, NULL),
  (70, 71, 'Next', 30, NULL);
)sql";

std::string Sentence(const std::string& component, const std::string& plan) {
  // The component and plan names go in as they are. The plan is empty in the cases where the
  // expected page names no plan.
  return "<font size=2 color=\"#000000\" >You have just executed the component  </font>"
         "<font size=4 color ==\"#0000FF\">" +
         component +
         "</font><font size=2 color=\"#000000\" > of the plan </font>"
         "<font size=4 color ==\"#0000FF\">" +
         plan +
         " .</font><br><font size=2 color=\"#000000\" >"
         "Now let's see the following next possible step(s) :</font>";
}

constexpr char kFollowStepForm[] =
    "<FORM METHOD=\"POST\"TARGET=\"contexte\"ACTION=\"/cgi-win/followStep.exe\">";

// The radio value is the code of the next context, which followStep receives as NextStep.
std::string Radio(int code) {
  return "<INPUT TYPE=\"radio\" NAME=\"NextStep\" VALUE=\"" + std::to_string(code) + "\">";
}

Lines FormEnd() {
  // These 6 lines close every next-step form. The capacity test removes them by this count.
  return {"<br>",
          "<br>",
          "<INPUT TYPE=\"submit\" Value=\"Submit your selection\">",
          "<INPUT TYPE=\"reset\" Value=\"Cancel your selection\">",
          "</form>",
          "</BODY></HTML>"};
}

Lines SingleStepPage(const std::string& component, const std::string& plan, int code,
                     const std::string& label) {
  // A single step gets a "<br><br>" before the form and no argument line, unlike the list layout.
  return Join({kHead,
               {Sentence(component, plan), "<br><br>", kFollowStepForm, Radio(code),
                "<font size=2>" + label + "</font>"},
               FormEnd()});
}

// argument is the text of the step's CodeArgument, or empty when the association has none.
struct Step {
  int code;
  std::string label;
  std::string argument;
};

Lines StepLines(const Step& step) {
  // Each listed step takes 5 lines: radio, label, break, the green argument and a break.
  return {Radio(step.code), "<font size=2>" + step.label + "</font>", "<br>",
          "<font color=\"#008000\" > " + step.argument + "</font>", "<br>"};
}

Lines ListPage(const std::string& component, const std::string& plan,
               const std::vector<Step>& steps) {
  // The list layout puts the form straight after the sentence, with no breaks in between.
  Lines page = Join({kHead, {Sentence(component, plan), kFollowStepForm}});
  for (const Step& step : steps) page = Join({page, StepLines(step)});
  return Join({page, FormEnd()});
}

// When no next step exists, the frame is sent back to the method list by this script.
Lines RedirectPage() {
  return Join({kHead,
               {"<Script language=\"VBScript\">", "<!--",
                "location.href = \"/cgi-win/wayPick.exe\"", "-->", "</script>", "</BODY></HTML>"}});
}

// The page of context 11, an executable context of Category "Flow".
Lines FlowContextPage() {
  // Context 11's row supplies the name, the objective, the motivation and the guideline with its
  // markup. Its situation and intention supply the two condition lines.
  return {"Content-type: text/html",
          "",
          "<HTML><HEAD><TITLE>",
          "Current Context",
          "</TITLE></HEAD>",
          "<BODY bgcolor=\"#FFFFFF\">",
          "<p> <b> Name </b>     : <font color=\"#80000FF\">Write the report</font></p>",
          "<p> <b> Type </b>     : <font color=\"80000FF\">Executable</font></p>",
          "<p> <b> Objective </b>: <font color=\"80000FF\">A finished report</font></p>",
          "<p><b>  Motivation</b>  : <font color=\"80000FF\">The reader needs it</font></p>",
          "<b>  Condition of Application </b>:",
          "<br>",
          "The INTENTION you have in mind is <font color=\"#80000FF\">write the report</font>",
          "<br>",
          "The SITUATION you are faced to is : <font color=\"#80000FF\">the report is due</font>",
          "<br><br>",
          "<b>You have to perform the following action : </b>",
          "<br>",
          "<font color=\"#FF0000\">Write it <b>now</b></font>",
          "<Br><Br>",
          "<A HREF=\"/cgi-win/sampleStep.exe?11\" TARGET=\"contexte\"><B>Examples</B>",
          "<FORM METHOD=\"POST\"Name=\"MyForm\"TARGET=\"contexte\"ACTION=\"/cgi-win/actStep.exe\">",
          "<INPUT TYPE=\"hidden\" NAME=\"HidVar\">",
          "<INPUT TYPE=\"hidden\" NAME=\"HidCxt\"Value=\"11\">",
          "<INPUT TYPE=\"button\" NAME=\"cmdDescGraph\"Value=\"Global View on Your Action \">",
          "</Form>",
          "<Script language=\"VBScript\">",
          "<!--",
          "Sub cmdNext_OnClick()",
          "document.MyForm.HidVar.Value =\"Next\" ",
          " document.MyForm.submit",
          "End Sub",
          "Sub cmdDescGraph_OnClick()",
          "document.MyForm.HidVar.Value =\"GlobalV\" ",
          " document.MyForm.submit",
          "End Sub",
          "-->",
          "</script>",
          "</BODY></HTML>"};
}

struct NextStepCase {
  const char* label;
  const char* program;
  const char* context;  // HidCxt
  // An empty page selects the error-response check, which uses error_text.
  Lines page;           // the expected response; empty for the error response
  std::string error_text;
  std::string notices;  // standard error, line by line
};

TEST(NextStepsGolden, AnswerTheWordNext) {
  // Context 24 has three Next rows: 21 with argument 1, 22 with none, and 30 with argument 2. Step
  // 30 is the plan itself and is labelled "End of the Plan".
  const std::vector<Step> plan_steps = {{21, "Polish", "when the draft is ready"},
                                        {22, "Print à la maison", ""},
                                        {30, "End of the Plan", "when all is done"}};
  // These are the Next rows of choice 40. Alternative 41 continues from them directly, and 48
  // reaches them through its father 47, which is itself a Choice under 40.
  const std::vector<Step> choice_steps = {{21, "Polish", "when the draft is ready"},
                                          {22, "Print à la maison", "when all is done"}};
  // Context 44's father 45 has Type "choice" in lowercase. It is expected to be treated as no
  // choice, so 44 shows its own single Next step.
  const NextStepCase cases[] = {
      {"flow successor of Category Flow shows its context page", "actStep", "10", FlowContextPage(),
       "", ""},
      {"father 126 is the top-level flow; other Category gives the single-step page", "actStep",
       "12", SingleStepPage("Review", "", 13, "Check the figures"), "", ""},
      {"single Next step within the father", "actStep", "20",
       SingleStepPage("Draft", "Build the plan", 21, "Polish"), "", ""},
      {"single step that is the plan itself", "actStep", "23",
       SingleStepPage("Sign", "Build the plan", 30, "End Of The Plan"), "", ""},
      {"several steps with arguments and the plan's end", "schemeStep", "24",
       ListPage("Collect", "Build the plan", plan_steps), "", ""},
      {"alternative continues from its choice", "forkStep", "41",
       ListPage("Choose a format", "Build the plan", choice_steps), "", ""},
      {"alternative two choices deep", "actStep", "48",
       ListPage("Choose a format", "Build the plan", choice_steps), "", ""},
      {"father Type in other letter case is no choice", "actStep", "44",
       SingleStepPage("Gather", "", 21, "Polish"), "", ""},
      {"next step without a row", "actStep", "70", SingleStepPage("Orphan next", "", 71, ""), "",
       "l'unique suivant n'a pas été trouvé<<<<<\n"},
      {"no next step sends the frame to the method list", "actStep", "60", RedirectPage(), "",
       "aucun enregistrement n'est trouvé\n"
       " BrowseNextStep: Aucun suivant n'a été trouvé pour60\n"},
      {"cycle of choice fathers ends in the error response",
       "actStep",
       "50",
       {},
       ErrorText(kNextStepDepthError,
                 "Next steps: the fathers of context 50 form a cycle through choices"),
       ""},
  };
  for (const NextStepCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case builds a new site and database, so the notices on standard error belong to that
    // case alone.
    SiteFixture site;
    site.UseStandardSiteConfig();
    site.MakeDatabase(kProcessModel);
    const CgiResult result = RunNext(site, c.program, c.context);
    if (c.page.empty()) {
      ExpectErrorResponse(result, c.error_text);
    } else {
      ExpectPage(result, c.page);
    }
    // Notices are checked even for the error case, where they are expected to be empty.
    EXPECT_EQ(result.standard_error, c.notices);
  }
}

TEST(NextStepsGolden, StepsPastTheListCapacityKeepOnlyTheirBreaks) {
  // 101 Next associations: the first 100 are offered in full, the 101st,
  // which the list cannot hold, leaves only its two "<br>" lines.
  std::string sql =
      "INSERT INTO Contexte (CodeContexte, Nom, Type) VALUES (80, 'Many', 'Executable'), "
      "(30, 'Build the plan', 'Plan');"
      "INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie) VALUES (80, 30, 'Father');";
  std::vector<Step> steps;
  // This gives 101 steps numbered 1001 to 1101, all Next of context 80 within plan 30. Only 1001
  // to 1100 go into the full list.
  for (int code = 1001; code <= 1101; ++code) {
    const std::string name = "Step " + std::to_string(code);
    sql += "INSERT INTO Contexte (CodeContexte, Nom, Type) VALUES (" + std::to_string(code) +
           ", '" + name + "', 'Executable');";
    sql +=
        "INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie, PereContexte) VALUES "
        "(80, " +
        std::to_string(code) + ", 'Next', 30);";
    if (code <= 1100) steps.push_back({code, name, ""});
  }
  // This is the list page built with 100 full steps.
  Lines expected = ListPage("Many", "", steps);
  const Lines end = FormEnd();
  // The 6 closing lines are removed so the two breaks left by step 1101 can be put in before them.
  expected.resize(expected.size() - end.size());
  expected = Join({expected, {"<br>", "<br>"}, end});

  SiteFixture site;
  site.UseStandardSiteConfig();
  site.MakeDatabase(sql);
  ExpectPage(RunNext(site, "actStep", "80"), expected);
}

// --- Examples ---

constexpr char kExamples[] = R"sql(
INSERT INTO Contexte (CodeContexte, Nom, Type) VALUES
  (5, 'Plan a trip', 'Plan'), (6, 'Without examples', 'Executable'),
  (12, 'Twelve', 'Executable'), (14, 'Fourteen', 'Executable');
INSERT INTO Exemple (CodeExemple, DescriptionTextuelle, GraphExemple) VALUES
  (1, 'A <i>first</i> example', 'first.gif'),
  (2, 'Café à midi, without a picture', NULL),
  (3, NULL, 'third.gif'),
  (4, 'Twelve example', 'twelve.gif'),
  (5, 'Fourteen example', 'fourteen.gif');
INSERT INTO EnsembleExemples (CodeExemple, CodeContexte) VALUES
  (1, 5), (2, 5), (3, 5), (1, 5), (4, 12), (5, 14), (4, 9);
)sql";

// A Null picture leaves an empty file name after the backslash. A Null description leaves the text
// empty.
Lines ExampleLines(const std::string& description, const std::string& picture) {
  return {"<B>      Textual Description        : </B>" + description, "<br><br><br>",
          "<IMG SRC=\"/images/ExeImage\\" + picture + "\">", "<br>"};
}

// This block replaces all example lines when a context has no linked example.
Lines NoExampleLines() {
  return {"<font color=#FF0000 size=6>", "No example for this guideline", "</font>"};
}

// The body sits between the header and a back button run by a script.
Lines ExamplesPage(const Lines& body) {
  return Join({kHead,
               body,
               {"<br><br><br>",
                "<INPUT TYPE=\"button\" NAME=\"cmdBack\"Value=\"Go Back To The Previews Page \">",
                "<Script language=\"VBScript\">", "<!--", "Sub cmdBack_OnClick()", "history.back",
                "End Sub", "-->", "</script>", "</BODY></HTML>"}});
}

struct ExamplesCase {
  const char* label;
  const char* query;
  Lines page;  // empty for the error response
  std::string error_text;
};

TEST(ExamplesGolden, ShowTheExamplesOfTheQueryStringContext) {
  // Example 1 is linked to context 5 twice, so it is expected twice, in link order. Code 9 has a
  // link but no context row and gets the no-example page. 40000 overflows, and both "abc" and an
  // empty query give type mismatch.
  const ExamplesCase cases[] = {
      {"examples with, without pictures and descriptions, one shown twice", "5",
       ExamplesPage(
           Join({ExampleLines("A <i>first</i> example", "first.gif"),
                 ExampleLines("Café à midi, without a picture", ""), ExampleLines("", "third.gif"),
                 ExampleLines("A <i>first</i> example", "first.gif")})),
       ""},
      {"context without examples", "6", ExamplesPage(NoExampleLines()), ""},
      {"examples linked to a code without a context row", "9", ExamplesPage(NoExampleLines()), ""},
      {"12.5 rounds to 12", "12.5", ExamplesPage(ExampleLines("Twelve example", "twelve.gif")), ""},
      {"13.5 rounds to 14", "13.5", ExamplesPage(ExampleLines("Fourteen example", "fourteen.gif")),
       ""},
      {"40000 overflows", "40000", {}, ErrorText(kOverflow, ErrorDescription(kOverflow))},
      {"a text is no number", "abc", {}, ErrorText(kTypeMismatch, ErrorDescription(kTypeMismatch))},
      {"an empty query string is no number",
       "",
       {},
       ErrorText(kTypeMismatch, ErrorDescription(kTypeMismatch))},
  };
  for (const ExamplesCase& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh site for each case keeps one run's output away from the next.
    SiteFixture site;
    site.UseStandardSiteConfig();
    site.MakeDatabase(kExamples);
    CgiCall call;
    call.program = "sampleStep";
    // The context code comes only from the query string. No form is posted.
    call.query = c.query;
    const CgiResult result = RunProgram(site, call);
    if (c.page.empty()) {
      ExpectErrorResponse(result, c.error_text);
    } else {
      ExpectPage(result, c.page);
    }
  }
}

}  // namespace
}  // namespace quillow::testing
