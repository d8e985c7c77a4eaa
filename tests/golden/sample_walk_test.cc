// Walks the whole dialogue over the sample process model, as a user's browser
// would, by profiles: the method list, the selection, the matching contexts,
// then every context, every button of its kind, its next steps and its
// examples. Every page must come back as a page, never as the error response.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/cgi_harness.h"

namespace quillow::testing {
namespace {

// Reads the file in binary mode, so line endings come back unchanged, and returns its whole
// content as one string.
std::string ReadSource(const std::string& relative) {
  std::ifstream file(std::string(QUILLOW_SOURCE_DIR) + "/" + relative, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// Every first group of pattern in the page's lines.
std::vector<std::string> Captures(const CgiResult& page, const std::string& pattern) {
  // Only the first match on each line is kept, so a line holding two matching fields adds one
  // value. The pattern is matched ignoring case, so NAME= also finds name=, and it must have a
  // capture group.
  std::vector<std::string> found;
  const std::regex re(pattern, std::regex::icase);
  for (const std::string& line : page.lines) {
    std::smatch match;
    if (std::regex_search(line, match, re)) found.push_back(match[1]);
  }
  return found;
}

// One row of the sample model's Contexte table: its code, its Type (the kind that picks the button
// program below), and whether any of its examples has a NULL GraphExemple.
struct SampleContext {
  int code;
  std::string type;
  bool null_example_picture;
};

class SampleWalk : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so both tests use the same site folder, database and site
  // configuration through site_.
  static void SetUpTestSuite() {
    site_ = new SiteFixture;
    site_->MakeDatabase(ReadSource("samples/process_model.sql"));
    site_->UseStandardSiteConfig();
  }
  // Deleting the fixture also ends its TempFolder, the folder that stands for drive C.
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }

  // The contexts of the sample model, read straight from its database.
  static std::vector<SampleContext> Contexts() {
    // Reads the same database file the programs open, found through PosixPath, and opens it
    // read-only so the walk cannot change it.
    sqlite3* db = nullptr;
    sqlite3_open_v2(site_->PosixPath(SiteFixture::kDatabasePath).c_str(), &db, SQLITE_OPEN_READONLY,
                    nullptr);
    sqlite3_stmt* statement = nullptr;
    // The EXISTS column is 1 when any example linked through EnsembleExemples has no picture.
    // Ordering by code keeps the walk in the same order on every run.
    sqlite3_prepare_v2(db,
                       "SELECT CodeContexte, Type, EXISTS (SELECT 1 FROM EnsembleExemples s "
                       "JOIN Exemple e ON e.CodeExemple = s.CodeExemple "
                       "WHERE s.CodeContexte = c.CodeContexte AND e.GraphExemple IS NULL) "
                       "FROM Contexte c ORDER BY CodeContexte",
                       -1, &statement, nullptr);
    std::vector<SampleContext> contexts;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      contexts.push_back({sqlite3_column_int(statement, 0),
                          reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)),
                          sqlite3_column_int(statement, 2) != 0});
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return contexts;
  }

  // Runs the call and checks that a page (not the error response) came back.
  static CgiResult Page(const CgiCall& call, const std::string& label) {
    // EXPECT rather than ASSERT lets the walk go on, so every failing page is reported with its
    // label and raw response.
    CgiResult result = RunProgram(*site_, call);
    EXPECT_EQ(result.exit_status, 0) << label << "\n" << result.raw;
    EXPECT_FALSE(result.lines.empty()) << label;
    // Checked first so that an empty response is never indexed.
    if (!result.lines.empty()) {
      EXPECT_EQ(result.lines[0], "Content-type: text/html") << label << "\n" << result.raw;
    }
    return result;
  }

  static SiteFixture* site_;
};

// The single fixture shared by the suite, built in SetUpTestSuite.
SiteFixture* SampleWalk::site_ = nullptr;

TEST_F(SampleWalk, FromTheMethodListToTheMatchingContexts) {
  const CgiResult methods = Page({.program = "wayPick"}, "method list");
  // Signed integer codes of the methods offered. At least four are needed: the static one plus
  // several to select.
  std::vector<std::string> codes = Captures(methods, R"re(NAME="methods" Value="(-?\d+)")re");
  ASSERT_GE(codes.size(), 4u);

  // The static method sends the frame to its own page.
  const CgiResult static_method =
      Page({.program = "goalPick", .form = {{"methods", "10000"}}}, "static method");
  EXPECT_NE(static_method.raw.find("/VoraProjWeb/methVora.htm"), std::string::npos);

  // Repeated fields are named as CgiCall expects. For example, codes {10000, 3, 7, 12} give
  // methods=3, methods_1=7, methods_2=12 and the chain ";3;7;12;".
  std::vector<std::pair<std::string, std::string>> chosen;
  std::string chain = ";";
  for (const std::string& code : codes) {
    if (code == "10000") continue;
    chosen.emplace_back(chosen.empty() ? "methods" : "methods_" + std::to_string(chosen.size()),
                        code);
    chain += code + ";";
  }
  const CgiResult selection = Page({.program = "goalPick", .form = chosen}, "selection");
  // The selection page must carry the chain back in a hidden value, in exactly this form.
  EXPECT_NE(selection.raw.find(R"(Value = ")" + chain + R"(">)"), std::string::npos);

  // The options of the two selections, in the page's order.
  std::vector<std::string> situations, intentions;
  bool in_situations = false, in_intentions = false;
  // A line naming sitList or goalPick opens that list and "</select>" closes both. Each "<option>"
  // line adds the text after its eight-character tag to the list that is open.
  for (const std::string& line : selection.lines) {
    if (line.find(R"(name="sitList")") != std::string::npos) in_situations = true;
    if (line.find(R"(name="goalPick")") != std::string::npos) in_intentions = true;
    if (line == "</select>") in_situations = in_intentions = false;
    if (line.rfind("<option>", 0) == 0) {
      (in_situations ? situations : intentions).push_back(line.substr(8));
    }
  }
  ASSERT_GE(situations.size(), 12u);
  ASSERT_GE(intentions.size(), 12u);

  // Posts every situation and every intention together with the chain, once for each connective.
  // Each matching page must offer at least one entry context, and every one of them must open
  // through entryStep.
  for (const char* connective : {"Or", "And"}) {
    std::vector<std::pair<std::string, std::string>> form;
    for (std::size_t i = 0; i < situations.size(); ++i) {
      form.emplace_back(i == 0 ? "sitList" : "sitList_" + std::to_string(i), situations[i]);
    }
    for (std::size_t i = 0; i < intentions.size(); ++i) {
      form.emplace_back(i == 0 ? "goalPick" : "goalPick_" + std::to_string(i), intentions[i]);
    }
    form.emplace_back("OR_AND", connective);
    form.emplace_back("ChaineMeth", chain);
    const CgiResult matching =
        Page({.program = "matchPick", .form = form}, std::string("matching ") + connective);
    const std::vector<std::string> entries =
        Captures(matching, R"re(NAME="EntryStep" VALUE="(-?\d+)")re");
    EXPECT_FALSE(entries.empty()) << connective;
    for (const std::string& entry : entries) {
      Page({.program = "entryStep", .form = {{"EntryStep", entry}}}, "entry " + entry);
    }
  }
}

TEST_F(SampleWalk, EveryContextWithItsButtonsNextStepsAndExamples) {
  // Keyed by context Type: the program behind that kind's buttons, the HidVar word of its second
  // page, and the radio field of its sub-choices. Only Plan and Choice have a radio field.
  const std::map<std::string, std::string> button_program = {
      {"Executable", "actStep"}, {"Plan", "schemeStep"}, {"Choice", "forkStep"}};
  const std::map<std::string, std::string> second_page_word = {
      {"Executable", "GlobalV"}, {"Plan", "GlobalV"}, {"Choice", "HowTo"}};
  const std::map<std::string, std::string> radio = {{"Plan", "Components"},
                                                    {"Choice", "Alternatives"}};

  const std::vector<SampleContext> contexts = Contexts();
  ASSERT_GE(contexts.size(), 25u);
  std::set<std::string> kinds;
  for (const SampleContext& context : contexts) {
    const std::string code = std::to_string(context.code);
    // Every failure inside this iteration is labelled with the context's code and kind.
    SCOPED_TRACE("context " + code + " (" + context.type + ")");
    kinds.insert(context.type);
    const CgiResult page =
        Page({.program = "entryStep", .form = {{"EntryStep", code}}}, "context page");
    Page({.program = "followStep", .form = {{"NextStep", code}}}, "as a next step");
    Page({.program = "sampleStep", .query = code}, "examples");

    // The older examples program stops at an example without a picture.
    const CgiResult about = RunProgram(*site_, {.program = "aboutStep", .query = code});
    // RunProgram is called directly because Page would demand status 0. Exit 1 is expected exactly
    // when the context has an example with no picture.
    EXPECT_EQ(about.exit_status, context.null_example_picture ? 1 : 0) << about.raw;

    // at() throws std::out_of_range for a Type outside the three kinds, and gtest reports that as
    // a failure of the test.
    const std::string& program = button_program.at(context.type);
    Page({.program = program,
          .form = {{"HidVar", second_page_word.at(context.type)}, {"HidCxt", code}}},
         "second page");
    const CgiResult next =
        Page({.program = program, .form = {{"HidVar", "Next"}, {"HidCxt", code}}}, "next");
    // Every next step listed on the Next page must itself open through followStep.
    for (const std::string& step : Captures(next, R"re(NAME="NextStep" VALUE="(-?\d+)")re")) {
      Page({.program = "followStep", .form = {{"NextStep", step}}}, "next step " + step);
    }
    if (radio.count(context.type) != 0) {
      const std::string field = radio.at(context.type);
      // The radio values are read from the context page given by entryStep, and each one is run
      // with HidVar Execute.
      for (const std::string& chosen :
           Captures(page, "NAME=\"" + field + "\" VALUE=\"(-?\\d+)\"")) {
        Page({.program = program,
              .form = {{"HidVar", "Execute"}, {"HidCxt", code}, {field, chosen}}},
             "execute " + chosen);
      }
    }
  }
  // The sample must contain all three kinds, so that each button program is exercised.
  EXPECT_EQ(kinds, (std::set<std::string>{"Choice", "Executable", "Plan"}));
}

}  // namespace
}  // namespace quillow::testing
