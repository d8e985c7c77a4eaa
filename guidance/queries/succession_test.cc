/*
 * Tests the succession queries against fixture databases built from SQL text: the
 * first-row-or-minus-one answers of the single-code queries and the errors they let through, the
 * notice of the Flow lookup, the Next lists with their counts and untouched slots, and the plan
 * and context names. Each test creates its FixtureDatabase before any query runs. Most tests walk
 * a table of cases under SCOPED_TRACE, so a failure names its case.
 */
#include "guidance/queries/succession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "guidance/lists.h"
#include "guidance/testing/fixture_database.h"
#include "platform/errors.h"

namespace quillow {
namespace {

using testing::FixtureDatabase;

// Plan 10 holds 1, 2 and 3 as Children; 3 is also held by choice 20. Within
// father 10, 1 is followed by 2 and 3; within father 30, by 4. 5 and 6 belong
// to the top-level flow; 6's Flow row stands under another father.
constexpr char kModel[] = R"sql(
  INSERT INTO Contexte (CodeContexte, Nom) VALUES (1, 'Step one'), (2, 'Step two'),
    (3, 'Step three'), (4, 'Step four'), (5, 'Flow five'), (6, 'Flow six'), (7, NULL),
    (10, 'Plan ten'), (20, 'Choice twenty');
  INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie, PereContexte) VALUES
    (1, 10, 'Father', NULL), (1, 2, 'Next', 10), (1, 3, 'Next', 10), (1, 4, 'Next', 30),
    (10, 1, 'Child', NULL), (10, 2, 'Child', NULL), (10, 3, 'Child', NULL),
    (20, 3, 'Child', NULL), (20, 7, 'Child', NULL),
    (5, 6, 'Flow', 126), (6, 5, 'Flow', 127),
    (8, 70000, 'Father', NULL), (8, 70000, 'Flow', 126), (8, 70000, 'Child', NULL),
    (9, NULL, 'Father', NULL), (9, NULL, 'Flow', 126),
    (11, 1, 'Next', NULL), (12, 1, 'Next', 40000),
    (13, 2, 'Next', 10), (13, 3, 'Next', 10), (13, NULL, 'Next', 10), (13, 70000, 'Next', 10);
)sql";

using SingleCodeQuery = int16_t (*)(int16_t);

// Each case pairs a query with a code of kModel. GetParentContext(13) gives 10 because all four
// rows of 13 have PereContexte 10, so any row may come first. The case for 5 holds only if
// FlowRootContext is 126, the father of 5's Flow row; 6's row stands under 127 and finds nothing.
TEST(SingleCodeQueriesTest, AnswerTheFirstRowOrMinusOne) {
  struct Case {
    const char* label;
    SingleCodeQuery query;
    int16_t code;
    int16_t expected;
  } cases[] = {
      {"father", GetFather, 1, 10},
      {"no father", GetFather, 2, -1},
      {"child owner", GetChildOwner, 2, 10},
      {"owner of nothing", GetChildOwner, 10, -1},
      {"parent of whatever kind of row", GetParentContext, 13, 10},
      {"no association row", GetParentContext, 4, -1},
      {"flow successor", GetFlowSuccessor, 5, 6},
      {"flow row under another father", GetFlowSuccessor, 6, -1},
      {"no flow row", GetFlowSuccessor, 1, -1},
  };
  FixtureDatabase database(kModel);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.query(c.code), c.expected);
  }
}

// Codes 8 and 9 carry CodeAssocie 70000 and Null in their Father and Flow rows. For GetChildOwner,
// 70000 - 65536 = 4464 is the CodeAssocie of the row added below, whose CodeContexte 70000 does
// not fit 16 bits.
TEST(SingleCodeQueriesTest, BadValuesReachTheCaller) {
  struct Case {
    const char* label;
    SingleCodeQuery query;
    int16_t code;
    int32_t error;
  } cases[] = {
      {"father beyond 16 bits", GetFather, 8, kOverflow},
      {"null father", GetFather, 9, kInvalidUseOfNull},
      {"owner beyond 16 bits", GetChildOwner, 70000 - 65536, kOverflow},
      {"null parent", GetParentContext, 11, kInvalidUseOfNull},
      {"parent beyond 16 bits", GetParentContext, 12, kOverflow},
      {"flow successor beyond 16 bits", GetFlowSuccessor, 8, kOverflow},
      {"null flow successor", GetFlowSuccessor, 9, kInvalidUseOfNull},
  };
  FixtureDatabase database(kModel);
  // The only Child row that holds 4464, so GetChildOwner(4464) reads the owner 70000.
  database.Execute(
      "INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie) VALUES (70000, 4464, "
      "'Child');");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      c.query(c.code);
      // Reached only when the query returned instead of raising.
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), c.error);
    }
  }
}

TEST(GetFlowSuccessorTest, NoticesWhenThereIsNone) {
  FixtureDatabase database(kModel);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(GetFlowSuccessor(6), -1);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("aucun enregistrement n'est trouvé"),
            std::string::npos);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(GetFlowSuccessor(5), 6);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Any slot still holding 777 after a query was not written by it.
constexpr int16_t kOldCode = 777;

CodeList OldSteps() {
  CodeList steps;
  // The loop runs up to MaxListEntries itself, so slot 0 and the last slot start at 777 too.
  for (int i = 0; i <= MaxListEntries; ++i) steps[i] = kOldCode;
  return steps;
}

// Row order is not fixed, so the listed slots are sorted before comparing. Code 13 has four Next
// rows under 10: the Null one and the 70000 one still count but keep 777, giving the sorted list
// {2, 3, 777, 777} and a count of 4.
TEST(GetNextAssociatesTest, ListsTheNextStepsWithinAFather) {
  struct Case {
    const char* label;
    int16_t code;
    int16_t father;
    std::vector<int> expected;  // in code order
  } cases[] = {
      {"within father 10", 1, 10, {2, 3}},
      {"within father 30", 1, 30, {4}},
      {"within a father without steps", 1, 126, {}},
      // A Null step and one beyond 16 bits leave their slots; the rows count.
      {"bad steps", 13, 10, {2, 3, kOldCode, kOldCode}},
      {"no row: the father -1", 2, -1, {}},
  };
  FixtureDatabase database(kModel);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CodeList steps = OldSteps();
    const int16_t count = GetNextAssociates(c.code, c.father, steps);
    // ASSERT, because the slots read below depend on the count.
    ASSERT_EQ(count, static_cast<int16_t>(c.expected.size()));
    std::vector<int> listed;
    for (int i = 1; i <= count; ++i) listed.push_back(steps[i]);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.expected);
    EXPECT_EQ(steps[0], kOldCode);
    // The slot after the last counted one was not written either.
    EXPECT_EQ(steps[count + 1], kOldCode);
  }
}

// The recursive select yields i = 1 to 101, so code 1 has 101 Next rows under 10 with codes 1001
// to 1101. The count reports all 101 rows; only slots up to MaxListEntries are checked, each of
// which must hold a written code.
TEST(GetNextAssociatesTest, CountsEveryRowButFillsOnlyTheSlots) {
  FixtureDatabase database(R"sql(
    INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie, PereContexte)
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 101)
      SELECT 1, 1000 + i, 'Next', 10 FROM n;
  )sql");
  CodeList steps;
  ASSERT_EQ(GetNextAssociates(1, 10, steps), 101);
  for (int i = 1; i <= MaxListEntries; ++i) ASSERT_GT(steps[i], 1000) << "slot " << i;
}

// Every row of 1 stands under father 30, so the parent is 30 and the Next steps are 4 and 5. The
// row of 3 under 30 belongs to another code and is not counted. Code 2 has no row, asks for father
// -1, gets 0 and leaves slot 1 at 777.
TEST(GetNextAssociatesByParentTest, AsksWithinTheFatherOfTheFirstRow) {
  FixtureDatabase database(R"sql(
    INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie, PereContexte) VALUES
      (1, 10, 'Father', 30), (1, 4, 'Next', 30), (1, 5, 'Next', 30), (3, 6, 'Next', 30);
  )sql");
  CodeList steps = OldSteps();
  ASSERT_EQ(GetNextAssociatesByParent(1, steps), 2);
  std::vector<int> listed = {steps[1], steps[2]};
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<int>{4, 5}));

  CodeList untouched = OldSteps();
  EXPECT_EQ(GetNextAssociatesByParent(2, untouched), 0);
  EXPECT_EQ(untouched[1], kOldCode);
}

// Code 5 has no Child row, so its owner is -1, which names nothing and keeps "old plan". Code 99
// has no rows at all. Code 7 is held by choice 20, but its own Nom is Null, so names[2] keeps "old
// context". Slot 0 is never written.
TEST(GetPlanAndContextNamesTest, NamesThePlanAndTheContext) {
  struct Case {
    const char* label;
    int16_t code;
    std::string plan;
    std::string context;
  } cases[] = {
      {"component of a plan", 1, "Plan ten", "Step one"},
      {"held by nothing", 5, "old plan", "Flow five"},
      {"no Contexte row", 99, "old plan", "old context"},
      {"null name", 7, "Choice twenty", "old context"},
  };
  FixtureDatabase database(kModel);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    NamesPair names;
    names[0] = "slot zero";
    names[1] = "old plan";
    names[2] = "old context";
    GetPlanAndContextNames(c.code, names);
    EXPECT_EQ(names[0], "slot zero");
    EXPECT_EQ(names[1], c.plan);
    EXPECT_EQ(names[2], c.context);
  }
}

TEST(GetPlanAndContextNamesTest, NamesTheOwnerThatGetChildOwnerAnswers) {
  // 3 is held by plan 10 and by choice 20; whichever row comes first names both.
  FixtureDatabase database(kModel);
  // The owner is read first, so the expected name follows whichever of the two Child rows the
  // database returns.
  const int16_t owner = GetChildOwner(3);
  ASSERT_TRUE(owner == 10 || owner == 20) << owner;
  NamesPair names;
  GetPlanAndContextNames(3, names);
  EXPECT_EQ(names[1], owner == 10 ? "Plan ten" : "Choice twenty");
  EXPECT_EQ(names[2], "Step three");
}

// Code 1 is held by owner 70000, so GetChildOwner overflows before any name is read.
TEST(GetPlanAndContextNamesTest, TheOwnerLookupIsNotGuarded) {
  FixtureDatabase database(R"sql(
    INSERT INTO Contexte (CodeContexte, Nom) VALUES (1, 'Step one');
    INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie) VALUES (70000, 1, 'Child');
  )sql");
  NamesPair names;
  EXPECT_THROW(GetPlanAndContextNames(1, names), RuntimeError);
}

}  // namespace
}  // namespace quillow
