/*
 * Checks the record routines against a fixture database filled by SQL inserts. It covers
 * GetContext's owed lines, resumed fields and two lookups, the Found flag of GetSituation and
 * GetIntention, and the errors GetContextType lets through. It also covers LoadAllContexts' table,
 * its no-row line and its unresumed failures, and FindFlowContext's joined search. The routines
 * take no database argument and open the guidance database on their own, so each test builds a
 * FixtureDatabase before calling them.
 */
#include "guidance/queries/records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "guidance/lists.h"
#include "guidance/testing/fixture_database.h"
#include "platform/errors.h"

namespace quillow {
namespace {

using testing::CapturedPage;
using testing::FixtureDatabase;

// Context 1 is complete; the others each lack something.
constexpr char kContexts[] = R"sql(
  INSERT INTO Situation VALUES (10, 'Sit ten', 'informal ten', 'graph ten', 'sit.gif');
  INSERT INTO Situation VALUES (0, 'Sit zero', 'informal zero', 'graph zero', NULL);
  INSERT INTO Situation VALUES (11, NULL, 'informal eleven', NULL, NULL);
  INSERT INTO Intention VALUES (20, 'Name twenty', 'verb twenty', 'arg twenty', 'informal twenty');
  INSERT INTO Intention VALUES (21, 'Name twenty-one', NULL, NULL, 'informal twenty-one');
  INSERT INTO Contexte VALUES (1, 'Ctx one', 'Executable', 'Obj one', 'Motiv one', 'Graph one',
    'Guide one', 'Gen one', 'Appr one', 'Flow', 10, 20, 5, 'one.gif', NULL);
  INSERT INTO Contexte (CodeContexte, Nom, Type, Objectif, CodeSituation, CodeIntention)
    VALUES (2, 'No intention', 'Plan', NULL, 10, 99);
  INSERT INTO Contexte (CodeContexte, Nom, CodeSituation, CodeIntention)
    VALUES (3, 'Nothing linked', 98, 99);
  INSERT INTO Contexte (CodeContexte, Nom, CodeSituation, CodeIntention)
    VALUES (4, 'Null situation', NULL, 21);
  INSERT INTO Contexte (CodeContexte, Nom, Category, CodeSituation, CodeIntention, CodeTarget)
    VALUES (5, 'Too big', 'Flow', 70000, 20, 70000);
)sql";

// Context 1 points at situation 10 and intention 20, and both rows exist, so neither lookup adds
// an owed line.
TEST(GetContextTest, ReadsTheWholeRecordWithItsIntentionAndSituation) {
  FixtureDatabase database(kContexts);
  ContextResult result = GetContext(1);
  const ContextRecord& record = result.Record;
  EXPECT_EQ(result.OwedLines, 0);
  EXPECT_EQ(record.CodeContexte, 1);
  EXPECT_EQ(record.CodeSituation, 10);
  EXPECT_EQ(record.CodeIntention, 20);
  EXPECT_EQ(record.CodeTarget, 5);
  EXPECT_EQ(record.Nom, "Ctx one");
  EXPECT_EQ(record.Type, "Executable");
  EXPECT_EQ(record.Objectif, "Obj one");
  EXPECT_EQ(record.Motivation, "Motiv one");
  EXPECT_EQ(record.Graphique, "Graph one");
  EXPECT_EQ(record.Guidelines, "Guide one");
  EXPECT_EQ(record.Geniteur, "Gen one");
  EXPECT_EQ(record.Approche, "Appr one");
  EXPECT_EQ(record.Category, "Flow");
  EXPECT_EQ(record.Situation.CodeSituation, 10);
  EXPECT_EQ(record.Situation.DescriptionFormelle, "Sit ten");
  EXPECT_EQ(record.Situation.DescriptionInformelle, "informal ten");
  EXPECT_EQ(record.Situation.descriptionGraphique, "graph ten");
  // GetSituation reads no field into Spare, so it keeps its empty default even though row 10 has a
  // fifth column.
  EXPECT_EQ(record.Situation.Spare, "");
  EXPECT_EQ(record.Intention.CodeIntention, 20);
  EXPECT_EQ(record.Intention.NameIntention, "Name twenty");
  EXPECT_EQ(record.Intention.Verbe, "verb twenty");
  EXPECT_EQ(record.Intention.ArgumentVerbe, "arg twenty");
  EXPECT_EQ(record.Intention.DescriptionInformelleI, "informal twenty");
}

// Owed counts traced: code 77 has no context row and returns 1 before any lookup; code 2 finds
// situation 10 but not intention 99, giving 1; code 3 finds neither 98 nor 99, giving 2.
TEST(GetContextTest, OwesOneLinePerMissingRowAndWritesNothing) {
  struct Case {
    const char* label;
    int16_t code;
    int16_t owed;
    std::string nom;
    std::string intention_name;  // empty: the intention sub-record stays empty
    std::string situation_name;  // empty: the situation sub-record stays empty
  } cases[] = {
      {"complete", 1, 0, "Ctx one", "Name twenty", "Sit ten"},
      {"no context row", 77, 1, "", "", ""},
      {"intention missing", 2, 1, "No intention", "", "Sit ten"},
      {"intention and situation missing", 3, 2, "Nothing linked", "", ""},
      // A Null CodeSituation stays 0, and the situation of code 0 is looked up.
      {"null situation code", 4, 0, "Null situation", "Name twenty-one", "Sit zero"},
      // A code beyond 16 bits stays 0; the fields after it are read all the same.
      {"situation code overflows", 5, 0, "Too big", "Name twenty", "Sit zero"},
  };
  // One fixture serves every case because GetContext only reads.
  FixtureDatabase database(kContexts);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh capture per case shows GetContext only counts the owed lines and emits none of them.
    CapturedPage page;
    ContextResult result = GetContext(c.code);
    EXPECT_EQ(result.OwedLines, c.owed);
    EXPECT_EQ(result.Record.Nom, c.nom);
    EXPECT_EQ(result.Record.Intention.NameIntention, c.intention_name);
    EXPECT_EQ(result.Record.Situation.DescriptionFormelle, c.situation_name);
    EXPECT_TRUE(page.lines().empty());
  }
}

TEST(GetContextTest, EmptyRecordForACodeWithoutRow) {
  FixtureDatabase database(kContexts);
  // CodeText makes the SQL compare with -1, which matches no row, so the early return leaves every
  // code at its zero default.
  ContextResult result = GetContext(-1);
  EXPECT_EQ(result.OwedLines, 1);
  EXPECT_EQ(result.Record.CodeContexte, 0);
  EXPECT_EQ(result.Record.CodeSituation, 0);
  EXPECT_EQ(result.Record.CodeIntention, 0);
  EXPECT_EQ(result.Record.Intention.CodeIntention, 0);
  EXPECT_EQ(result.Record.Situation.CodeSituation, 0);
}

TEST(GetContextTest, BadFieldsStayEmptyAndTheOthersAreRead) {
  FixtureDatabase database(kContexts);
  // Objectif is Null and keeps its empty value, yet CodeSituation, read later in the sequence,
  // still gets 10.
  ContextRecord no_objective = GetContext(2).Record;
  EXPECT_EQ(no_objective.Objectif, "");
  EXPECT_EQ(no_objective.Type, "Plan");
  EXPECT_EQ(no_objective.CodeSituation, 10);

  // 70000 does not fit 16 bits, so CodeSituation and CodeTarget stay 0 while CodeIntention and
  // Category, read in between and after, are filled.
  ContextRecord too_big = GetContext(5).Record;
  EXPECT_EQ(too_big.CodeSituation, 0);
  EXPECT_EQ(too_big.CodeTarget, 0);
  EXPECT_EQ(too_big.CodeIntention, 20);
  EXPECT_EQ(too_big.Category, "Flow");
}

TEST(GetContextTest, AFailingLookupAbandonsThatStepOnly) {
  FixtureDatabase database(kContexts);
  // With the table gone, the intention lookup throws inside its resumed step before OwedLines is
  // incremented, so nothing is owed even though the intention stays empty.
  database.Execute("DROP TABLE Intention;");
  ContextResult result = GetContext(1);
  EXPECT_EQ(result.OwedLines, 0);
  EXPECT_EQ(result.Record.Nom, "Ctx one");
  EXPECT_EQ(result.Record.Intention.CodeIntention, 0);
  EXPECT_EQ(result.Record.Intention.NameIntention, "");
  EXPECT_EQ(result.Record.Situation.DescriptionFormelle, "Sit ten");
  // Alone, the same lookup fails.
  EXPECT_THROW(GetIntention(20), RuntimeError);
}

TEST(GetContextTest, OpeningErrorsReachTheCaller) {
  FixtureDatabase database(kContexts);
  // The Contexte dynaset is opened outside any resumed step, so this failure reaches the test.
  database.Execute("DROP TABLE Contexte;");
  EXPECT_THROW(GetContext(1), RuntimeError);
}

TEST(GetSituationTest, ReadsTheRowOrReportsNone) {
  FixtureDatabase database(kContexts);
  SituationResult found = GetSituation(10);
  EXPECT_TRUE(found.Found);
  EXPECT_EQ(found.Record.CodeSituation, 10);
  EXPECT_EQ(found.Record.DescriptionFormelle, "Sit ten");
  EXPECT_EQ(found.Record.DescriptionInformelle, "informal ten");
  EXPECT_EQ(found.Record.descriptionGraphique, "graph ten");

  // Row 11 has a Null DescriptionFormelle, yet Found is true: Found depends only on the row count,
  // not on which fields read.
  SituationResult partial = GetSituation(11);
  EXPECT_TRUE(partial.Found);
  EXPECT_EQ(partial.Record.DescriptionFormelle, "");
  EXPECT_EQ(partial.Record.DescriptionInformelle, "informal eleven");

  SituationResult missing = GetSituation(12);
  EXPECT_FALSE(missing.Found);
  EXPECT_EQ(missing.Record.CodeSituation, 0);
}

// GetIntention asks for the name column as "Nameintention"; row 21 shows the read still returns
// the name, while its Null Verbe and ArgumentVerbe stay empty.
TEST(GetIntentionTest, ReadsTheNameThroughItsOtherSpelling) {
  FixtureDatabase database(kContexts);
  IntentionResult found = GetIntention(21);
  EXPECT_TRUE(found.Found);
  EXPECT_EQ(found.Record.CodeIntention, 21);
  EXPECT_EQ(found.Record.NameIntention, "Name twenty-one");
  EXPECT_EQ(found.Record.Verbe, "");
  EXPECT_EQ(found.Record.ArgumentVerbe, "");
  EXPECT_EQ(found.Record.DescriptionInformelleI, "informal twenty-one");

  IntentionResult missing = GetIntention(22);
  EXPECT_FALSE(missing.Found);
  EXPECT_EQ(missing.Record.NameIntention, "");
}

TEST(GetContextTypeTest, ReadsTheTypeOrFails) {
  FixtureDatabase database(kContexts);
  EXPECT_EQ(GetContextType(1), "Executable");
  struct Case {
    const char* label;
    int16_t code;
    int32_t error;
  } cases[] = {
      {"no row", 77, kDbNoCurrentRecord},
      {"null type", 3, kInvalidUseOfNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      GetContextType(c.code);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), c.error);
    }
  }
}

// Rows 1..n of Contexte, named "Ctx <code>".
std::string ManyContexts(int n) {
  // A recursive SQL sequence inserts i = 1..n with situation i + 1 and intention i + 2, so each
  // slot's three codes differ and can be checked apart.
  return "INSERT INTO Contexte (CodeContexte, Nom, CodeSituation, CodeIntention) "
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
         std::to_string(n) + ") SELECT i, 'Ctx ' || i, i + 1, i + 2 FROM n;";
}

TEST(LoadAllContextsTest, FillsTheTableFromSlotOne) {
  FixtureDatabase database(ManyContexts(3000));
  // 3000 rows fill slots 1 to 3000 exactly, the last slot the table holds.
  EXPECT_EQ(LoadAllContexts(), 3000);
  for (int slot : {1, 1500, 3000}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(AllContexts[slot].Nom, "Ctx " + std::to_string(slot));
    EXPECT_EQ(AllContexts[slot].CodeContexte, slot);
    EXPECT_EQ(AllContexts[slot].CodeSituation, slot + 1);
    EXPECT_EQ(AllContexts[slot].CodeIntention, slot + 2);
  }
  // Slot 0 is never written, because the count goes up before each row is stored.
  EXPECT_EQ(AllContexts[0].CodeContexte, 0);
}

TEST(LoadAllContextsTest, WritesTheNoRowLineWhenEmpty) {
  FixtureDatabase database;
  CapturedPage page;
  // An empty fixture gives a record count of 0, so kNoRowLine is emitted and AllContexts is never
  // touched.
  EXPECT_EQ(LoadAllContexts(), 0);
  EXPECT_EQ(page.lines(), std::vector<std::string>{kNoRowLine});
}

TEST(LoadAllContextsTest, ResumesNothing) {
  struct Case {
    const char* label;
    std::string sql;
    int32_t error;
  } cases[] = {
      {"3001 rows", ManyContexts(3001), kSubscriptOutOfRange},
      {"null name", "INSERT INTO Contexte (CodeContexte, Nom) VALUES (1, NULL);",
       kInvalidUseOfNull},
      {"code beyond 16 bits",
       "INSERT INTO Contexte (CodeContexte, Nom, CodeSituation) VALUES (1, 'a', 40000);",
       kOverflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case builds its own fixture, so its rows are the only ones in Contexte.
    FixtureDatabase database(c.sql);
    try {
      LoadAllContexts();
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), c.error);
    }
  }
}

// The number enters the SQL through CodeText, so -5 becomes "-5" and matches situation 2's text.
TEST(FindFlowContextTest, FindsAFlowContextByItsSituationText) {
  FixtureDatabase database(R"sql(
    INSERT INTO Situation (CodeSituation, DescriptionFormelle) VALUES (1, '42'), (2, '-5'),
      (3, '7'), (4, 'x');
    INSERT INTO Contexte (CodeContexte, Category, CodeSituation) VALUES (60, 'Flow', 1),
      (61, 'Flow', 2), (62, 'Plan', 3), (63, NULL, 3);
  )sql");
  struct Case {
    const char* label;
    int16_t number;
    int16_t expected;
  } cases[] = {
      {"flow context", 42, 60},
      {"negative number", -5, 61},
      {"only contexts of another category", 7, 0},
      {"no situation", 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(FindFlowContext(c.number), c.expected);
  }
}

}  // namespace
}  // namespace quillow
