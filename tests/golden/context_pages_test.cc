// Golden pages of a context and of the answers to its buttons: entryStep and
// followStep show a context's page; actStep, schemeStep and forkStep answer the
// words of the buttons. Each case runs the real program on a small process
// model and compares the response file byte for byte with the expected lines.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "guidance/testing/argument_order_model.h"
#include "platform/errors.h"
#include "tests/harness/cgi_harness.h"
#include "tests/harness/expectations.h"

namespace quillow::testing {
namespace {

using Form = std::vector<std::pair<std::string, std::string>>;

// A process model with a context of each kind. Choice 20 has three
// alternatives, only the first with an argument. Plan 30 starts with 31 (also
// its child) and 34, and has the child 32; its child 33 starts plan 40, so the
// plan pages do not list it. Plan 36 has a child only, plan 35 nothing.
// Context 60 lacks both its intention and its situation, 61 its intention.
// Choice 70 has 101 alternatives.
constexpr char kModel[] = R"sql(
INSERT INTO Situation (CodeSituation, DescriptionFormelle) VALUES
  (1, 'Produit <non> défini'), (2, 'Plusieurs voies');
INSERT INTO Intention (CodeIntention, NameIntention, Verbe) VALUES
  (1, 'Définir', 'Définir le produit'), (2, 'Choisir', 'Choisir une voie');
INSERT INTO Contexte (CodeContexte, Nom, Type, Objectif, Motivation, Guidelines,
                      CodeSituation, CodeIntention, GraphContexte) VALUES
  (10, 'Écrire <i>la</i> note & co', 'Executable', 'Obj <b>10</b>', 'Parce que',
   'Faire <b>ceci</b> & cela', 1, 1, 'action.gif'),
  (20, 'Choisir la voie', 'Choice', 'Obj 20', 'Mot 20', 'Pesez <u>bien</u>', 2, 2, 'choice.gif'),
  (21, 'Voie A', 'Executable', NULL, NULL, 'Faire A', 1, 1, NULL),
  (22, 'Voie B', 'Executable', NULL, NULL, 'Faire B', 1, 1, NULL),
  (23, 'Voie C', 'Executable', NULL, NULL, 'Faire C', 1, 1, NULL),
  (25, 'Choix sans voie', 'Choice', NULL, NULL, 'Rien', 2, 2, NULL),
  (30, 'Le plan', 'Plan', 'Obj 30', 'Mot 30', 'Suivre', 1, 1, NULL),
  (31, 'Début', 'Executable', NULL, NULL, NULL, 1, 1, NULL),
  (32, 'Milieu', 'Executable', NULL, NULL, 'Au milieu', 1, 1, NULL),
  (33, 'Fin', 'Executable', NULL, NULL, NULL, 1, 1, NULL),
  (34, 'Départ bis', 'Executable', NULL, NULL, NULL, 1, 1, NULL),
  (35, 'Plan vide', 'Plan', NULL, NULL, 'Vide', 1, 1, NULL),
  (36, 'Plan sans début', 'Plan', NULL, NULL, 'Sans début', 1, 1, NULL),
  (40, 'Autre plan', 'Plan', NULL, NULL, NULL, 1, 1, NULL),
  (50, 'Minuscule', 'executable', NULL, NULL, 'x', 1, 1, NULL),
  (60, 'Orphelin', 'Executable', NULL, NULL, 'Seul', 98, 99, NULL),
  (61, 'Sans intention', 'Executable', NULL, NULL, 'Presque', 1, 99, NULL),
  (70, 'Trop de voies', 'Choice', NULL, NULL, 'Trop', 2, 2, NULL),
  (-5, 'Négatif', 'Executable', NULL, NULL, 'Moins', 1, 1, NULL);
INSERT INTO Argument (CodeArgument, Argument) VALUES (1, 'Plus <em>rapide</em>');
INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie, CodeArgument) VALUES
  (20, 21, 'Child', 1), (20, 22, 'Child', NULL), (20, 23, 'Child', NULL),
  (30, 31, 'Start', NULL), (30, 31, 'Child', NULL), (30, 34, 'Start', NULL),
  (30, 32, 'Child', NULL), (30, 33, 'Child', NULL), (40, 33, 'Start', NULL),
  (36, 32, 'Child', NULL);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 101)
  INSERT INTO Contexte (CodeContexte, Nom, Type) SELECT 100 + i, 'Voie', 'Executable' FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 101)
  INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie) SELECT 70, 100 + i, 'Child' FROM n;
)sql";

// Choices whose alternatives and arguments do not match one for one. Choice
// 80: its first alternative has no argument, its third an argument code
// without an Argument row. Choice 85: its second association leads to 97,
// which has no Contexte row. Choice 90: alternative 91 on three associations,
// the first and the last argued.
constexpr char kArgumentsModel[] = R"sql(
INSERT INTO Contexte (CodeContexte, Nom, Type) VALUES
  (80, 'Choix 80', 'Choice'), (81, 'Voie 81', 'Executable'), (82, 'Voie 82', 'Executable'),
  (83, 'Voie 83', 'Executable'), (84, 'Voie 84', 'Executable'),
  (85, 'Choix 85', 'Choice'), (86, 'Voie 86', 'Executable'), (87, 'Voie 87', 'Executable'),
  (90, 'Choix 90', 'Choice'), (91, 'Voie 91', 'Executable'), (92, 'Voie 92', 'Executable');
INSERT INTO Argument (CodeArgument, Argument) VALUES
  (2, 'Pour 82'), (4, 'Pour <b>84</b>'), (5, 'Pour 86'), (6, 'Pour 97'), (7, 'Pour 87'),
  (8, 'Pour 91 d''abord'), (9, 'Pour 91 enfin');
INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie, CodeArgument) VALUES
  (80, 81, 'Child', NULL), (80, 82, 'Child', 2), (80, 83, 'Child', 3), (80, 84, 'Child', 4),
  (85, 86, 'Child', 5), (85, 97, 'Child', 6), (85, 87, 'Child', 7),
  (90, 91, 'Child', 8), (90, 91, 'Child', NULL), (90, 92, 'Child', NULL), (90, 91, 'Child', 9);
)sql";

// Builds a new site for every call, with the standard site configuration and a database filled by
// the given SQL, then runs the program with the form. No case shares database state with another.
// The model defaults to kModel; only the argument-pairing test passes another one.
CgiResult RunOnModel(const std::string& program, const Form& form, const char* model = kModel) {
  SiteFixture site;
  site.UseStandardSiteConfig();
  site.MakeDatabase(model);
  CgiCall call;
  call.program = program;
  call.form = form;
  return RunProgram(site, call);
}

// --- Expected lines of the context page ---

struct Description {
  // The six values of the header, in the order Header prints them. A NULL column or a missing row
  // appears as an empty string, so Header({}) is the header of a context that has no row at all.
  std::string name, type, objective, motivation, verb, situation;
};

// The opening lines of every context page, before the body of its kind. Values are placed between
// the font tags as stored, so markup and "&" in a name pass through unchanged. Attribute texts
// such as "#80000FF" and "80000FF" must stay exactly as written, because pages are compared byte
// for byte.
Lines Header(const Description& d) {
  return {
      "Content-type: text/html",
      "",
      "<HTML><HEAD><TITLE>",
      "Current Context",
      "</TITLE></HEAD>",
      R"(<BODY bgcolor="#FFFFFF">)",
      R"(<p> <b> Name </b>     : <font color="#80000FF">)" + d.name + "</font></p>",
      R"(<p> <b> Type </b>     : <font color="80000FF">)" + d.type + "</font></p>",
      R"(<p> <b> Objective </b>: <font color="80000FF">)" + d.objective + "</font></p>",
      R"(<p><b>  Motivation</b>  : <font color="80000FF">)" + d.motivation + "</font></p>",
      "<b>  Condition of Application </b>:",
      "<br>",
      R"(The INTENTION you have in mind is <font color="#80000FF">)" + d.verb + "</font>",
      "<br>",
      R"(The SITUATION you are faced to is : <font color="#80000FF">)" + d.situation + "</font>",
      "<br><br>",
  };
}

// One such line stands in the page for each lookup that finds no row. Context 60 lacks both its
// intention and its situation, so it gets two; 61 lacks only its intention, so it gets one; code
// 999 has no context row, so it gets one line and no body.
const Lines kNoRow = {"Il n'y a aucun contexte correspondant à votre critère"};

// The body of an executable context. Code is the decimal text of the rounded number, used both for
// the sampleStep link and for HidCxt. The script fills HidVar with the word the button stands for,
// and actStep answers "GlobalV" and "Next" as ButtonPages shows.
Lines ExecutableBody(const std::string& code, const std::string& guidelines) {
  return {
      "<b>You have to perform the following action : </b>",
      "<br>",
      R"(<font color="#FF0000">)" + guidelines + "</font>",
      "<Br><Br>",
      R"(<A HREF="/cgi-win/sampleStep.exe?)" + code + R"(" TARGET="contexte"><B>Examples</B>)",
      R"(<FORM METHOD="POST"Name="MyForm"TARGET="contexte"ACTION="/cgi-win/actStep.exe">)",
      R"(<INPUT TYPE="hidden" NAME="HidVar">)",
      R"(<INPUT TYPE="hidden" NAME="HidCxt"Value=")" + code + R"(">)",
      R"(<INPUT TYPE="button" NAME="cmdDescGraph"Value="Global View on Your Action ">)",
      "</Form>",
      R"(<Script language="VBScript">)",
      "<!--",
      "Sub cmdNext_OnClick()",
      R"(document.MyForm.HidVar.Value ="Next" )",
      " document.MyForm.submit",
      "End Sub",
      "Sub cmdDescGraph_OnClick()",
      R"(document.MyForm.HidVar.Value ="GlobalV" )",
      " document.MyForm.submit",
      "End Sub",
      "-->",
      "</script>",
      "</BODY></HTML>",
  };
}

// One line of a choice's or plan's list: code and name of the associated context. Argument is read
// only by HelpList and is empty where the association has none.
struct Entry {
  std::string code, name, argument;
};

// Field is "Alternatives" on choice pages and "Components" on plan pages. These are the form
// fields that forkStep and schemeStep read on "Execute", as the execute cases show.
Lines Radio(const std::string& field, const Entry& entry) {
  return {R"(<INPUT TYPE="radio" NAME=")" + field + R"(" VALUE=")" + entry.code + R"(">)"};
}

// Unlike PlanBody, the guideline line has no blank after the colon. Alternatives appear in the
// order given, and the HowTo button is always written.
Lines ChoiceBody(const std::string& code, const std::string& guidelines,
                 const std::vector<Entry>& alternatives) {
  Lines lines = {
      "<b>Guideline :" + guidelines + "</b>",
      R"(<FORM METHOD="POST"Name="MyForm"TARGET="contexte"ACTION="/cgi-win/forkStep.exe">)",
  };
  // Each alternative adds three lines: radio, red name, break. kAlternatives20 therefore gives
  // nine lines, for 21, 22 and 23 in that order.
  for (const Entry& alternative : alternatives) {
    lines = Join({lines,
                  Radio("Alternatives", alternative),
                  {R"(<font color="#FF0000">)" + alternative.name + "</font>", "<br>"}});
  }
  // Hidden fields, example link and help button follow the list whether or not it is empty.
  lines = Join(
      {lines,
       {
           R"(<INPUT TYPE="hidden" NAME="HidVar">)",
           R"(<INPUT TYPE="hidden" NAME="HidCxt"Value=")" + code + R"(">)",
           "<br>",
           R"(<A HREF="/cgi-win/sampleStep.exe?)" + code + R"(" TARGET="contexte"><B>Examples</B>)",
           "<br><br>",
           R"(<INPUT TYPE="button" NAME="cmdHowTo"Value="Get Help On How to Make Your Choice ">)",
       }});
  // The Execute button is written only when there is something to select. Choice 25 gets the HowTo
  // button only, while its script below still defines cmdExecute_OnClick.
  if (!alternatives.empty()) {
    lines.push_back(
        R"(<INPUT TYPE="button" NAME="cmdExecute"Value="Execute Selected Alternative ">)");
  }
  // The closing lines are the same for every choice and do not depend on the alternatives.
  return Join({lines,
               {
                   "</Form>",
                   "<br><br><br>",
                   R"(<Script language="VBScript">)",
                   "<!--",
                   "Sub cmdHowTo_OnClick()",
                   R"( document.MyForm.HidVar.Value = "HowTo")",
                   " document.MyForm.submit",
                   "End Sub",
                   "Sub cmdExecute_OnClick()",
                   R"( document.MyForm.HidVar.Value = "Execute")",
                   " document.MyForm.submit",
                   "End Sub",
                   "Sub cmdNext_OnClick()",
                   R"( document.MyForm.HidVar.Value = "Next")",
                   " document.MyForm.submit",
                   "End Sub",
                   "-->",
                   "</script>",
                   "</BODY></HTML>",
               }});
}

// The radio lines of a plan: starting components in red, the others in blue.
Lines ComponentLines(const std::vector<Entry>& starts, const std::vector<Entry>& others) {
  Lines lines;
  // Start components come first and keep the stray "</b>" in their name line; other children
  // follow in blue. Plan 30 yields 31 and 34, then 32: six lines plus three. Context 31 appears
  // once although it is both a start and a child, and 33 is missing because it starts plan 40.
  for (const Entry& start : starts) {
    lines = Join({lines,
                  Radio("Components", start),
                  {R"(<font color="#FF0000">)" + start.name + "</b></font>", "<br>"}});
  }
  for (const Entry& other : others) {
    lines = Join({lines,
                  Radio("Components", other),
                  {R"(<font color="#0080FF">)" + other.name + "</font>", "<br>"}});
  }
  return lines;
}

// The guideline line has a blank after the colon, unlike ChoiceBody. The same ComponentLines feed
// the plan's global view, so both pages list components alike.
Lines PlanBody(const std::string& code, const std::string& guidelines,
               const std::vector<Entry>& starts, const std::vector<Entry>& others) {
  Lines lines = Join(
      {{
           "<b>Guideline : " + guidelines + "</b>",
           R"(<FORM METHOD="POST"Name="MyForm"TARGET="contexte"ACTION="/cgi-win/schemeStep.exe">)",
       },
       ComponentLines(starts, others),
       {
           R"(<INPUT TYPE="hidden" NAME="HidVar">)",
           R"(<INPUT TYPE="hidden" NAME="HidCxt"Value=")" + code + R"(">)",
           "<br>",
           R"(<A HREF="/cgi-win/sampleStep.exe?)" + code + R"(" TARGET="contexte"><B>Examples</B>)",
           "<br><br>",
           R"(<INPUT TYPE="button" NAME="cmdGlobalV"Value="Global View On The Plan ">)",
       }});
  // A plan with children but no start, such as 36, still gets the Execute button. Only plan 35,
  // with neither, goes without it.
  if (!starts.empty() || !others.empty()) {
    lines.push_back(
        R"(<INPUT TYPE="button" NAME="cmdExecute"Value="Execute Selected Component ">)");
  }
  return Join({lines,
               {
                   "</Form>",
                   "<br><br><br>",
                   R"(<Script language="VBScript">)",
                   "<!--",
                   "Sub cmdGlobalV_OnClick()",
                   R"( document.MyForm.HidVar.Value = "GlobalV")",
                   " document.MyForm.submit",
                   "End Sub",
                   "Sub cmdExecute_OnClick()",
                   R"( document.MyForm.HidVar.Value = "Execute")",
                   " document.MyForm.submit",
                   "End Sub",
                   "Sub cmdNext_OnClick()",
                   R"( document.MyForm.HidVar.Value = "Next")",
                   " document.MyForm.submit",
                   "End Sub",
                   "-->",
                   "</script>",
                   "</BODY></HTML>",
               }});
}

// Values exactly as inserted in kModel, markup and "&" included, since the page prints them
// unchanged.
const Description kContext10 = {
    "Écrire <i>la</i> note & co", "Executable",          "Obj <b>10</b>", "Parce que",
    "Définir le produit",         "Produit <non> défini"};
const Description kContext20 = {"Choisir la voie", "Choice",           "Obj 20",
                                "Mot 20",          "Choisir une voie", "Plusieurs voies"};
const Description kContext30 = {
    "Le plan", "Plan", "Obj 30", "Mot 30", "Définir le produit", "Produit <non> défini"};

// For contexts whose objective and motivation are NULL. The flag picks the verb and situation of
// codes 2/2, used by the choices, or of codes 1/1, used by every other context in kModel.
Description Plain(const std::string& name, const std::string& type, bool choice = false) {
  return {name,
          type,
          "",
          "",
          choice ? "Choisir une voie" : "Définir le produit",
          choice ? "Plusieurs voies" : "Produit <non> défini"};
}

// The order of the Associés rows of choice 20. Only the association to 21 carries argument code 1.
const std::vector<Entry> kAlternatives20 = {
    {"21", "Voie A", "Plus <em>rapide</em>"}, {"22", "Voie B", ""}, {"23", "Voie C", ""}};
// From the two Start rows of plan 30, in insertion order.
const std::vector<Entry> kStarts30 = {{"31", "Début", ""}, {"34", "Départ bis", ""}};
// Context 32 is plan 30's only child that neither starts it nor starts another plan.
const std::vector<Entry> kOthers30 = {{"32", "Milieu", ""}};

// --- Expected lines of the second pages ---

struct SecondPage {
  // Title is the heading line and program the target of the form. Back and execute are whole
  // button lines; execute is empty where the page never shows it. Routine and word are the first
  // two lines of the second script routine.
  std::string title, program, back, execute, routine, word;
};

// The action view's form posts to forkStep, and its second routine fills "Next"; the expected text
// must stay as written.
const SecondPage kActionView = {
    R"(<p align="center"><font color="#0000FF" size="5"><u>Global View On Your Action </u></font></p>)",
    "forkStep",
    R"(<INPUT TYPE="button" NAME="cmdBack"Value="Go Back to the Previous Page ">)",
    "",
    "Sub cmdNext_OnClick()",
    R"( document.MyForm.HidVar.Value = "Next")"};
// The help page of a choice; its execute line is the same button as on the choice page.
const SecondPage kChoiceHelp = {
    R"(<p align="center"><font color="#0000FF" size="5"><u>Help On How To Make Your Choice </u></font></p>)",
    "forkStep",
    R"(<INPUT TYPE="button" NAME="cmdBack"Value="Go Back to the Previous Page ">)",
    R"(<INPUT TYPE="button" NAME="cmdExecute"Value="Execute Selected Alternative ">)",
    "Sub cmdExecute_OnClick()",
    R"( document.MyForm.HidVar.Value = "Execute")"};
// The back button's wording differs from the other two pages and must match byte for byte.
const SecondPage kPlanView = {
    R"(<p align="center"><font color="#0000FF" size="5"><u>Global View On Your Plan</u></font></p>)",
    "schemeStep",
    R"(<INPUT TYPE="button" NAME="cmdBack"Value="Go Back To The Previews Page ">)",
    R"(<INPUT TYPE="button" NAME="cmdExecute"Value="Execute Selected Component ">)",
    "Sub cmdExecute_OnClick()",
    R"( document.MyForm.HidVar.Value = "Execute")"};

// image: the picture file name; missing: the context has no row, so the
// no-row line stands before the picture.
Lines SecondPageLines(const SecondPage& page, const std::string& code, const std::string& image,
                      bool missing, const Lines& list, bool execute) {
  // Same opening lines as Header, but the description block is replaced by the page's title line.
  Lines lines = {
      "Content-type: text/html",
      "",
      "<HTML><HEAD><TITLE>",
      "Current Context",
      "</TITLE></HEAD>",
      R"(<BODY bgcolor="#FFFFFF">)",
      page.title,
  };
  // Only the choice help of code 999 sets missing in these tests, so one no-row line comes before
  // the picture.
  if (missing) lines = Join({lines, kNoRow});
  // The picture path joins "CxtImage\" and the stored file name. Contexts with NULL GraphContexte,
  // such as 30 and 25, give an empty name, and the path then ends in the backslash.
  lines = Join(
      {lines,
       {
           R"(<IMG SRC="/images/CxtImage\)" + image + R"(">)",
           R"(<FORM METHOD="POST"Name="MyForm"TARGET="contexte"ACTION="/cgi-win/)" + page.program +
               R"(.exe">)",
       },
       list,
       {
           R"(<A HREF="/cgi-win/sampleStep.exe?)" + code + R"(" TARGET="contexte"><B>Examples</B>)",
           "<br>",
           R"(<INPUT TYPE="hidden" NAME="HidVar">)",
           R"(<INPUT TYPE="hidden" NAME="HidCxt"Value=")" + code + R"(">)",
           "<br>",
           page.back,
       }});
  // Callers pass true only when the list is not empty. The action view passes false, so its empty
  // execute line is never pushed.
  if (execute) lines.push_back(page.execute);
  return Join({lines,
               {
                   "</Form>",
                   "<br><br><br>",
                   R"(<Script language="VBScript">)",
                   "<!--",
                   "Sub cmdBack_OnClick()",
                   "history.back",
                   "End Sub",
                   page.routine,
                   page.word,
                   " document.MyForm.submit",
                   "End Sub",
                   "-->",
                   "</script>",
                   "</BODY></HTML>",
               }});
}

// Each alternative takes five lines: radio, red name, break, green argument line, break. An empty
// argument leaves the green line ending in ":" before "</font>".
Lines HelpList(const std::vector<Entry>& alternatives) {
  Lines lines;
  for (const Entry& alternative : alternatives) {
    lines = Join({lines,
                  Radio("Alternatives", alternative),
                  {R"(<font color="#FF0000">)" + alternative.name + "</font>", "<br>",
                   R"(<font color="#008000"> Argument for this alternative :)" +
                       alternative.argument + "</font>",
                   "<br>"}});
  }
  return lines;
}

// The page that sends the frame back to the method list: the answer to "Next"
// for a context that has no next step.
const Lines kRedirect = Join({kHead,
                              {
                                  R"(<Script language="VBScript">)",
                                  "<!--",
                                  R"(location.href = "/cgi-win/wayPick.exe")",
                                  "-->",
                                  "</script>",
                                  "</BODY></HTML>",
                              }});

// One golden case: label for the failure trace, program, posted fields and the whole expected
// response.
struct PageCase {
  const char* label;
  std::string program;
  Form form;
  Lines expected;
};

// Every case runs on kModel in its own site, so cases can be added in any order. The trace label
// names the failing case.
void ExpectPages(const std::vector<PageCase>& cases) {
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectPage(RunOnModel(c.program, c.form), c.expected);
  }
}

TEST(ContextPage, WritesTheBodyOfEachKind) {
  ExpectPages({
      {"executable",
       "entryStep",
       {{"EntryStep", "10"}},
       Join({Header(kContext10), ExecutableBody("10", "Faire <b>ceci</b> & cela")})},
      {"executable from the next steps",
       "followStep",
       {{"NextStep", "10"}},
       Join({Header(kContext10), ExecutableBody("10", "Faire <b>ceci</b> & cela")})},
      {"choice with alternatives",
       "entryStep",
       {{"EntryStep", "20"}},
       Join({Header(kContext20), ChoiceBody("20", "Pesez <u>bien</u>", kAlternatives20)})},
      {"choice without alternatives",
       "followStep",
       {{"NextStep", "25"}},
       Join({Header(Plain("Choix sans voie", "Choice", true)), ChoiceBody("25", "Rien", {})})},
      {"plan with starting and other components",
       "entryStep",
       {{"EntryStep", "30"}},
       Join({Header(kContext30), PlanBody("30", "Suivre", kStarts30, kOthers30)})},
      {"plan with other components only",
       "entryStep",
       {{"EntryStep", "36"}},
       Join({Header(Plain("Plan sans début", "Plan")),
             PlanBody("36", "Sans début", {}, kOthers30)})},
      {"plan without components",
       "entryStep",
       {{"EntryStep", "35"}},
       Join({Header(Plain("Plan vide", "Plan")), PlanBody("35", "Vide", {}, {})})},
      {"negative code",
       "entryStep",
       {{"EntryStep", "-5"}},
       Join({Header(Plain("Négatif", "Executable")), ExecutableBody("-5", "Moins")})},
      // The field value is trimmed, then rounded half to even.
      {"half rounded down to even",
       "entryStep",
       {{"EntryStep", " 20.5 "}},
       Join({Header(kContext20), ChoiceBody("20", "Pesez <u>bien</u>", kAlternatives20)})},
      {"half rounded up to even",
       "followStep",
       {{"NextStep", "21.5"}},
       Join({Header(Plain("Voie B", "Executable")), ExecutableBody("22", "Faire B")})},
  });
}

// Context 50 stores its type as "executable", and the test expects the header alone with no body,
// so the type must match exactly one of the three kinds. A missing context gives empty header
// values followed by one no-row line.
TEST(ContextPage, OwesOneLinePerMissingRow) {
  ExpectPages({
      {"type in another letter case",
       "entryStep",
       {{"EntryStep", "50"}},
       Header(Plain("Minuscule", "executable"))},
      {"no context row", "entryStep", {{"EntryStep", "999"}}, Join({Header({}), kNoRow})},
      {"no intention and no situation",
       "entryStep",
       {{"EntryStep", "60"}},
       Join({Header({"Orphelin", "Executable", "", "", "", ""}), kNoRow, kNoRow,
             ExecutableBody("60", "Seul")})},
      {"no intention",
       "followStep",
       {{"NextStep", "61"}},
       Join({Header({"Sans intention", "Executable", "", "", "", "Produit <non> défini"}), kNoRow,
             ExecutableBody("61", "Presque")})},
  });
}

// HidVar picks the page and HidCxt the context. The cases post them in either order, so field
// order does not matter. " 10.5 " rounds to 10. Forking from HidCxt 30 to Alternatives 25 shows
// 25's choice page, so the new page depends on the chosen field alone.
TEST(ButtonPages, WritesTheAnswerOfEachWord) {
  ExpectPages({
      {"action global view",
       "actStep",
       {{"HidCxt", "10"}, {"HidVar", "GlobalV"}},
       SecondPageLines(kActionView, "10", "action.gif", false, {}, false)},
      {"action global view, code rounded half to even",
       "actStep",
       {{"HidVar", "GlobalV"}, {"HidCxt", " 10.5 "}},
       SecondPageLines(kActionView, "10", "action.gif", false, {}, false)},
      {"plan global view",
       "schemeStep",
       {{"HidVar", "GlobalV"}, {"HidCxt", "30"}},
       SecondPageLines(kPlanView, "30", "", false, ComponentLines(kStarts30, kOthers30), true)},
      {"plan global view, other components only",
       "schemeStep",
       {{"HidVar", "GlobalV"}, {"HidCxt", "36"}},
       SecondPageLines(kPlanView, "36", "", false, ComponentLines({}, kOthers30), true)},
      {"plan global view without components",
       "schemeStep",
       {{"HidVar", "GlobalV"}, {"HidCxt", "35"}},
       SecondPageLines(kPlanView, "35", "", false, {}, false)},
      {"plan executes the chosen component",
       "schemeStep",
       {{"HidVar", "Execute"}, {"HidCxt", "30"}, {"Components", "32"}},
       Join({Header(Plain("Milieu", "Executable")), ExecutableBody("32", "Au milieu")})},
      // Only the first alternative has an argument.
      {"choice help",
       "forkStep",
       {{"HidVar", "HowTo"}, {"HidCxt", "20"}},
       SecondPageLines(kChoiceHelp, "20", "choice.gif", false, HelpList(kAlternatives20), true)},
      {"choice help without alternatives",
       "forkStep",
       {{"HidVar", "HowTo"}, {"HidCxt", "25"}},
       SecondPageLines(kChoiceHelp, "25", "", false, {}, false)},
      {"choice help of a context without a row",
       "forkStep",
       {{"HidVar", "HowTo"}, {"HidCxt", "999"}},
       SecondPageLines(kChoiceHelp, "999", "", true, {}, false)},
      {"choice executes the chosen alternative",
       "forkStep",
       {{"HidVar", "Execute"}, {"HidCxt", "20"}, {"Alternatives", "22"}},
       Join({Header(Plain("Voie B", "Executable")), ExecutableBody("22", "Faire B")})},
      {"choice executes a choice",
       "forkStep",
       {{"HidVar", "Execute"}, {"HidCxt", "30"}, {"Alternatives", "25"}},
       Join({Header(Plain("Choix sans voie", "Choice", true)), ChoiceBody("25", "Rien", {})})},
  });
}

// The help page shows each alternative with the argument of its own
// association, in the order of the choice's own page, also where the
// alternatives and the arguments do not pair one for one by position.
TEST(ButtonPages, TheChoiceHelpShowsEachAlternativeWithItsOwnArgument) {
  // Each case runs on its own model: kArgumentsModel, or one from the testing library in which the
  // database returns arguments in another order. Image is empty because none of these choices has
  // GraphContexte.
  const struct {
    const char* label;
    const char* model;
    std::string code;
    std::vector<Entry> alternatives;
  } cases[] = {
      {"an earlier alternative without an argument",
       kArgumentsModel,
       "80",
       {{"81", "Voie 81", ""},
        {"82", "Voie 82", "Pour 82"},
        {"83", "Voie 83", ""},
        {"84", "Voie 84", "Pour <b>84</b>"}}},
      {"an alternative without a Contexte row",
       kArgumentsModel,
       "85",
       {{"86", "Voie 86", "Pour 86"}, {"87", "Voie 87", "Pour 87"}}},
      {"one alternative on several associations",
       kArgumentsModel,
       "90",
       {{"91", "Voie 91", "Pour 91 d'abord"},
        {"91", "Voie 91", ""},
        {"92", "Voie 92", ""},
        {"91", "Voie 91", "Pour 91 enfin"}}},
      {"arguments the database gives in another order",
       testing::kArgumentOrderModel,
       "20",
       {{"21", "Voie A", "Pour A"}, {"22", "Voie B", "Pour B"}, {"23", "Voie C", "Pour C"}}},
  };
  // Case 85, traced: association 97 has no Contexte row, so it is not listed and "Pour 97" is
  // dropped, while 87 keeps "Pour 87". Case 80: argument code 3 has no Argument row, so 83 shows
  // an empty argument. Case 90: 91 is listed three times, each time with its own association's
  // argument.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectPage(RunOnModel("forkStep", {{"HidVar", "HowTo"}, {"HidCxt", c.code}}, c.model),
               SecondPageLines(kChoiceHelp, c.code, "", false, HelpList(c.alternatives), true));
  }
}

// Each of the three programs answers "Next" with the same redirect, whatever the context.
TEST(ButtonPages, NextGoesToTheNextSteps) {
  ExpectPages({
      {"actStep", "actStep", {{"HidCxt", "10"}, {"HidVar", "Next"}}, kRedirect},
      {"schemeStep", "schemeStep", {{"HidVar", "Next"}, {"HidCxt", "30"}}, kRedirect},
      {"forkStep", "forkStep", {{"HidVar", "Next"}, {"HidCxt", "20"}}, kRedirect},
  });
}

// Words are compared exactly, letter case included. actStep answers only "GlobalV" and "Next";
// schemeStep answers "GlobalV", "Execute" and "Next"; forkStep answers "HowTo", "Execute" and
// "Next". Anything else, "" included, gives the case below.
TEST(ButtonPages, AWordNotAnsweredLeavesTheResponseEmpty) {
  const struct {
    const char* program;
    const char* word;
  } cases[] = {
      {"actStep", "globalv"},  {"actStep", "Execute"},  {"actStep", "HowTo"},
      {"actStep", ""},         {"schemeStep", "HowTo"}, {"schemeStep", "execute"},
      {"forkStep", "GlobalV"}, {"forkStep", "howto"},   {"forkStep", "NEXT"},
  };
  for (const auto& c : cases) {
    // The trace label names the program and the word, since one table covers all three programs.
    const std::string label = std::string(c.program) + " given \"" + c.word + "\"";
    SCOPED_TRACE(label);
    const CgiResult result = RunOnModel(c.program, {{"HidVar", c.word}, {"HidCxt", "10"}});
    // An unanswered word is not a failure: exit status 0, a response file that exists, and no
    // bytes in it.
    EXPECT_EQ(result.exit_status, 0) << label;
    EXPECT_TRUE(result.output_exists) << label;
    EXPECT_EQ(result.raw, "") << label;
  }
}

// A failure gives a 500 response whose eleventh line holds the error text and number. Only those
// two lines are checked.
TEST(PageFailures, GiveTheErrorResponse) {
  // A field that is absent from the form. A field that is present but empty, as in the "empty
  // code" case, gives the type-mismatch error instead.
  const std::string unknown_field = "<PRE>Unknown form field (error #32757)</PRE>";
  const std::string type_mismatch =
      "<PRE>" + ErrorDescription(kTypeMismatch) + " (error #13)</PRE>";
  // 40000 is above 32767 and -40000 below -32768, the range of a 16-bit signed code.
  const std::string overflow = "<PRE>" + ErrorDescription(kOverflow) + " (error #6)</PRE>";
  // Choice 70 has 101 alternatives, more than the program's list can hold. This happens on the
  // choice page and on the help page alike.
  const std::string out_of_range =
      "<PRE>" + ErrorDescription(kSubscriptOutOfRange) + " (error #9)</PRE>";
  const struct {
    const char* label;
    std::string program;
    Form form;
    std::string error_line;
  } cases[] = {
      {"entryStep without its field", "entryStep", {{"NextStep", "10"}}, unknown_field},
      {"followStep without its field", "followStep", {{"EntryStep", "10"}}, unknown_field},
      {"code that is no number", "entryStep", {{"EntryStep", "dix"}}, type_mismatch},
      {"empty code", "followStep", {{"NextStep", ""}}, type_mismatch},
      {"code beyond 16 bits", "entryStep", {{"EntryStep", "40000"}}, overflow},
      {"more alternatives than a list holds", "entryStep", {{"EntryStep", "70"}}, out_of_range},
      {"actStep without HidVar", "actStep", {{"HidCxt", "10"}}, unknown_field},
      {"schemeStep without HidCxt", "schemeStep", {{"HidVar", "GlobalV"}}, unknown_field},
      {"forkStep without HidVar", "forkStep", {{"HidCxt", "20"}}, unknown_field},
      // The code is converted before the word is looked at.
      {"bad code with an unanswered word",
       "forkStep",
       {{"HidVar", "Nothing"}, {"HidCxt", "x"}},
       type_mismatch},
      {"code beyond 16 bits at actStep",
       "actStep",
       {{"HidCxt", "-40000"}, {"HidVar", "GlobalV"}},
       overflow},
      {"execute without a chosen component",
       "schemeStep",
       {{"HidVar", "Execute"}, {"HidCxt", "30"}},
       unknown_field},
      {"execute without a chosen alternative",
       "forkStep",
       {{"HidVar", "Execute"}, {"HidCxt", "20"}},
       unknown_field},
      {"chosen alternative that is no number",
       "forkStep",
       {{"HidVar", "Execute"}, {"HidCxt", "20"}, {"Alternatives", "B"}},
       type_mismatch},
      {"help on more alternatives than a list holds",
       "forkStep",
       {{"HidVar", "HowTo"}, {"HidCxt", "70"}},
       out_of_range},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CgiResult result = RunOnModel(c.program, c.form);
    ASSERT_GE(result.lines.size(), 11u) << c.label << "\n" << result.raw;
    // The status line is checked as the first line of the response.
    EXPECT_EQ(result.lines[0], "HTTP/1.0 500 Internal Error") << c.label;
    EXPECT_EQ(result.lines[10], c.error_line) << c.label;
  }
}

}  // namespace
}  // namespace quillow::testing
