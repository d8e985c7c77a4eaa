/*
 * Checks three request parsers against fixed case tables. SplitMethodCodes turns
 * semicolon-delimited text into 16-bit codes and empties the text. ReadMultiValueField collects a
 * repeated form field from the global Request. GetSituationCodes looks up situation names in a
 * fixture database. Every result list is read from slot 1.
 */
#include "guidance/pages/matching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gateway/request.h"
#include "guidance/lists.h"
#include "guidance/testing/fixture_database.h"
#include "platform/errors.h"

namespace quillow {
namespace {

using testing::FixtureDatabase;

// A token counts only once a semicolon closes it, so "12;15" yields 12 alone. The first
// non-numeric token ends the split, so ";x;12;" yields nothing. Halves round to the even code:
// 12.5 gives 12 and 13.5 gives 14.
TEST(SplitMethodCodesTest, TakesNumericTokensClosedBySemicolon) {
  struct Case {
    std::string text;
    std::vector<int16_t> codes;
  } cases[] = {
      {";12;15;", {12, 15}}, {"12;15", {12}},  {";;12;", {12}},
      {";x;12;", {}},        {"7;x;12;", {7}}, {"", {}},
      {";-3;", {-3}},        {"; 4 ;", {4}},   {";12.5;13.5;", {12, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    MethodCodeList codes;
    const int16_t count = SplitMethodCodes(codes, text);
    // The text is consumed even when the split stops early at a bad token.
    EXPECT_EQ(text, "");
    ASSERT_EQ(count, static_cast<int16_t>(c.codes.size()));
    for (int16_t i = 1; i <= count; ++i) EXPECT_EQ(codes[i], c.codes[i - 1]) << i;
  }
}

// Twenty-one codes overflow the list's twenty slots, and 70000 does not fit in 16 bits.
TEST(SplitMethodCodesTest, FailsPastTwentyCodesAndBeyondSixteenBits) {
  struct Case {
    const char* label;
    std::string text;
    int32_t error;
  } cases[] = {
      {"21 codes", ";1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;", kSubscriptOutOfRange},
      {"beyond 16 bits", ";12;70000;", kOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = c.text;
    MethodCodeList codes;
    try {
      SplitMethodCodes(codes, text);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), c.error);
    }
  }
}

TEST(ReadMultiValueFieldTest, ReadsRepeatsUpToFifty) {
  struct Case {
    const char* label;
    std::vector<std::string> names;  // the fields of the request, value = name
    int16_t count;
  } cases[] = {
      {"absent", {}, 0},
      {"three", {"sitList", "sitList_1", "sitList_2"}, 3},
      {"stops at a gap", {"sitList", "sitList_2"}, 1},
      {"other fields only", {"goalPick", "sitList_1"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Request is global, so each case resets the field count before adding its own fields.
    Request.FormFieldCount = 0;
    for (const std::string& name : c.names) {
      // Each value is the name with spaces around it, and the expected value is the bare name, so
      // values come back trimmed.
      Request.FormFieldList[Request.FormFieldCount++] = {name, " " + name + " "};
    }
    ChosenNameList values;
    const int16_t count = ReadMultiValueField(values, "sitList");
    ASSERT_EQ(count, c.count);
    for (int16_t i = 1; i <= count; ++i) EXPECT_EQ(values[i], c.names[i - 1]);
  }

  // 60 repeats: the first 50 are kept, the rest ignored.
  Request.FormFieldCount = 0;
  // Sixty unbroken repeats, goalPick then goalPick_1 to goalPick_59.
  for (int k = 0; k < 60; ++k) {
    const std::string name =
        k == 0 ? "goalPick" : std::string("goalPick_").append(std::to_string(k));
    Request.FormFieldList[Request.FormFieldCount++] = {name,
                                                       std::string("v").append(std::to_string(k))};
  }
  ChosenNameList values;
  EXPECT_EQ(ReadMultiValueField(values, "goalPick"), 50);
  // Slot 50 holds the value of goalPick_49, which shows the cap is fifty values.
  EXPECT_EQ(values[50], "v49");
  // This clears the fields so later tests do not see them.
  Request.FormFieldCount = 0;
}

TEST(GetSituationCodesTest, GivesEveryRowOfEachNameInTheOrderOfTheNames) {
  // The name Alpha has two rows (codes 1 and 3), and two names carry apostrophes.
  FixtureDatabase database(R"sql(
    INSERT INTO Situation (CodeSituation, DescriptionFormelle) VALUES
      (1, 'Alpha'), (2, 'L''état initial'), (3, 'Alpha'), (4, 'Beta'), (5, 'x'' OR ''1''=''1');
  )sql");
  struct Case {
    const char* label;
    std::vector<std::string> names;
    std::vector<int16_t> codes;
  } cases[] = {
      {"a name of two rows", {"Beta", "Alpha"}, {4, 1, 3}},
      {"an apostrophe is matched as itself", {"L'état initial"}, {2}},
      {"a name that looks like a condition", {"x' OR '1'='1"}, {5}},
      {"no such name", {"Gamma", "alpha'"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ChosenNameList names;
    for (std::size_t i = 0; i < c.names.size(); ++i) names[static_cast<int>(i) + 1] = c.names[i];
    ChosenCodeList codes;
    // Codes follow the order of the names, then row order within each name: "Beta", "Alpha" gives
    // 4, 1, 3.
    const int16_t count = GetSituationCodes(names, codes, static_cast<int16_t>(c.names.size()));
    ASSERT_EQ(count, static_cast<int16_t>(c.codes.size()));
    for (int16_t i = 1; i <= count; ++i) EXPECT_EQ(codes[i], c.codes[i - 1]) << i;
  }
}

}  // namespace
}  // namespace quillow
