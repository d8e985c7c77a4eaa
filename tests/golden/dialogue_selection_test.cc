// Golden pages of the first three pages of the dialogue: the method list
// (wayPick), the selection of situations and intentions (goalPick) and the
// list of matching contexts (matchPick). Each case runs the real program on a
// small process model and compares the response file byte for byte with the
// expected lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "tests/harness/cgi_harness.h"
#include "tests/harness/expectations.h"

namespace quillow::testing {
namespace {

using Form = std::vector<std::pair<std::string, std::string>>;

// Methods 12 and 15 share the situation "Alpha" and the intention
// "Construire"; method 20 has no context; method -3 has a context without a
// name; method 30 has a context whose situation has no description.
constexpr char kModel[] = R"sql(
INSERT INTO Methode (CodeMethode, NomMethode) VALUES
  (-3, 'Négative'), (12, 'Merise'), (15, 'OMT'), (20, 'Sans contexte'), (30, 'Trente');
INSERT INTO Situation (CodeSituation, DescriptionFormelle) VALUES
  (1, 'Alpha'), (2, 'Beta'), (3, 'Gamma'), (4, 'L''état initial'), (5, NULL);
INSERT INTO Intention (CodeIntention, NameIntention) VALUES
  (1, 'Construire'), (2, 'Décrire'), (3, 'Évaluer');
INSERT INTO Contexte (CodeContexte, Nom, CodeSituation, CodeIntention) VALUES
  (101, 'Build alpha', 1, 1), (102, 'Describe beta', 2, 2), (103, 'Evaluate alpha', 1, 3),
  (104, 'Build <i>gamma</i>', 3, 1), (105, 'Neg context', 2, 2), (106, 'État initial', 4, 2),
  (107, '', 3, 3), (108, 'No situation text', 5, 1);
INSERT INTO MethodSet (ContextId, MethodId) VALUES
  (101, 12), (102, 12), (106, 12), (103, 15), (104, 15), (105, -3), (107, -3),
  (108, 30), (101, 30);
)sql";

// Method 40 has 120 contexts of 120 situations "S001" to "S120"; method 41
// one context of "S005". All have the intention "Construire".
std::string ManyNamesModel() {
  std::string sql;
  for (int i = 1; i <= 120; ++i) {
    // Eight bytes hold "S", three digits and the terminating nul, which is enough because i never
    // exceeds 120.
    char name[8];
    std::snprintf(name, sizeof name, "S%03d", i);
    // Each i uses the code 1000 + i for its situation, its context and its link to method 40. For
    // example, i = 5 gives situation 1005 named "S005" and context 1005.
    const std::string code = std::to_string(1000 + i);
    sql += "INSERT INTO Situation (CodeSituation, DescriptionFormelle) VALUES (" + code + ", '" +
           name + "');\n";
    sql += "INSERT INTO Contexte (CodeContexte, Nom, CodeSituation, CodeIntention) VALUES (" +
           code + ", 'c', " + code + ", 1);\n";
    sql += "INSERT INTO MethodSet (ContextId, MethodId) VALUES (" + code + ", 40);\n";
  }
  // Context 1200 reuses situation 1005, so method 41 offers the same name "S005" as method 40.
  // This is why the expected list in SelectionPage moves S005 to the end.
  sql +=
      "INSERT INTO Contexte (CodeContexte, Nom, CodeSituation, CodeIntention) "
      "VALUES (1200, 'c', 1005, 1);\n";
  sql += "INSERT INTO MethodSet (ContextId, MethodId) VALUES (1200, 41);\n";
  // The methods are inserted after the rows that refer to them, so the statements do not rely on
  // insertion order.
  sql += "INSERT INTO Methode (CodeMethode, NomMethode) VALUES (40, 'Forty'), (41, 'Forty-one');\n";
  return sql;
}

// "name", "name_1", "name_2", ... holding these values.
Form Repeated(const std::string& name, const std::vector<std::string>& values) {
  // The first value takes the bare name and each later value takes an "_k" suffix. For example,
  // Repeated("methods", {"12", "x", "15"}) gives methods=12, methods_1=x and methods_2=15.
  Form form;
  for (std::size_t k = 0; k < values.size(); ++k) {
    form.emplace_back(k == 0 ? name : name + "_" + std::to_string(k), values[k]);
  }
  return form;
}

// The parts are joined in argument order, and duplicate field names are kept.
Form Concat(std::initializer_list<Form> parts) {
  Form all;
  for (const Form& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Runs the program on a fresh site; with no SQL at all no database is built.
CgiResult RunPage(const std::string& program, const Form& form, const std::string* sql) {
  // Each call builds a new site, so nothing written by one case can reach the next.
  SiteFixture site;
  site.UseStandardSiteConfig();
  // Only a null pointer skips the database. An empty SQL string, as in the "no method" case, still
  // builds a database that has no rows.
  if (sql != nullptr) site.MakeDatabase(*sql);
  CgiCall call;
  call.program = program;
  call.form = form;
  return RunProgram(site, call);
}

// This is the exact error text that matchPick is expected to give when OR_AND or ChaineMeth is
// absent from the post.
const std::string kUnknownFormField = "Unknown form field (error #32757)";

// --- wayPick ---

Lines MethodList(const Lines& checkboxes) {
  // With no methods the page has no form at all: just the header, the message and "</BODY>". That
  // is 8 lines, which shows kHead is 6 lines long.
  if (checkboxes.empty()) {
    return Join(
        {kHead, {"Il n'y a aucun enregistrement correspondant à votre critère", "</BODY>"}});
  }
  // The header, the prompt and the FORM line make 8 lines. Each method adds 2 lines and the
  // closing part adds 5, so one method gives 8 + 2 + 5 = 15 lines and three methods give 19.
  Lines page =
      Join({kHead,
            {"<font  color=#FF0000 size=4>Please choose one or more of the following "
             "method(s) :</font>",
             "<FORM METHOD=\"POST\"TARGET=\"contexte\"ACTION=\"/cgi-win/goalPick.exe\" >"}});
  for (const std::string& checkbox : checkboxes) {
    // Each entry string carries both the value attribute and the visible name, for example
    // `Value="12" > Merise`. The name is written as it is stored, markup included.
    page.push_back("<INPUT TYPE=\"checkbox\" NAME=\"methods\" " + checkbox);
    page.push_back("<br><br>");
  }
  return Join({page,
               {"<br><br>", "<INPUT TYPE=\"submit\" Value=\"Submit your choice(s)\">",
                "<INPUT TYPE=\"reset\" Value=\"Cancel your choice(s)\">", "</FORM>", "</BODY>"}});
}

// The cases cover an empty table, table order, markup in a name, a negative code and a Null name,
// which is expected to print as nothing.
TEST(MethodListPage, ListsEveryMethodWithACheckbox) {
  struct Case {
    const char* label;
    std::string sql;
    Lines expected;
    std::size_t line_count;
  } cases[] = {
      {"no method", "", MethodList({}), 8},
      {"one method", "INSERT INTO Methode VALUES (12, 'Merise');",
       MethodList({"Value=\"12\" > Merise"}), 15},
      {"several, in the order of the table",
       "INSERT INTO Methode VALUES (1, 'Un'), (2, 'Deux <b>gras</b>'), (10000, 'Statique');",
       MethodList(
           {"Value=\"1\" > Un", "Value=\"2\" > Deux <b>gras</b>", "Value=\"10000\" > Statique"}),
       19},
      {"a negative code", "INSERT INTO Methode VALUES (-3, 'Négative');",
       MethodList({"Value=\"-3\" > Négative"}), 15},
      {"a Null name", "INSERT INTO Methode VALUES (7, NULL);", MethodList({"Value=\"7\" > "}), 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const CgiResult result = RunPage("wayPick", {}, &c.sql);
    // This checks the size of the helper's output against the hand-counted line count, so a
    // mistake in MethodList cannot hide a mistake in the page.
    EXPECT_EQ(c.expected.size(), c.line_count);
    ExpectPage(result, c.expected);
  }
}

// Without any database the program is expected to exit with status 1 and write a response of at
// least 19 lines that starts with the 500 status line.
TEST(MethodListPage, MissingDatabaseGivesTheErrorResponse) {
  const CgiResult result = RunPage("wayPick", {}, nullptr);
  EXPECT_EQ(result.exit_status, 1);
  ASSERT_GE(result.lines.size(), 19u);
  EXPECT_EQ(result.lines[0], "HTTP/1.0 500 Internal Error");
}

// --- goalPick ---

Lines SelectionForm(const Lines& situation_lines, const Lines& intention_lines,
                    const std::string& chosen_codes) {
  // The chosen codes go back into the hidden ChaineMeth field in the ";12;15;" form, which the
  // matchPick cases then post.
  return Join(
      {kHead,
       {"<FORM METHOD=\"POST\"TARGET=\"contexte\"ACTION=\"/cgi-win/matchPick.exe\">",
        "<H3>Select your Situation(s)</H3>", "<br>", "<select name=\"sitList\" MULTIPLE>"},
       situation_lines,
       {"</select>", "<br>", "<br><br>",
        "<INPUT TYPE= \"radio\" NAME=\"OR_AND\" VALUE=\"Or\" CHECKED>", "OR",
        "<INPUT TYPE= \"radio\" NAME=\"OR_AND\" VALUE=\"And\">", "AND<br>",
        "<h3>Select your Intention(s)</h3>", "<br>", "<select name=\"goalPick\" MULTIPLE>"},
       intention_lines,
       {"</select>", "<br><br>",
        "<INPUT TYPE=\"hidden\" Name=\"ChaineMeth\" Value = \"" + chosen_codes + "\">",
        "<INPUT TYPE=\"submit\" Value=\"Submit your selection\">",
        "<INPUT TYPE=\"reset\" Value=\"Cancel your selection\">", "</form>", "</BODY></HTML>"}});
}

// Each name becomes one "<option>" line with no closing tag.
Lines Options(const Lines& names) {
  Lines lines;
  for (const std::string& name : names) lines.push_back("<option>" + name);
  return lines;
}

// This page is expected when no usable first method value is posted: no field at all, only
// methods_1, or a first value that is not a number.
const Lines kNoMethodChosen = Join({kHead, {"vous n'avez choisi aucune méthode"}});
// Posting the code 10000 in any position skips the database and gives this redirect script instead
// of the form.
const Lines kStaticMethod =
    Join({kHead,
          {"<Script language=\"VBScript\">", "<!--",
           "location.href = \"/VoraProjWeb/methVora.htm\"", "-->", "</script>"}});

// The bounds are inclusive, so Numbers(1, 21) gives 21 values.
std::vector<std::string> Numbers(int from, int to) {
  std::vector<std::string> values;
  for (int i = from; i <= to; ++i) values.push_back(std::to_string(i));
  return values;
}

TEST(SelectionPage, AnswersEachChoiceOfMethods) {
  const std::string model = kModel;
  const std::string many_names = model + ManyNamesModel();
  // Index 4 is the field methods_4. This case puts the static code deep inside 21 values, which
  // would otherwise be the error case tested at 239.
  std::vector<std::string> static_fifth = Numbers(1, 21);
  static_fifth[4] = "10000";

  // For every name except S005, S001 to S120 appear in code order. S005 comes last because method
  // 41 names it again and a repeated name appears at its last place.
  Lines many_situations;
  for (int i = 1; i <= 120; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "S%03d", i);
    if (i != 5) many_situations.push_back(name);
  }
  many_situations.push_back("S005");

  // In the "sharing names" case, method 12 gives Alpha, Beta and L'état initial, then method 15
  // gives Alpha and Gamma. Keeping each name at its last place yields Beta, L'état initial, Alpha,
  // Gamma. The value " 15 " with spaces is still read as 15.
  struct Case {
    const char* label;
    Form form;
    const std::string* sql;  // null: no database at all
    Lines expected;
  } cases[] = {
      {"no field", {}, &model, kNoMethodChosen},
      {"a repeat without the first field", {{"methods_1", "12"}}, &model, kNoMethodChosen},
      {"first field not a number", Repeated("methods", {"abc", "12"}), &model, kNoMethodChosen},
      {"static method anywhere, no database", Repeated("methods", {"12", "10000"}), nullptr,
       kStaticMethod},
      {"static method among 21 values", Repeated("methods", static_fifth), nullptr, kStaticMethod},
      {"two methods sharing names: each name at its last place",
       Repeated("methods", {"12", " 15 "}), &model,
       SelectionForm(Options({"Beta", "L'état initial", "Alpha", "Gamma"}),
                     Options({"Décrire", "Construire", "Évaluer"}), ";12;15;")},
      {"reading stops at the first value that is no number", Repeated("methods", {"12", "x", "15"}),
       &model,
       SelectionForm(Options({"Alpha", "Beta", "L'état initial"}),
                     Options({"Construire", "Décrire"}), ";12;")},
      {"a method without contexts", Repeated("methods", {"20", "12"}), &model,
       SelectionForm(Join({{"Il n'y a aucune situation pour cette methode"},
                           Options({"Alpha", "Beta", "L'état initial"})}),
                     Join({{"Il n'y a aucune intention pour cette methode"},
                           Options({"Construire", "Décrire"})}),
                     ";20;12;")},
      {"a negative code", Repeated("methods", {"-3"}), &model,
       SelectionForm(Options({"Beta", "Gamma"}), Options({"Décrire", "Évaluer"}), ";-3;")},
      {"a situation without description", Repeated("methods", {"30"}), &model,
       SelectionForm(Options({"Alpha"}), Options({"Construire"}), ";30;")},
      {"more than 100 names are all offered", Repeated("methods", {"40", "41"}), &many_names,
       SelectionForm(Options(many_situations), Options({"Construire"}), ";40;41;")},
  };
  // The form and the SQL pointer come from the case, so the static-method cases run with no
  // database at all.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectPage(RunPage("goalPick", c.form, c.sql), c.expected);
  }
}

// Twenty-one codes without 10000 are expected to give the subscript error. The static case at 189
// shows that the same count succeeds when 10000 is among them.
TEST(SelectionPage, TwentyOneCodesWithoutTheStaticOneGiveTheErrorResponse) {
  const std::string model = kModel;
  ExpectErrorResponse(RunPage("goalPick", Repeated("methods", Numbers(1, 21)), &model),
                      ErrorText(kSubscriptOutOfRange));
}

// --- matchPick ---

const std::string kEntryForm =
    "<FORM METHOD=\"POST\"TARGET=\"contexte\"ACTION=\"/cgi-win/entryStep.exe\">";
// These two lines make up the whole body of a matchPick page in several of the no-match cases.
const Lines kNoMatch = {
    "<blink><h2>No Context is matched.</h2></blink>",
    "<br><blink><h2>Please clic the Previous Button and then make another choice</h2></blink>"};
// This closes every list form: the submit and reset buttons, then "</form>".
const Lines kButtons = {"<INPUT TYPE=\"submit\" Value=\"Submit your selection\">",
                        "<INPUT TYPE=\"reset\" Value=\"Cancel your selection\">", "</form>"};

// The radio value is the context code as text, posted to entryStep as EntryStep.
std::string Radio(const std::string& code) {
  return "<INPUT TYPE=\"radio\" NAME=\"EntryStep\" VALUE=\"" + code + "\">";
}

// The body is wrapped between the shared header and the closing tags.
Lines Page(const Lines& body) { return Join({kHead, body, {"</BODY></HTML>"}}); }

// The OR list: situation matches, then intention matches (code, name).
Lines AnyList(const std::vector<std::pair<std::string, std::string>>& situation_matches,
              const std::vector<std::pair<std::string, std::string>>& intention_matches) {
  // Each situation match takes 2 lines and each intention match takes 3, because of an extra
  // "<br>". With both lists empty the form and its buttons are still written, as the
  // nameless-context case expects.
  Lines body = {"<font  color=#0000FF size=5>Please choose one of the following context(s) :",
                "<font color=#000000 size=3>", kEntryForm};
  for (const auto& [code, name] : situation_matches) {
    body.push_back(Radio(code));
    body.push_back(name + "<br><br>");
  }
  for (const auto& [code, name] : intention_matches) {
    body.push_back(Radio(code));
    body.push_back(name + "<br><br>");
    body.push_back("<br>");
  }
  return Page(Join({body, {"<br>", "<br>"}, kButtons}));
}

// The AND list (code, name).
Lines AllList(const std::vector<std::pair<std::string, std::string>>& matches) {
  // An empty AND result writes two breaks and the no-match text with no form. This differs from
  // AnyList, which keeps an empty form.
  if (matches.empty()) return Page(Join({{"<br>", "<br>"}, kNoMatch}));
  Lines body = {"<br>", "<br>",
                "<font  color=#0000FF size=5>Please choose one of the following context(s):",
                "<font color=#000000 size=3>", kEntryForm};
  for (const auto& [code, name] : matches) {
    body.push_back(Radio(code));
    body.push_back(name);
    body.push_back("<br><br>");
  }
  return Page(Join({body, kButtons}));
}

// In the first case, context 101 (Alpha, Construire) matches both lists but is listed once, among
// the situations, while 104 matches only Construire. A lowercase "and" falls back to the OR list,
// and a ChaineMeth without semicolons matches nothing.
TEST(MatchingPage, ListsTheMatchingContexts) {
  struct Case {
    const char* label;
    Form form;
    Lines expected;
  } cases[] = {
      {"OR: a context matched by both is offered once, among the situations",
       Concat({{{"OR_AND", "Or"}, {"ChaineMeth", ";12;15;"}},
               Repeated("sitList", {"Alpha"}),
               Repeated("goalPick", {"Construire"})}),
       AnyList({{"101", "Build alpha"}, {"103", "Evaluate alpha"}},
               {{"104", "Build <i>gamma</i>"}})},
      {"OR: intention matches only",
       Concat({{{"OR_AND", "Or"}, {"ChaineMeth", ";12;"}}, Repeated("goalPick", {"Décrire"})}),
       AnyList({}, {{"102", "Describe beta"}, {"106", "État initial"}})},
      {"OR: a name with an apostrophe",
       Concat(
           {{{"OR_AND", "Or"}, {"ChaineMeth", ";12;"}}, Repeated("sitList", {"L'état initial"})}),
       AnyList({{"106", "État initial"}}, {})},
      {"OR: a context without a name is not offered",
       Concat({{{"OR_AND", "Or"}, {"ChaineMeth", ";-3;"}},
               Repeated("sitList", {"Gamma"}),
               Repeated("goalPick", {"Évaluer"})}),
       AnyList({}, {})},
      {"OR: nothing chosen", {{"OR_AND", "Or"}, {"ChaineMeth", ";12;15;"}}, Page(kNoMatch)},
      {"OR: no method code",
       Concat({{{"OR_AND", "Or"}, {"ChaineMeth", "12"}}, Repeated("sitList", {"Alpha"})}),
       Page(kNoMatch)},
      {"AND: situation and intention both match",
       Concat({{{"OR_AND", "And"}, {"ChaineMeth", ";12;15;"}},
               Repeated("sitList", {"Alpha", "Gamma"}),
               Repeated("goalPick", {"Construire"})}),
       AllList({{"101", "Build alpha"}, {"104", "Build <i>gamma</i>"}})},
      {"only the exact word And gives the AND list",
       Concat({{{"OR_AND", "and"}, {"ChaineMeth", ";12;15;"}},
               Repeated("sitList", {"Alpha", "Gamma"}),
               Repeated("goalPick", {"Construire"})}),
       AnyList({{"101", "Build alpha"}, {"103", "Evaluate alpha"}, {"104", "Build <i>gamma</i>"}},
               {})},
      {"AND: no intention chosen",
       Concat({{{"OR_AND", "And"}, {"ChaineMeth", ";12;"}}, Repeated("sitList", {"Alpha"})}),
       AllList({})},
  };
  // The model is copied into a named string because RunPage takes a pointer to the SQL.
  const std::string model = kModel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectPage(RunPage("matchPick", c.form, &model), c.expected);
  }
}

// Each case leaves out one required field. Both are expected to end in the same unknown-field
// error text.
TEST(MatchingPage, MissingFieldGivesTheErrorResponse) {
  struct Case {
    const char* label;
    Form form;
  } cases[] = {
      {"no OR_AND", {{"ChaineMeth", ";12;"}, {"sitList", "Alpha"}}},
      {"no ChaineMeth", {{"OR_AND", "Or"}, {"sitList", "Alpha"}}},
  };
  const std::string model = kModel;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectErrorResponse(RunPage("matchPick", c.form, &model), kUnknownFormField);
  }
}

}  // namespace
}  // namespace quillow::testing
