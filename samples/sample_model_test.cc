// Checks that the built sample guidance database holds a coherent process
// model that leads to every page of the dialogue: every kind of context and
// association, the next-step cases the README map names, shared contexts and
// situations, and a picture file for every picture the database names.
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace {

// NextSteps treats a father equal to kFlowRoot like a missing father and follows the Flow
// association. kStaticMethod is the method the selection test expects exactly once, and it is left
// out of the ordinary count.
constexpr int kFlowRoot = 126;
constexpr int kStaticMethod = 10000;

struct CloseDatabase {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;

// A failed open can still return a connection. Wrapping it before the reset closes that
// connection, so the caller gets either an open database or null.
DatabaseHandle OpenReadOnly(const char* path) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path, &raw, SQLITE_OPEN_READONLY, nullptr);
  DatabaseHandle db(raw);
  if (rc != SQLITE_OK) db.reset();
  return db;
}

using Row = std::vector<std::optional<std::string>>;

// Every row of a query, each column as text or nullopt for Null.
std::vector<Row> Rows(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* raw = nullptr;
  // A failed prepare records a failure but does not stop the test. raw stays null, the loop never
  // steps, and the query yields no rows.
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr), SQLITE_OK)
      << sql << ": " << sqlite3_errmsg(db);
  std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
  std::vector<Row> rows;
  while (stmt && sqlite3_step(stmt.get()) == SQLITE_ROW) {
    Row row;
    for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i) {
      // sqlite3_column_text returns null for SQL NULL, which becomes nullopt. Numeric columns come
      // back as their text.
      const unsigned char* text = sqlite3_column_text(stmt.get(), i);
      row.push_back(text ? std::optional<std::string>(reinterpret_cast<const char*>(text))
                         : std::nullopt);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Returns the first column of the first row as an integer. It gives -1 when there is no row or the
// value is Null, and stoll throws on non-numeric text.
long long Number(sqlite3* db, const std::string& sql) {
  std::vector<Row> rows = Rows(db, sql);
  return rows.empty() || !rows[0][0] ? -1 : std::stoll(*rows[0][0]);
}

std::vector<int> Numbers(sqlite3* db, const std::string& sql) {
  std::vector<int> numbers;
  // A Null in the first column becomes -1, so Null entries still take a place in the list and keep
  // list comparisons aligned.
  for (const Row& row : Rows(db, sql)) numbers.push_back(row[0] ? std::stoi(*row[0]) : -1);
  return numbers;
}

class SampleModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = OpenReadOnly(QUILLOW_SAMPLE_DATABASE);
    // The assertion stops every test of the fixture when the file is missing or its Contexte table
    // is empty, so no test reads an empty database.
    ASSERT_TRUE(db_ && Number(db_.get(), "SELECT count(*) FROM Contexte") > 0)
        << "no sample database at " << QUILLOW_SAMPLE_DATABASE;
  }
  sqlite3* db() { return db_.get(); }

  // The next steps of a context as the next-step pages find them: a context
  // whose father is missing or is the flow root follows its Flow association;
  // an alternative of a choice continues where the choice continues; any
  // other context follows its Next associations within its father.
  std::vector<int> NextSteps(int code, int& executed) {
    // Only the first Father association by rowid counts. A context without one gets -1 and is
    // treated as top level.
    std::vector<int> fathers = Numbers(
        db(), "SELECT CodeAssocie FROM Associés WHERE TypeAssocie = 'Father' AND CodeContexte = " +
                  std::to_string(code) + " ORDER BY rowid");
    int father = fathers.empty() ? -1 : fathers[0];
    // executed is set before any recursion, and the recursion into a Choice overwrites it. For
    // alternative 111 of choice 110, it ends as 110.
    executed = code;
    if (father == -1 || father == kFlowRoot) {
      std::vector<int> flow = Numbers(
          db(), "SELECT CodeAssocie FROM Associés WHERE TypeAssocie = 'Flow' AND PereContexte = " +
                    std::to_string(kFlowRoot) + " AND CodeContexte = " + std::to_string(code) +
                    " ORDER BY rowid");
      // Only the first Flow association by rowid is kept, so a top-level context yields at most
      // one next step.
      if (flow.size() > 1) flow.erase(flow.begin() + 1, flow.end());
      return flow;
    }
    if (Type(father) == "Choice") return NextSteps(father, executed);
    // The Next associations are read within the father and sorted ascending, so the comparison
    // does not depend on the order rows are stored in.
    std::vector<int> steps = Numbers(
        db(), "SELECT CodeAssocie FROM Associés WHERE TypeAssocie = 'Next' AND PereContexte = " +
                  std::to_string(father) + " AND CodeContexte = " + std::to_string(code));
    std::sort(steps.begin(), steps.end());
    return steps;
  }

  // The column name is spliced into the SQL. A missing row or a Null gives "", so Type of an
  // unknown code is "".
  std::string Column(const std::string& column, int code) {
    std::vector<Row> rows = Rows(
        db(), "SELECT " + column + " FROM Contexte WHERE CodeContexte = " + std::to_string(code));
    return rows.empty() || !rows[0][0] ? "" : *rows[0][0];
  }
  std::string Type(int code) { return Column("Type", code); }

 private:
  DatabaseHandle db_;
};

// Each context type needs at least three rows and each association kind at least two. No Flow
// association may stand outside 126. At least one component must be both a Child and a Start of
// the same plan.
TEST_F(SampleModelTest, HasEveryKindOfContextAndAssociation) {
  for (const char* type : {"Executable", "Choice", "Plan"}) {
    EXPECT_GE(
        Number(db(), std::string("SELECT count(*) FROM Contexte WHERE Type = '") + type + "'"), 3)
        << type;
  }
  for (const char* kind : {"Child", "Start", "Father", "Next", "Flow"}) {
    EXPECT_GE(Number(db(), std::string("SELECT count(*) FROM Associés WHERE TypeAssocie = '") +
                               kind + "'"),
              2)
        << kind;
  }
  EXPECT_EQ(Number(db(),
                   "SELECT count(*) FROM Associés WHERE TypeAssocie = 'Flow' AND "
                   "(PereContexte IS NULL OR PereContexte <> 126)"),
            0)
      << "every Flow association stands under the flow root";
  EXPECT_GE(Number(db(),
                   "SELECT count(*) FROM Associés s JOIN Associés c ON "
                   "s.CodeContexte = c.CodeContexte AND s.CodeAssocie = c.CodeAssocie "
                   "WHERE s.TypeAssocie = 'Start' AND c.TypeAssocie = 'Child'"),
            1)
      << "a component that is both a Child and a Start of its plan";
}

TEST_F(SampleModelTest, IsLargeEnoughForTheSelectionPages) {
  // The literal 10000 equals kStaticMethod. At least three other methods must exist, while the
  // static method must appear exactly once.
  EXPECT_GE(Number(db(), "SELECT count(*) FROM Methode WHERE CodeMethode <> 10000"), 3);
  EXPECT_EQ(Number(db(), "SELECT count(*) FROM Methode WHERE CodeMethode = " +
                             std::to_string(kStaticMethod)),
            1);
  EXPECT_GE(Number(db(), "SELECT count(*) FROM Situation"), 12);
  EXPECT_GE(Number(db(), "SELECT count(*) FROM Intention"), 12);
  EXPECT_GE(Number(db(), "SELECT count(*) FROM Contexte"), 25);
  // The two group queries require one context shared by two methods and one situation reachable
  // through two methods.
  EXPECT_GE(Number(db(),
                   "SELECT count(*) FROM (SELECT ContextId FROM MethodSet "
                   "GROUP BY ContextId HAVING count(DISTINCT MethodId) > 1)"),
            1)
      << "a context in two methods";
  EXPECT_GE(Number(db(),
                   "SELECT count(*) FROM (SELECT c.CodeSituation FROM Contexte c "
                   "JOIN MethodSet m ON m.ContextId = c.CodeContexte "
                   "GROUP BY c.CodeSituation HAVING count(DISTINCT m.MethodId) > 1)"),
            1)
      << "a situation offered by two methods";
}

// Integrity: a dangling code would end a walk in an error page.
TEST_F(SampleModelTest, EveryCodeNamesARow) {
  struct Case {
    const char* label;
    const char* sql;
  } cases[] = {
      {"association holder",
       "SELECT count(*) FROM Associés WHERE CodeContexte NOT IN (SELECT CodeContexte FROM "
       "Contexte)"},
      {"associated context",
       "SELECT count(*) FROM Associés WHERE CodeAssocie NOT IN (SELECT CodeContexte FROM "
       "Contexte)"},
      {"Next father",
       "SELECT count(*) FROM Associés WHERE TypeAssocie = 'Next' AND "
       "PereContexte NOT IN (SELECT CodeContexte FROM Contexte)"},
      {"argument",
       "SELECT count(*) FROM Associés WHERE CodeArgument IS NOT NULL AND "
       "CodeArgument NOT IN (SELECT CodeArgument FROM Argument)"},
      {"alternative without argument",
       "SELECT count(*) FROM Associés a JOIN Contexte c ON c.CodeContexte = a.CodeContexte "
       "WHERE a.TypeAssocie = 'Child' AND c.Type = 'Choice' AND a.CodeArgument IS NULL"},
      {"situation",
       "SELECT count(*) FROM Contexte WHERE CodeSituation NOT IN (SELECT CodeSituation FROM "
       "Situation)"},
      {"intention",
       "SELECT count(*) FROM Contexte WHERE CodeIntention NOT IN (SELECT CodeIntention FROM "
       "Intention)"},
      {"method set context",
       "SELECT count(*) FROM MethodSet WHERE ContextId NOT IN (SELECT CodeContexte FROM Contexte)"},
      {"method set method",
       "SELECT count(*) FROM MethodSet WHERE MethodId NOT IN (SELECT CodeMethode FROM Methode)"},
      {"context in no method",
       "SELECT count(*) FROM Contexte WHERE CodeContexte NOT IN (SELECT ContextId FROM MethodSet)"},
      {"example link",
       "SELECT count(*) FROM EnsembleExemples WHERE CodeExemple NOT IN (SELECT CodeExemple FROM "
       "Exemple) OR CodeContexte NOT IN (SELECT CodeContexte FROM Contexte)"},
      {"code beyond 16 bits",
       "SELECT (SELECT count(*) FROM Contexte WHERE CodeContexte NOT BETWEEN -32768 AND 32767) + "
       "(SELECT count(*) FROM Methode WHERE CodeMethode NOT BETWEEN -32768 AND 32767) + "
       "(SELECT count(*) FROM Associés WHERE CodeAssocie NOT BETWEEN -32768 AND 32767)"},
  };
  // Each query counts offending rows, so 0 means none. The last query adds three counts, one for
  // each column whose codes must fit -32768..32767.
  for (const Case& c : cases) EXPECT_EQ(Number(db(), c.sql), 0) << c.label;
}

// The help page of a choice pairs alternatives and arguments by position, so
// the alternatives of a choice come in the order of their arguments however
// the database orders them.
TEST_F(SampleModelTest, AlternativesAndArgumentsShareOneOrder) {
  for (int choice : Numbers(db(), "SELECT CodeContexte FROM Contexte WHERE Type = 'Choice'")) {
    std::string where =
        " FROM Associés WHERE TypeAssocie = 'Child' AND CodeContexte = " + std::to_string(choice) +
        " ORDER BY ";
    // The argument list must come out the same whether sorted by alternative code, by rowid or by
    // argument code, so pairing by position holds under either order.
    EXPECT_EQ(Numbers(db(), "SELECT CodeArgument" + where + "CodeAssocie"),
              Numbers(db(), "SELECT CodeArgument" + where + "CodeArgument"))
        << choice;
    EXPECT_EQ(Numbers(db(), "SELECT CodeArgument" + where + "rowid"),
              Numbers(db(), "SELECT CodeArgument" + where + "CodeArgument"))
        << choice;
  }
}

// The next-step cases the README map promises, one context per page path.
TEST_F(SampleModelTest, LeadsToEveryNextStepPage) {
  struct Case {
    const char* label;
    int code;
    int executed;
    std::vector<int> steps;
  } cases[] = {
      {"several next steps", 110, 110, {114, 115}},
      {"an alternative continues where its choice continues", 111, 110, {114, 115}},
      {"one ordinary next step", 114, 114, {115}},
      {"the end of the plan", 138, 138, {136}},
      {"a single next step: the Flow plan that holds it", 115, 115, {101}},
      {"a single next step of Category Flow", 125, 125, {103}},
      {"the top-level flow, father 126", 101, 101, {102}},
      {"the top-level flow, no father", 102, 102, {103}},
      {"the end of the flow: no next step", 104, 104, {}},
      {"no next step inside a plan", 144, 144, {}},
  };
  // For example, 111's father 110 is a Choice, so NextSteps(110) runs. That returns 110's own Next
  // steps 114 and 115 and leaves executed at 110.
  for (const Case& c : cases) {
    int executed = 0;
    EXPECT_EQ(NextSteps(c.code, executed), c.steps) << c.label;
    EXPECT_EQ(executed, c.executed) << c.label;
  }
  // These checks back the case labels: 103 has Category Flow and 115 and 136 do not. 138 is a
  // Child of 136, which is why 136 follows it.
  EXPECT_EQ(Column("Category", 103), "Flow");
  EXPECT_NE(Column("Category", 115), "Flow");
  EXPECT_NE(Column("Category", 136), "Flow");
  EXPECT_EQ(Type(110), "Choice");
  EXPECT_EQ(Number(db(),
                   "SELECT CodeContexte FROM Associés WHERE TypeAssocie = 'Child' AND "
                   "CodeAssocie = 138"),
            136)
      << "the next step of 138 is the plan that holds it";
}

// Every named picture must be a regular file under its folder. Example pictures may be Null and
// are filtered out. A nameless context or situation picture stops the test at once.
TEST_F(SampleModelTest, EveryPictureFileExists) {
  struct Case {
    const char* folder;
    const char* sql;
  } cases[] = {
      {"CxtImage", "SELECT GraphContexte FROM Contexte"},
      {"SitImage", "SELECT GraphSituation FROM Situation"},
      {"ExeImage", "SELECT GraphExemple FROM Exemple WHERE GraphExemple IS NOT NULL"},
  };
  const std::filesystem::path images = QUILLOW_SAMPLE_IMAGES;
  for (const Case& c : cases) {
    std::vector<Row> rows = Rows(db(), c.sql);
    EXPECT_FALSE(rows.empty()) << c.folder;
    for (const Row& row : rows) {
      ASSERT_TRUE(row[0].has_value()) << c.folder << ": a picture without a name";
      EXPECT_TRUE(std::filesystem::is_regular_file(images / c.folder / *row[0]))
          << c.folder << "/" << *row[0];
    }
  }
}

TEST(SampleTestDatabase, HoldsContextsToSearch) {
  DatabaseHandle db = OpenReadOnly(QUILLOW_TEST_DATABASE);
  ASSERT_TRUE(db);
  // The test database is a separate file with its own Contextes table. The two rows sharing a Nom
  // give a search that returns several rows.
  EXPECT_GE(Number(db.get(), "SELECT count(*) FROM Contextes"), 3);
  EXPECT_EQ(Number(db.get(),
                   "SELECT count(*) FROM Contextes WHERE Nom = "
                   "'Interview the stakeholders'"),
            2)
      << "a search that finds several rows";
}

}  // namespace
