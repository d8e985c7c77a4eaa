#include "guidance/pages/selection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "gateway/request.h"
#include "guidance/lists.h"
#include "guidance/testing/fixture_database.h"
#include "platform/errors.h"

namespace quillow {
namespace {

using testing::CapturedPage;
using testing::FixtureDatabase;
using testing::Form;
using testing::Methods;
using testing::SetForm;

TEST(ReadMethodChoicesTest, ReadsUntilTheFirstFailure) {
  std::vector<std::string> twenty_one;
  for (int k = 1; k <= 21; ++k) twenty_one.push_back(std::to_string(k));
  std::vector<std::string> twenty_then_text(twenty_one.begin(), twenty_one.end() - 1);
  twenty_then_text.push_back("x");

  struct Case {
    const char* label;
    Form form;
    int16_t count;
    std::vector<int16_t> codes;  // slots 1 to min(count, 20)
  } cases[] = {
      {"no field", {}, 0, {}},
      {"a repeat without the first", {{"methods_1", "12"}}, 0, {}},
      {"empty value", Methods({""}), 0, {}},
      {"letters", Methods({"abc"}), 0, {}},
      {"blanks around", Methods({"  12 "}), 1, {12}},
      {"stops at a value that is no number", Methods({"7", "x", "9"}), 1, {7}},
      {"halves to even", Methods({"12.5", "13.5", "-3"}), 3, {12, 14, -3}},
      {"beyond 16 bits", Methods({"5", "40000", "6"}), 1, {5}},
      {"twenty and a text", Methods(twenty_then_text), 20, {1,  2,  3,  4,  5,  6,  7,
                                                            8,  9,  10, 11, 12, 13, 14,
                                                            15, 16, 17, 18, 19, 20}},
      {"a 21st value counts but is not held", Methods(twenty_one), 21, {1,  2,  3,  4,  5,  6,  7,
                                                                        8,  9,  10, 11, 12, 13, 14,
                                                                        15, 16, 17, 18, 19, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SetForm(c.form);
    MethodCodeList codes;
    EXPECT_EQ(ReadMethodChoices(codes), c.count);
    for (std::size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(codes[i + 1], c.codes[i]) << i + 1;
  }
  SetForm({});
}

TEST(HasStaticMethodTest, FindsTheStaticCodeOrFailsPastTheLastSlot) {
  MethodCodeList codes;
  for (int i = 1; i <= 20; ++i) codes[i] = static_cast<int16_t>(i);
  EXPECT_EQ(HasStaticMethod(20, codes), 0);
  EXPECT_THROW(HasStaticMethod(21, codes), RuntimeError);
  codes[20] = StaticMethodCode;
  EXPECT_EQ(HasStaticMethod(21, codes), 1);
  EXPECT_EQ(HasStaticMethod(19, codes), 0);
}

TEST(JoinMethodCodesTest, PrecedesEachCodeBySemicolonAndEndsWithOne) {
  struct Case {
    std::vector<int16_t> codes;
    std::string text;
  } cases[] = {
      {{}, ";"},
      {{12, 15}, ";12;15;"},
      {{-3}, ";-3;"},
      {{0, 10000, -32768}, ";0;10000;-32768;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    MethodCodeList codes;
    for (std::size_t i = 0; i < c.codes.size(); ++i) codes[static_cast<int>(i) + 1] = c.codes[i];
    EXPECT_EQ(JoinMethodCodes(codes, static_cast<int16_t>(c.codes.size())), c.text);
  }
}

// Method 1 has the situations Null, "Alpha" and "beta"; method 2 an empty
// name and "alpha"; method 3 "Alpha" again and "delta"; method 4 no context.
constexpr char kOptions[] = R"sql(
  INSERT INTO Methode VALUES (1, 'One'), (2, 'Two'), (3, 'Three'), (4, 'Four');
  INSERT INTO Situation (CodeSituation, DescriptionFormelle) VALUES
    (1, NULL), (2, 'Alpha'), (3, 'beta'), (4, 'alpha'), (5, ''), (6, 'delta');
  INSERT INTO Contexte (CodeContexte, Nom, CodeSituation, CodeIntention) VALUES
    (11, 'a', 1, 1), (12, 'b', 2, 1), (13, 'c', 3, 1), (21, 'd', 5, 1), (22, 'e', 4, 1),
    (31, 'f', 2, 1), (32, 'g', 6, 1);
  INSERT INTO MethodSet VALUES (11, 1), (12, 1), (13, 1), (21, 2), (22, 2), (31, 3), (32, 3);
)sql";

TEST(WriteSituationOptionsTest, OffersEachNameOnceAtItsLastPlace) {
  FixtureDatabase database(kOptions);
  struct Case {
    const char* label;
    std::vector<int16_t> methods;
    std::vector<std::string> lines;
  } cases[] = {
      {"a Null name gives no option", {1}, {"<option>Alpha", "<option>beta"}},
      {"letter case makes two names; an empty name gives no option",
       {1, 2},
       {"<option>Alpha", "<option>beta", "<option>alpha"}},
      {"a shared name stands at its later place",
       {1, 3},
       {"<option>beta", "<option>Alpha", "<option>delta"}},
      {"no-row line before the options",
       {1, 4},
       {"Il n'y a aucune situation pour cette methode", "<option>Alpha", "<option>beta"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MethodCodeList codes;
    for (std::size_t i = 0; i < c.methods.size(); ++i) {
      codes[static_cast<int>(i) + 1] = c.methods[i];
    }
    CapturedPage page;
    WriteSituationOptions(static_cast<int16_t>(c.methods.size()), codes);
    EXPECT_EQ(page.lines(), c.lines);
  }
}

// Twenty methods, each with one context whose situation and intention are
// named after it.
std::string TwentyMethods() {
  std::string sql;
  for (int k = 1; k <= 20; ++k) {
    const std::string n = std::to_string(k);
    sql += "INSERT INTO Methode VALUES (" + n + ", 'M" + n + "');\n";
    sql += "INSERT INTO Situation (CodeSituation, DescriptionFormelle) VALUES (" + n + ", 'S" + n +
           "');\n";
    sql +=
        "INSERT INTO Intention (CodeIntention, NameIntention) VALUES (" + n + ", 'I" + n + "');\n";
    sql += "INSERT INTO Contexte (CodeContexte, Nom, CodeSituation, CodeIntention) VALUES (" + n +
           ", 'C" + n + "', " + n + ", " + n + ");\n";
    sql += "INSERT INTO MethodSet VALUES (" + n + ", " + n + ");\n";
  }
  return sql;
}

// Another program locks the database from the third query of the page on and
// keeps it: the situation writer skips the queries of methods 3 to 20, and the
// intention writer's first query fails before its trap is armed, which ends
// the page in the error response. The run waits for the lock once, about two
// seconds in all, not two seconds for every skipped query.
TEST(WriteSituationOptionsTest, ALockPartWayThroughThePageIsWaitedForOnceInTheRun) {
  FixtureDatabase database(TwentyMethods());
  MethodCodeList codes;
  for (int k = 1; k <= 20; ++k) codes[k] = static_cast<int16_t>(k);
  CapturedPage page;
  const auto start = std::chrono::steady_clock::now();
  int32_t error = 0;
  {
    testing::LockFromQuery lock(database.path(), 3);
    WriteSituationOptions(20, codes);
    try {
      WriteIntentionOptions(20, codes);
    } catch (const RuntimeError& failure) {
      error = failure.number();
    }
  }
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(page.lines(), (std::vector<std::string>{"<option>S1", "<option>S2"}));
  EXPECT_EQ(error, kDbEngineErrorBase + 5);  // the database is locked
  // A wait of its own for every one of the 19 failing queries would take 38 s.
  EXPECT_LT(waited, std::chrono::seconds(15));
}

}  // namespace
}  // namespace quillow
