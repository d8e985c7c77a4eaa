/*
 * Tests the component queries against kModel and small inline fixtures. Lists are prefilled with
 * an old code and name, so a slot a query leaves alone shows up: slot 0, slots above the count,
 * and slots whose field was Null or beyond 16 bits. The queries ask for no row order, so most
 * checks compare sorted (code, name) pairs. The pairing tests instead compare GetChildArguments
 * and GetAlternativesWithArguments slot by slot with GetAssociates. GetChildArgumentCodes is
 * checked for its no-row line, and GetArgs for its notice, for apostrophes in the kind and for a
 * Null argument.
 */
#include "guidance/queries/components.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "guidance/lists.h"
#include "guidance/testing/argument_order_model.h"
#include "guidance/testing/fixture_database.h"
#include "platform/errors.h"

namespace quillow {
namespace {

using testing::CapturedPage;
using testing::FixtureDatabase;

// Plan 1: Children 2, 3, 4, 6 and 99 (no Contexte row); starts with 2 (also a
// Child) and 5 (no Child); 6 is a start of context 7 only.
// Context 20: the same Child twice. Choice 30: a Child with a Null name and
// one whose code is beyond 16 bits. Choice 40: Children with arguments.
constexpr char kModel[] = R"sql(
  INSERT INTO Contexte (CodeContexte, Nom) VALUES (1, 'Plan one'), (2, 'Start A'),
    (3, 'Comp B'), (4, 'Comp C'), (5, 'Start only D'), (6, 'Started elsewhere E'),
    (7, 'Other plan'), (8, NULL), (70000, 'Too big'), (20, 'Twice'), (30, 'Choice'),
    (40, 'Argued choice'), (41, 'Alt 41'), (42, 'Alt 42'), (43, 'Alt 43'), (44, 'Alt 44');
  INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie, CodeArgument) VALUES
    (1, 2, 'Child', NULL), (1, 3, 'Child', NULL), (1, 4, 'Child', NULL), (1, 6, 'Child', NULL),
    (1, 99, 'Child', NULL), (1, 2, 'Start', NULL), (1, 5, 'Start', NULL), (7, 6, 'Start', NULL),
    (20, 3, 'Child', NULL), (20, 3, 'Child', NULL),
    (30, 8, 'Child', NULL), (30, 70000, 'Child', NULL), (30, 4, 'Child', NULL),
    (40, 41, 'Child', 1), (40, 42, 'Child', 2), (40, 43, 'Child', 3), (40, 44, 'Child', 9),
    (40, 45, 'Child', 1), (60, 61, 'Child', NULL), (60, 62, 'Child', 70000),
    (70, 71, 'It''s', 1);
  INSERT INTO Argument VALUES (1, 'because one'), (2, NULL), (3, 'because three'), (70000, 'x');
)sql";

// No fixture row holds these values, so a slot that still has one was never written.
constexpr int16_t kOldCode = 777;
constexpr char kOldName[] = "old";

// Lists as a caller might pass them after an earlier use: every slot holds a
// value, so that a slot a query leaves alone shows.
CodeList OldCodes() {
  // Slot 0 is filled too: the queries start at slot 1, and ExpectOldAbove checks that slot 0 is
  // unchanged.
  CodeList codes;
  for (int i = 0; i <= MaxListEntries; ++i) codes[i] = kOldCode;
  return codes;
}
NameList OldNames() {
  NameList names;
  for (int i = 0; i <= MaxListEntries; ++i) names[i] = kOldName;
  return names;
}

using Entry = std::pair<int, std::string>;

// Slots 1..count as (code, name) pairs, in code order: the queries ask for no
// row order.
std::vector<Entry> Entries(int count, const CodeList& codes, const NameList& names) {
  // Sorting orders the pairs by code, then by name. For context 30 that gives {4, "Comp C"}, {8,
  // "old"}, then {777, "Too big"}.
  std::vector<Entry> entries;
  for (int i = 1; i <= count; ++i) entries.emplace_back(codes[i], names[i]);
  std::sort(entries.begin(), entries.end());
  return entries;
}

// ASSERT stops at the first stray slot, so a bad list reports once and not once for every slot
// above it.
void ExpectOldAbove(int count, const CodeList& codes, const NameList& names) {
  EXPECT_EQ(codes[0], kOldCode);
  EXPECT_EQ(names[0], kOldName);
  for (int i = count + 1; i <= MaxListEntries; ++i) {
    ASSERT_EQ(codes[i], kOldCode) << "slot " << i;
    ASSERT_EQ(names[i], kOldName) << "slot " << i;
  }
}

TEST(ComponentListsTest, ListTheAssociationsOfTheirKind) {
  using Query = int16_t (*)(int16_t, CodeList&, NameList&);
  // Plan 1's Child 99 has no Contexte row, so the join drops it and the count is 4, not 5. Context
  // 7's only association is a Start, so it has no non-start children.
  struct Case {
    const char* label;
    Query query;
    int16_t code;
    std::vector<Entry> expected;
  } cases[] = {
      {"children with a Contexte row",
       GetAssociates,
       1,
       {{2, "Start A"}, {3, "Comp B"}, {4, "Comp C"}, {6, "Started elsewhere E"}}},
      {"the same child twice", GetAssociates, 20, {{3, "Comp B"}, {3, "Comp B"}}},
      // A Null name leaves its slot as it was; a code beyond 16 bits too. Both rows count.
      {"children with bad fields",
       GetAssociates,
       30,
       {{4, "Comp C"}, {8, kOldName}, {kOldCode, "Too big"}}},
      {"no children", GetAssociates, 2, {}},
      {"starts, also without a child", GetStarts, 1, {{2, "Start A"}, {5, "Start only D"}}},
      {"no starts", GetStarts, 30, {}},
      // 2 starts plan 1 and 6 starts context 7: neither is listed.
      {"children that start nothing", GetNonStartAssociates, 1, {{3, "Comp B"}, {4, "Comp C"}}},
      {"non-start children with bad fields",
       GetNonStartAssociates,
       30,
       {{4, "Comp C"}, {8, kOldName}, {kOldCode, "Too big"}}},
      {"no non-start children", GetNonStartAssociates, 7, {}},
  };
  FixtureDatabase database(kModel);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    CodeList codes = OldCodes();
    NameList names = OldNames();
    const int16_t count = c.query(c.code, codes, names);
    // The count is checked first because Entries reads exactly count slots.
    ASSERT_EQ(count, static_cast<int16_t>(c.expected.size()));
    EXPECT_EQ(Entries(count, codes, names), c.expected);
    ExpectOldAbove(count, codes, names);
  }
}

// Context 1 gets 101 Child associations with codes 1001 to 1101, named "Item 1" to "Item 101".
TEST(ComponentListsTest, CountEveryRowButFillOnlyTheSlots) {
  FixtureDatabase database(R"sql(
    INSERT INTO Contexte (CodeContexte, Nom)
      WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 101)
      SELECT 1000 + i, 'Item ' || i FROM n;
    INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie)
      SELECT 1, CodeContexte, 'Child' FROM Contexte;
  )sql");
  using Query = int16_t (*)(int16_t, CodeList&, NameList&);
  const std::pair<const char*, Query> queries[] = {
      {"GetAssociates", GetAssociates}, {"GetNonStartAssociates", GetNonStartAssociates}};
  for (const auto& [label, query] : queries) {
    SCOPED_TRACE(label);
    CodeList codes;
    NameList names;
    // The count is 101, every row, whatever the number of slots. Each slot that was filled must
    // pair a code with its own name, for example 1037 with "Item 37", whichever rows reached the
    // slots.
    ASSERT_EQ(query(1, codes, names), 101);
    for (int i = 1; i <= MaxListEntries; ++i) {
      ASSERT_GT(codes[i], 1000) << "slot " << i;
      ASSERT_EQ(names[i], "Item " + std::to_string(codes[i] - 1000)) << "slot " << i;
    }
  }
}

// Context 40 has five Child associations, and four of them join an Argument row: 41 and 45 (both
// argument 1), 42 (argument 2) and 43 (argument 3). 44's argument 9 has no row. 45 counts here
// because this query joins Argument, not Contexte.
TEST(GetChildArgumentsTest, ListsTheArgumentsOfTheChildren) {
  FixtureDatabase database(kModel);
  NameList arguments = OldNames();
  // 44 has no Argument row; the Null argument of 42 leaves its slot as it was.
  ASSERT_EQ(GetChildArguments(40, arguments), 4);
  std::vector<std::string> listed;
  for (int i = 1; i <= 4; ++i) listed.push_back(arguments[i]);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed,
            (std::vector<std::string>{"because one", "because one", "because three", kOldName}));
  // Only four rows were read, so slot 5 keeps its old text.
  EXPECT_EQ(arguments[5], kOldName);

  NameList untouched = OldNames();
  // All of plan 1's Child associations have a Null CodeArgument, so the join gives no row and slot
  // 1 keeps its old text.
  EXPECT_EQ(GetChildArguments(1, untouched), 0);
  EXPECT_EQ(untouched[1], kOldName);
}

// The associations are inserted out of code order (53, 51, 52). Slot i of the arguments must still
// name the code in slot i of GetAssociates.
TEST(GetChildArgumentsTest, PairWithTheAlternativesByPosition) {
  // On the schema's indexes the two queries read a choice's Child
  // associations in one order.
  FixtureDatabase database(R"sql(
    INSERT INTO Contexte (CodeContexte, Nom) VALUES (50, 'Choice'), (51, 'Alt 51'),
      (52, 'Alt 52'), (53, 'Alt 53');
    INSERT INTO Argument VALUES (11, 'arg 51'), (12, 'arg 52'), (13, 'arg 53');
    INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie, CodeArgument) VALUES
      (50, 53, 'Child', 13), (50, 51, 'Child', 11), (50, 52, 'Child', 12);
  )sql");
  NameList arguments;
  CodeList codes;
  NameList names;
  ASSERT_EQ(GetChildArguments(50, arguments), 3);
  ASSERT_EQ(GetAssociates(50, codes, names), 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(arguments[i], "arg " + std::to_string(codes[i])) << "slot " << i;
  }
}

// GetAssociates gives four rows for context 40 because 45 has no Contexte row.
// GetAlternativesWithArguments must put the same codes and names in the same slots.
TEST(GetAlternativesWithArgumentsTest, GiveEachAlternativeTheArgumentOfItsOwnAssociation) {
  FixtureDatabase database(kModel);
  CodeList associate_codes;
  NameList associate_names;
  const int16_t associates = GetAssociates(40, associate_codes, associate_names);
  CodeList codes = OldCodes();
  NameList names = OldNames();
  NameList arguments = OldNames();
  // 45 has no Contexte row; 42's argument text is Null and 44's argument code
  // has no Argument row: their slots stay as they were.
  ASSERT_EQ(GetAlternativesWithArguments(40, codes, names, arguments), 4);
  ASSERT_EQ(associates, 4);
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(codes[i], associate_codes[i]) << "slot " << i;
    EXPECT_EQ(names[i], associate_names[i]) << "slot " << i;
    // 41 gets "because one" through argument 1. 45 shares that argument but takes no slot.
    const std::map<int, std::string> expected = {
        {41, "because one"}, {42, kOldName}, {43, "because three"}, {44, kOldName}};
    EXPECT_EQ(arguments[i], expected.at(codes[i])) << "slot " << i;
  }
  ExpectOldAbove(4, codes, names);
  EXPECT_EQ(arguments[5], kOldName);

  // Context 2 has no Child association, so the count is 0.
  EXPECT_EQ(GetAlternativesWithArguments(2, codes, names, arguments), 0);
}

// The three alternatives 21 to 23 each have an argument text of their own.
TEST(GetAlternativesWithArgumentsTest, PairByAssociationWhereTheQueriesReadInOtherOrders) {
  FixtureDatabase database(testing::kArgumentOrderModel);
  const std::map<int, std::string> own = {{21, "Pour A"}, {22, "Pour B"}, {23, "Pour C"}};
  // The fixture shows the hazard only while the arguments come back in
  // another order than the alternatives.
  NameList by_position;
  CodeList associate_codes;
  NameList associate_names;
  ASSERT_EQ(GetChildArguments(20, by_position), 3);
  ASSERT_EQ(GetAssociates(20, associate_codes, associate_names), 3);
  // Without this check a fixture that read both queries in one order would let the test pass
  // without showing that matching by association matters.
  ASSERT_NE(by_position[1], own.at(associate_codes[1]));

  CodeList codes;
  NameList names;
  NameList arguments;
  ASSERT_EQ(GetAlternativesWithArguments(20, codes, names, arguments), 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(codes[i], associate_codes[i]) << "slot " << i;
    EXPECT_EQ(arguments[i], own.at(codes[i])) << "slot " << i;
  }
}

// Context 60 gives two rows. 61's Null argument and 62's argument 70000 both keep kOldCode, while
// the associated codes are stored.
TEST(GetChildArgumentCodesTest, ListsArgumentAndAssociatedCodes) {
  FixtureDatabase database(kModel);
  CodeList argument_codes = OldCodes();
  CodeList associated_codes = OldCodes();
  CapturedPage page;
  // 62's argument code is beyond 16 bits and 61's is Null: their slots stay.
  ASSERT_EQ(GetChildArgumentCodes(60, argument_codes, associated_codes), 2);
  std::vector<std::pair<int, int>> listed = {{associated_codes[1], argument_codes[1]},
                                             {associated_codes[2], argument_codes[2]}};
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::pair<int, int>>{{61, kOldCode}, {62, kOldCode}}));

  // Context 40 gives all five associations, 45 included, because this query reads Associés alone.
  // 44's argument 9 is stored even though no Argument row has it.
  ASSERT_EQ(GetChildArgumentCodes(40, argument_codes, associated_codes), 5);
  std::vector<std::pair<int, int>> argued;
  for (int i = 1; i <= 5; ++i) argued.emplace_back(associated_codes[i], argument_codes[i]);
  std::sort(argued.begin(), argued.end());
  EXPECT_EQ(argued,
            (std::vector<std::pair<int, int>>{{41, 1}, {42, 2}, {43, 3}, {44, 9}, {45, 1}}));
  // Both calls read rows, so neither writes the no-row line.
  EXPECT_TRUE(page.lines().empty());
}

TEST(GetChildArgumentCodesTest, WritesTheNoRowLineWhenNoChild) {
  FixtureDatabase database(kModel);
  CodeList argument_codes = OldCodes();
  CodeList associated_codes = OldCodes();
  CapturedPage page;
  // Context 2 has no Child association, so one no-row line is written, the count is 0 and slot 1
  // of both lists keeps kOldCode.
  EXPECT_EQ(GetChildArgumentCodes(2, argument_codes, associated_codes), 0);
  EXPECT_EQ(page.lines(), std::vector<std::string>{kNoRowLine});
  EXPECT_EQ(argument_codes[1], kOldCode);
  EXPECT_EQ(associated_codes[1], kOldCode);
}

TEST(GetArgsTest, ReadsTheArgumentOfOneAssociation) {
  FixtureDatabase database(kModel);
  // Association 40 to 43 joins argument 3. The kind "It's" matches association 70 to 71 once its
  // apostrophe is doubled. The condition-shaped kind stays one literal, matches no association and
  // gives "" with the notice.
  struct Case {
    const char* label;
    int16_t code;
    int16_t associated;
    std::string kind;
    std::string expected;
    bool notice;
  } cases[] = {
      {"child", 40, 43, "Child", "because three", false},
      {"kind with an apostrophe", 70, 71, "It's", "because one", false},
      {"kind that tries to widen the condition", 70, 71, "x') Or ('a'='a", "", true},
      {"other kind", 40, 43, "Start", "", true},
      {"no association", 40, 99, "Child", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::testing::internal::CaptureStderr();
    std::string argument = GetArgs(c.code, c.associated, c.kind);
    std::string notices = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(argument, c.expected);
    EXPECT_EQ(notices.find("aucun enregistrement n'est trouvé ds GetArgs") != std::string::npos,
              c.notice)
        << notices;
  }
}

// Association 40 to 42 joins Argument row 2, whose text is Null. A row is found, so no notice is
// shown, and reading the Null text fails with invalid use of Null instead of returning "".
TEST(GetArgsTest, ANullArgumentFails) {
  FixtureDatabase database(kModel);
  try {
    GetArgs(40, 42, "Child");
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number(), kInvalidUseOfNull);
  }
}

}  // namespace
}  // namespace quillow
