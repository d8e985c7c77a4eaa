// Data access objects over a small guidance database built for each test.
#include "platform/dao/dao.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/support/environment_setting.h"
#include "tests/support/files.h"
#include "tests/support/sqlite_writer.h"
#include "tests/support/temp_folder.h"

namespace quillow::dao {
namespace {

namespace fs = std::filesystem;

using quillow::testing::EnvironmentSetting;
using quillow::testing::ReadWholeFile;
using quillow::testing::SqliteWriter;
using quillow::testing::TempFolder;
using quillow::testing::WriteWholeFile;

// Runs the whole SQL text through a SqliteWriter at path, then closes the writer before returning,
// so the writer's connection is ended before a test opens the same file read-only through the
// workspace.
void BuildDatabase(const fs::path& path, const std::string& sql) {
  SqliteWriter database(path);
  database.Execute(sql);
  database.Close();
}

// Appended to the schema text, so these statements run after the tables exist. Several rows exist
// only to reach an edge case: Situation 5 holds an apostrophe and double quotes; Intention 20 and
// 22 share one name; Contexte 3 has an empty Objectif and Contexte 5 is Null throughout; Contexte
// 6's name holds quotes, brackets and distinctrow; 70000 and 100000 pass 16 bits. Contexte has 7
// rows, a count that later tests rely on.
constexpr char kFixtureRows[] = R"sql(
INSERT INTO Methode VALUES (3, 'M3'), (4, 'M4');
INSERT INTO Situation (CodeSituation, DescriptionFormelle) VALUES
  (5, 'Le client''s "devis"'), (10, 'Départ');
INSERT INTO Intention (CodeIntention, NameIntention) VALUES
  (20, 'Choisir'), (21, 'Définir'), (22, 'Choisir');
INSERT INTO Contexte (CodeContexte, Nom, Type, Objectif, Category, CodeSituation, CodeIntention,
                      CodeMethode) VALUES
  (1, 'Root', 'Plan', 'Guider', 'Flow', 10, 22, 3),
  (2, 'Child A', 'Executable', 'A', NULL, 5, 20, 3),
  (3, 'Child B', 'Executable', '', NULL, 5, 21, 3),
  (4, 'Child C', 'Choice', NULL, NULL, 5, 20, 4),
  (5, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
  (6, 'x "y" [z] distinctrow', 'Plan', NULL, NULL, 11, 21, 4),
  (70000, 'Big', 'Plan', NULL, NULL, 100000, 20, 4);
INSERT INTO Argument VALUES (1, 'parce que'), (2, 'puis');
INSERT INTO Associés (CodeContexte, CodeAssocie, TypeAssocie, PereContexte, CodeArgument) VALUES
  (1, 2, 'Child', NULL, 1), (1, 3, 'Child', NULL, 1), (1, 4, 'Child', NULL, 2),
  (1, 3, 'Start', NULL, NULL), (2, 1, 'Father', NULL, NULL), (2, 3, 'Next', 1, 2),
  (57, 2, 'Child', NULL, NULL), (57, 3, 'Child', NULL, NULL);
INSERT INTO MethodSet VALUES (1, 3), (2, 3), (3, 3), (4, 4);
INSERT INTO Exemple VALUES (1, 'Un exemple', 'ex1.gif'), (2, 'Un autre', 'ex2.gif');
INSERT INTO EnsembleExemples VALUES (1, 2), (2, 3);
)sql";

std::string Text(const Variant& value) {
  if (value.IsNull()) return "Null";
  if (value.IsInteger()) return std::to_string(value.Integer());
  if (value.IsReal()) return std::to_string(value.Real());
  return value.Text();
}

// The field of every row, walking the set from its first row.
std::vector<std::string> Walk(Recordset& records, const std::string& field) {
  // Starts at the current row, so it walks the whole set only when called right after opening; it
  // leaves the set at Eof.
  std::vector<std::string> values;
  while (!records.Eof()) {
    values.push_back(Text(records.Fields(field).Value));
    records.MoveNext();
  }
  return values;
}

// Queries without an ORDER BY give no row order, so the expected values are compared as sorted
// lists; duplicates are kept, so a row counted twice still shows.
std::vector<std::string> Sorted(std::vector<std::string> values) {
  std::sort(values.begin(), values.end());
  return values;
}

// The number of the database error that the statement raises, 0 if none.
int32_t ErrorOf(const std::function<void()>& statement) {
  // Only RuntimeError is caught; any other exception escapes and fails the test. Every error
  // caught must also carry a description.
  try {
    statement();
  } catch (const RuntimeError& error) {
    EXPECT_FALSE(error.description().empty());
    return error.number();
  }
  return 0;
}

bool IsEngineError(int32_t number) {
  // Engine errors are the base plus SQLite's primary result code, which RunAsWritten derives as rc
  // & 0xff, so they fall in (base, base + 255]. The strict lower bound means 0, returned by
  // ErrorOf when nothing was raised, never counts as an engine error.
  return number > kDbEngineErrorBase && number <= kDbEngineErrorBase + 255;
}

// Each test gets its own temporary folder and a freshly built database, so no test sees rows or
// kept statements left by another.
class DaoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::path(folder_.path()) / "contextes.mdb";
    // The fixture rows come after the schema text in one script, so they are inserted only once
    // the tables exist.
    BuildDatabase(path_, ReadWholeFile(QUILLOW_SCHEMA_SQL) + kFixtureRows);
  }
  // Each call opens a new Database on the process engine's only workspace, which is index 0.
  Database Open() { return DBEngine().Workspaces(0).OpenDatabase(path_.string()); }

  TempFolder folder_;
  fs::path path_;
};

// Checks the carried text exactly, character for character, so a change in spacing counts as a
// failure even when SQLite would read both texts alike.
TEST(CarryJetToSqliteTest, CarriesEachDialectFeature) {
  struct Case {
    const char* label;
    const char* jet;
    const char* sqlite;
  } cases[] = {
      {"distinctrow", "SELECT DISTINCTROW * FROM Contexte", "SELECT * FROM Contexte"},
      {"distinctrow in lower case", "Select distinctrow Nom From Contexte",
       "Select Nom From Contexte"},
      {"double-quoted text", R"(Where (TypeAssocie = "Father"))", "Where (TypeAssocie = 'Father')"},
      {"quotes inside a double-quoted text", R"(x = "l'un ""et"" l'autre")",
       R"(x = 'l''un "et" l''autre')"},
      {"apostrophe text left alone", R"(x = 'a "b" [c] distinctrow ''d''')",
       R"(x = 'a "b" [c] distinctrow ''d''')"},
      {"bracketed names", "select [Nom] from [Contexte] where [Code Contexte] = 2",
       R"(select "Nom" from "Contexte" where "Code Contexte" = 2)"},
      {"bare table name", "Intention", R"(SELECT * FROM "Intention")"},
      {"bare table name with accent", " Associés ", R"(SELECT * FROM "Associés")"},
      {"bare bracketed table name", "[Methode]", R"(SELECT * FROM "Methode")"},
      {"two minus signs are no comment", "x = 5--1 and y = 6/DISTINCTROW *2",
       "x = 5- -1 and y = 6/ *2"},
      {"quoted pieces side by side stay apart", R"(select [a][b], "c"'d', X"41", x'42' from t)",
       R"(select "a" "b", 'c' 'd', X '41', x'42' from t)"},
      {"aliases, subqueries and Group By pass as they are",
       "select * from Associés as a where not exists (select * from Associés as b) "
       "and a.CodeContexte In (Select CodeContexte from Contexte) Group By a.CodeContexte",
       "select * from Associés as a where not exists (select * from Associés as b) "
       "and a.CodeContexte In (Select CodeContexte from Contexte) Group By a.CodeContexte"},
  };
  for (const Case& c : cases) {
    // The label goes into the failure message, since all the cases run inside one test.
    EXPECT_EQ(CarryJetToSqlite(c.jet), c.sqlite) << c.label;
  }
}

// A query and the sorted values of one field over the rows it selects.
struct RowsCase {
  // One row of the table-driven tests: the source is a std::string, so some texts can be joined
  // from the pieces the pages use.
  const char* label;
  std::string source;
  const char* field;
  std::vector<std::string> rows;  // sorted
};

TEST_F(DaoTest, CarriedTextsSelectTheRows) {
  // Worked case: method 3's MethodSet rows reach contexts 1, 2 and 3. Their situations are 10, 5
  // and 5, and grouping by name leaves two descriptions. For non-start components, context 1 has
  // children 2, 3 and 4, but 3 is also a Start association, so only 2 and 4 remain. For 57, the
  // subquery ignores b's CodeContexte, so child 3 drops out because context 1 starts with it.
  const RowsCase cases[] = {
      {"distinctrow on one table keeps every row",
       "Select distinctrow NameIntention From Intention",
       "NameIntention",
       {"Choisir", "Choisir", "Définir"}},
      {"double-quoted text",
       R"(SELECT CodeContexte FROM Associés WHERE TypeAssocie = "Start")",
       "CodeContexte",
       {"1"}},
      {"double-quoted text holding quotes",
       R"(select CodeSituation from Situation where DescriptionFormelle = "Le client's ""devis""")",
       "CodeSituation",
       {"5"}},
      {"apostrophe text holding brackets and distinctrow",
       R"(select CodeContexte from Contexte where Nom = 'x "y" [z] distinctrow')",
       "CodeContexte",
       {"6"}},
      {"bracketed names",
       "select [Nom] from [Contexte] where [CodeContexte] = 2",
       "Nom",
       {"Child A"}},
      {"bare table name", "Methode", "NomMethode", {"M3", "M4"}},
      {"bare table name with accent",
       "Associés",
       "TypeAssocie",
       {"Child", "Child", "Child", "Child", "Child", "Father", "Next", "Start"}},
      {"negative code finds nothing", "select * from Contexte where CodeContexte = -1", "Nom", {}},
      // The texts below are joined from the pieces the pages use, exactly.
      {"non-start components of a plan",
       std::string("SELECT DISTINCTROW *") + " FROM Contexte, Associés as a " +
           R"(WHERE ((a.TypeAssocie = "Child"))" + "and (a.CodeContexte =" + "1" + ") " +
           "and (a.CodeAssocie = Contexte.CodeContexte) " + "and " +
           R"((not exists (select * from Associés as b where (b.TypeAssocie = "Start"))" +
           "and (b.CodeAssocie = a.CodeAssocie))))",
       "Contexte.CodeContexte",
       {"2", "4"}},
      {"non-start associations of 57, ending in a semicolon",
       std::string("SELECT DISTINCTROW *") + " FROM Associés as a " +
           R"(WHERE ((a.TypeAssocie = "Child") and (a.CodeContexte = 57) and )" +
           R"((not exists (select * from Associés as b where (b.TypeAssocie = "Start") and (b.CodeAssocie = a.CodeAssocie))));)",
       "CodeAssocie",
       {"2"}},
      {"situations of a method, grouped by name",
       std::string("Select distinctrow DescriptionFormelle From Situation ") +
           "Where CodeSituation In " + "(Select codeSituation from " +
           " Contexte, MethodSet, Methode" +
           " where((Contexte.CodeContexte = MethodSet.ContextId)" +
           " And (MethodSet.MethodId = Methode.CodeMethode)" + " And (Methode.CodeMethode =" + "3" +
           ")))" + " Group By DescriptionFormelle",
       "DescriptionFormelle",
       {"Départ", "Le client's \"devis\""}},
      {"intentions of a method, one row per name",
       std::string("Select distinctrow NameIntention From Intention ") + "Where CodeIntention In " +
           "(Select codeIntention from " + " Contexte, MethodSet, Methode" +
           " where((Contexte.CodeContexte = MethodSet.ContextId)" +
           " And (MethodSet.MethodId = Methode.CodeMethode)" + " And (Methode.CodeMethode =" + "3" +
           ")))" + " Group By NameIntention",
       "NameIntention",
       {"Choisir", "Définir"}},
      {"father of a context",
       std::string("SELECT CodeAssocie FROM") + " Associés" + " Where ((CodeContexte = " + "2" +
           ")" + R"( And(TypeAssocie = "Father")" + "))",
       "CodeAssocie",
       {"1"}},
      {"components of a plan by the qualified code",
       std::string("select * from Contexte, Associés ") +
           " Where ((Contexte.CodeContexte = Associés.CodeAssocie)" +
           " And (Associés.TypeAssocie = 'Child')" + " And (Associés.CodeContexte = " + "1" + "))",
       "Contexte.CodeContexte",
       {"2", "3", "4"}},
      {"components of a plan: the association's own code",
       std::string("select * from Contexte, Associés ") +
           " Where ((Contexte.CodeContexte = Associés.CodeAssocie)" +
           " And (Associés.TypeAssocie = 'Child')" + " And (Associés.CodeContexte = " + "1" + "))",
       "Associés.CodeContexte",
       {"1", "1", "1"}},
      {"contexts of a method",
       std::string("Select * from ") + " Contexte, MethodSet, Methode" +
           " where((Contexte.CodeContexte = MethodSet.ContextId)" +
           " And (MethodSet.MethodId = Methode.CodeMethode)" + " And (Methode.CodeMethode =" + "3" +
           "))",
       "CodeContexte",
       {"1", "2", "3"}},
      {"examples of a context",
       std::string("SELECT * FROM") + " Exemple,EnsembleExemples, Contexte" +
           " WHERE ((Exemple.CodeExemple = EnsembleExemples.CodeExemple)" +
           " AND (Contexte.CodeContexte = EnsembleExemples.CodeContexte)" +
           " AND (Contexte.CodeContexte = " + "2" + "))",
       "GraphExemple",
       {"ex1.gif"}},
      {"arguments of the components",
       std::string("select * from Argument, Associés ") +
           " Where ((Argument.CodeArgument = Associés.CodeArgument)" +
           "And (Associés.TypeAssocie = 'Child')" + "And (Associés.CodeContexte = " + "1" + "))",
       "Argument",
       {"parce que", "parce que", "puis"}},
  };
  // One Database serves every case, so a statement kept by an earlier case may be reused by a
  // later one.
  Database db = Open();
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<Recordset> records = db.OpenRecordset(c.source, dbOpenDynaset);
    // Checks the rule that RecordCount is 0 exactly when the set holds no rows, before Walk
    // consumes the set.
    EXPECT_EQ(records->RecordCount() == 0, c.rows.empty());
    EXPECT_EQ(Sorted(Walk(*records, c.field)), c.rows);
  }
}

// The queries of a page that differ only in a code or a name share one
// prepared statement: each still selects its own rows, in any order, on one
// Database and across openings, and a text whose literal names a column
// keeps that name.
TEST_F(DaoTest, QueriesThatDifferInTheirLiteralsSelectTheirOwnRows) {
  // Worked cases: Nom = '2' must stay a text and find nothing, while CodeContexte = '4' finds
  // Child C, since SQLite applies the column's numeric affinity to the text. A select-list column
  // is named after its expression as written. Over codes 1 and 2, "CodeContexte = 1" yields 1 and
  // 0, and the field must still carry that name.
  const RowsCase cases[] = {
      {"context 2", "select * from Contexte where CodeContexte = 2", "Nom", {"Child A"}},
      {"context 3", "select * from Contexte where CodeContexte = 3", "Nom", {"Child B"}},
      {"no context -1", "select * from Contexte where CodeContexte = -1", "Nom", {}},
      {"context 2 again", "select * from Contexte where CodeContexte = 2", "Nom", {"Child A"}},
      {"a name", "select CodeContexte from Contexte where Nom = 'Child C'", "CodeContexte", {"4"}},
      {"a name with quotes",
       R"(select CodeContexte from Contexte where Nom = 'x "y" [z] distinctrow')",
       "CodeContexte",
       {"6"}},
      {"a name that is a number",
       "select CodeContexte from Contexte where Nom = '2'",
       "CodeContexte",
       {}},
      {"a code as a text", "select Nom from Contexte where CodeContexte = '4'", "Nom", {"Child C"}},
      {"a real code", "select Nom from Contexte where CodeContexte = 4.0", "Nom", {"Child C"}},
      {"a comparison in the select list keeps its name",
       "select CodeContexte = 1 from Contexte where CodeContexte <= 2",
       "CodeContexte = 1",
       {"0", "1"}},
      {"the same with another literal",
       "select CodeContexte = 2 from Contexte where CodeContexte <= 2",
       "CodeContexte = 2",
       {"0", "1"}},
  };
  // The second pass opens a new Database, so the same texts are checked again on a fresh
  // connection after they were run on another.
  for (int opening = 0; opening < 2; ++opening) {
    Database db = Open();
    for (const RowsCase& c : cases) {
      // The label records the pass, so a failure shows whether it came from the first opening or
      // the reopening.
      SCOPED_TRACE(std::string(c.label) + (opening == 0 ? "" : ", reopened"));
      std::unique_ptr<Recordset> records = db.OpenRecordset(c.source, dbOpenDynaset);
      EXPECT_EQ(Sorted(Walk(*records, c.field)), c.rows);
    }
  }
}

// What a query gives: the values of its first column, row after row, or the
// number and text of the error it fails with.
struct QueryOutcome {
  std::vector<std::string> rows;
  // Stays 0 when the query succeeds. Otherwise it holds the base plus SQLite's primary code, the
  // same form the record sets raise.
  int32_t error_number = 0;
  std::string error_text;

  // The defaulted comparison covers the rows, the number and the text together. An outcome matches
  // only if the rows come in the same order and any error is the same, message included.
  bool operator==(const QueryOutcome&) const = default;
};

// Lets gtest print an outcome in a failure message, instead of showing its raw bytes.
void PrintTo(const QueryOutcome& outcome, std::ostream* out) {
  *out << "rows {";
  for (const std::string& row : outcome.rows) *out << " " << row;
  *out << " } error " << outcome.error_number << " " << outcome.error_text;
}

// The text as written, carried to SQLite's dialect and run on a connection of
// its own: nothing lifted, the text's own parameters left unbound.
QueryOutcome RunAsWritten(const fs::path& path, const std::string& source) {
  // The reference outcome: a connection of its own, opened read-only, with no statement shared
  // with the Database under test.
  sqlite3* handle = nullptr;
  QueryOutcome outcome;
  sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
  // Closes the handle on every return path, including the early return after a failed prepare.
  const std::unique_ptr<sqlite3, int (*)(sqlite3*)> owner(handle, sqlite3_close);
  const std::string sql = CarryJetToSqlite(source);
  sqlite3_stmt* statement = nullptr;
  // The size is passed explicitly, so the whole std::string, any NUL inside it included, is handed
  // to the prepare call.
  const int rc =
      sqlite3_prepare_v2(handle, sql.data(), static_cast<int>(sql.size()), &statement, nullptr);
  // Finalizes the statement on every return path.
  const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> prepared(statement, sqlite3_finalize);
  if (rc != SQLITE_OK) {
    // Masks off the extended bits, so for example an extended error code still reports as the base
    // plus SQLite's primary code, just as the record sets report it.
    outcome.error_number = kDbEngineErrorBase + (rc & 0xff);
    // The message comes from this connection, so a record set must raise the very same text for
    // the outcomes to compare equal.
    outcome.error_text = sqlite3_errmsg(handle);
    return outcome;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    // Reads only the first column, so callers choose texts whose first column is the field the
    // record set is asked for. SQL NULL becomes "Null" to match Text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    outcome.rows.push_back(text == nullptr ? "Null" : text);
  }
  return outcome;
}

// The record-set side of the comparison: its rows come from the named field in the set's order,
// and an error becomes a number and a description, in the same shape as RunAsWritten.
QueryOutcome RunThroughOpenRecordset(Database& db, const std::string& source,
                                     const std::string& field) {
  QueryOutcome outcome;
  try {
    std::unique_ptr<Recordset> records = db.OpenRecordset(source, dbOpenDynaset);
    outcome.rows = Walk(*records, field);
  } catch (const RuntimeError& error) {
    outcome.error_number = error.number();
    outcome.error_text = error.description();
  }
  return outcome;
}

// A record set selects what its text as written selects, also for the
// shapes of literal that binding cannot reproduce: decimal literals that
// SQLite reads otherwise than the C library, parameters of the text's own,
// and a NUL inside a compared text.
TEST(LiftedQueryTest, SelectsWhatTheTextAsWrittenSelects) {
  TempFolder folder;
  const fs::path path = fs::path(folder.path()) / "contextes.mdb";
  // The rows added here give CodeTarget a real value, the lowest 64-bit integer and plain
  // integers. The literals below compare against these.
  BuildDatabase(path, ReadWholeFile(QUILLOW_SCHEMA_SQL) + R"sql(
    INSERT INTO Contexte (CodeContexte, Nom, CodeTarget) VALUES
      (101, 'Cent un', 1), (102, 'Cent deux', 2), (103, 'Cent trois', 58044390.952465076),
      (104, 'Cent quatre', -9223372036854775808), (111, 'Cent onze', 11);
  )sql");
  using namespace std::string_literals;
  // Worked cases: 99999999999999999999 does not fit 64 bits, so SQLite reads it as a real that no
  // code equals, and nothing is found. The parameters ?1 and :code stay unbound, so they are Null,
  // and only the 102 branch of each Or can match.
  const struct {
    const char* label;
    std::string source;
    std::vector<std::string> rows;  // when it does not fail
    bool fails;
  } cases[] = {
      {"a code and a name",
       "select CodeContexte from Contexte where CodeContexte = 101 and Nom = 'Cent un'",
       {"101"},
       false},
      {"a long decimal literal",
       "select CodeContexte from Contexte "
       "where CodeContexte = 101.00000000000000710542735760100285871124267578125",
       {"101"},
       false},
      {"a decimal literal the C library rounds otherwise",
       "select CodeContexte from Contexte where CodeTarget = 58044390.952465076",
       {"103"},
       false},
      {"an integer beyond 64 bits",
       "select CodeContexte from Contexte where CodeContexte = 99999999999999999999",
       {},
       false},
      {"the lowest 64-bit integer",
       "select CodeContexte from Contexte where CodeTarget = -9223372036854775808",
       {"104"},
       false},
      {"a numbered parameter",
       "select CodeContexte from Contexte where CodeContexte = 102 or CodeContexte = ?1 + 9",
       {"102"},
       false},
      {"a named parameter",
       "select CodeContexte from Contexte where CodeContexte = 102 or CodeContexte = :code",
       {"102"},
       false},
      {"a NUL inside a compared text",
       "select CodeContexte from Contexte where Nom = 'Cent\0un' and CodeContexte = 101"s,
       {},
       true},
  };
  // Each opening gets a new Database, so the first run of an opening prepares its statements again
  // and the second run reuses them.
  for (int opening = 0; opening < 2; ++opening) {
    Database db = DBEngine().Workspaces(0).OpenDatabase(path.string());
    // Twice on one Database: the second run takes the statement kept by the first.
    for (int run = 0; run < 2; ++run) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ", opening " + std::to_string(opening) + ", run " +
                     std::to_string(run));
        // The reference is recomputed on every pass, and its rows are also checked against the
        // expected ones. The record set is thus held both to SQLite's own reading and to the
        // fixture.
        const QueryOutcome written = RunAsWritten(path, c.source);
        EXPECT_EQ(RunThroughOpenRecordset(db, c.source, "CodeContexte"), written);
        // The NUL case must fail on both paths with the same engine error; every other case must
        // succeed with the listed rows.
        if (c.fails) {
          EXPECT_TRUE(IsEngineError(written.error_number)) << written.error_number;
        } else {
          EXPECT_EQ(written.error_number, 0) << written.error_text;
          EXPECT_EQ(written.rows, c.rows);
        }
      }
    }
  }
}

// A text is prepared once on a connection and taken from there afterwards,
// also when its lifted form would not do and the text as written is used.
TEST_F(DaoTest, AKeptTextIsNotPreparedAgain) {
  // Worked cases: codes 2 and 3 differ only in a literal, so they share one lifted statement. A
  // lifted "CodeContexte = 1" in the select list would rename its column, so the text as written
  // is kept. A text with its own ?1 is kept as written too.
  const struct {
    const char* label;
    const char* first;
    const char* then;
  } cases[] = {
      {"another code in a lifted text", "select * from Contexte where CodeContexte = 2",
       "select * from Contexte where CodeContexte = 3"},
      {"a literal whose lifted form would name a column",
       "select CodeContexte = 1 from Contexte where CodeContexte <= 2",
       "select CodeContexte = 1 from Contexte where CodeContexte <= 2"},
      {"a parameter of the text's own",
       "select * from Contexte where CodeContexte = 2 or CodeContexte = ?1",
       "select * from Contexte where CodeContexte = 2 or CodeContexte = ?1"},
  };
  Database db = Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The record set is a temporary and is destroyed at once. The statement it prepared stays kept
    // on the connection.
    db.OpenRecordset(c.first);
    // The snapshot is taken after the first text, so only preparations caused by the three
    // following runs are counted.
    const int64_t prepared = testing::PreparedStatements();
    for (int run = 0; run < 3; ++run) db.OpenRecordset(c.then);
    EXPECT_EQ(testing::PreparedStatements() - prepared, 0);
  }
}

// A text kept as written and another text kept by its lifted form may read
// alike; each still runs its own statement, whichever of them comes first,
// and each reads the columns named after its own text.
TEST_F(DaoTest, TextsThatReadLikeAnotherLiftedTextKeepTheirOwnStatement) {
  // Worked case: in code order 1, 2, 3, 4, 5, 6, 70000, "CodeContexte = 2" yields a 1 only for the
  // second row. Nom <> 'Root' yields Null for row 5, whose name is Null. Every unbound ? yields
  // Null, and "= ?" in a WHERE matches no row. Each written-with-? text reads like the lifted form
  // of the text before it.
  const struct {
    const char* label;
    const char* source;
    const char* field;
    std::vector<std::string> rows;
  } texts[] = {
      {"a compared code in the select list, run as written",
       "select CodeContexte = 2 from Contexte order by CodeContexte",
       "CodeContexte = 2",
       {"0", "1", "0", "0", "0", "0", "0"}},
      {"the same text with its own parameter in place of the code",
       "select CodeContexte = ? from Contexte order by CodeContexte",
       "CodeContexte = ?",
       {"Null", "Null", "Null", "Null", "Null", "Null", "Null"}},
      {"a compared name in the select list, run as written",
       "select Nom <> 'Root' from Contexte order by CodeContexte",
       "Nom <> 'Root'",
       {"0", "1", "1", "1", "Null", "1", "1"}},
      {"the same text with its own parameter in place of the name",
       "select Nom <> ? from Contexte order by CodeContexte",
       "Nom <> ?",
       {"Null", "Null", "Null", "Null", "Null", "Null", "Null"}},
      {"a compared code in a lifted text",
       "select Nom from Contexte where CodeContexte = 2",
       "Nom",
       {"Child A"}},
      {"the lifted text, written with its own parameter",
       "select Nom from Contexte where CodeContexte = ?",
       "Nom",
       {}},
  };
  // Each order on a connection of its own, so that the first text of the
  // order is the first one kept.
  const std::vector<std::vector<int>> orders = {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}};
  // Each order gets its own database file and Database, so no statement kept under one order is
  // reused under the other.
  for (std::size_t o = 0; o < orders.size(); ++o) {
    // The file names differ by order, inside the fixture's folder, so the second build never meets
    // the first order's file.
    const fs::path path = fs::path(folder_.path()) / ("order" + std::to_string(o) + ".mdb");
    BuildDatabase(path, ReadWholeFile(QUILLOW_SCHEMA_SQL) + kFixtureRows);
    Database db = DBEngine().Workspaces(0).OpenDatabase(path.string());
    // Twice over: the second time every text is taken from those kept.
    int64_t prepared_before_run = 0;
    for (int run = 0; run < 2; ++run) {
      prepared_before_run = testing::PreparedStatements();
      for (const int t : orders[o]) {
        const auto& text = texts[t];
        SCOPED_TRACE(std::string(text.label) + ", order " + std::to_string(o) + ", run " +
                     std::to_string(run));
        const QueryOutcome written = RunAsWritten(path, text.source);
        EXPECT_EQ(written.rows, text.rows);
        // Each text is compared with its own run as written: same rows in the same order, read
        // from the field named after its own text.
        EXPECT_EQ(RunThroughOpenRecordset(db, text.source, text.field), written);
      }
    }
    // Only the second run is checked: all six texts must have come from the kept statements,
    // whichever order kept them first.
    EXPECT_EQ(testing::PreparedStatements() - prepared_before_run, 0) << "order " << o;
  }
}

TEST_F(DaoTest, OpenRecordsetRejectsBadSources) {
  // Two-statement and empty sources raise the syntax error, not an engine error. A bracketed
  // unknown name, carried as "Nowhere", must fail rather than yield the text. Type 1 is anything
  // but dbOpenDynaset.
  struct Case {
    const char* label;
    const char* source;
    int type;
    std::function<bool(int32_t)> expected;
  } cases[] = {
      {"malformed text", "select * fro Contexte", 2, IsEngineError},
      {"missing table", "select * from Nowhere", 2, IsEngineError},
      {"missing bare table", "Nowhere", 2, IsEngineError},
      {"missing column", "select Nowhere from Contexte", 2, IsEngineError},
      // A bracketed name that names no column must not be read as a text.
      {"missing bracketed column", "select [Nowhere] from Contexte", 2, IsEngineError},
      {"unclosed text", R"(select * from Contexte where Nom = "Root)", 2, IsEngineError},
      {"two statements", "select * from Contexte; select * from Situation", 2,
       [](int32_t n) { return n == kDbSyntaxError; }},
      {"no statement", "  ", 2, [](int32_t n) { return n == kDbSyntaxError; }},
      {"a write on the read-only database", "delete from Contexte", 2, IsEngineError},
      {"not a dynaset", "Contexte", 1, [](int32_t n) { return n == kDbInvalidArgument; }},
  };
  Database db = Open();
  for (const Case& c : cases) {
    // A source that opens without error makes ErrorOf return 0, which every predicate here
    // rejects, so a source that wrongly succeeds fails the test.
    const int32_t number = ErrorOf([&] { db.OpenRecordset(c.source, c.type); });
    EXPECT_TRUE(c.expected(number)) << c.label << ": " << number;
  }
  // Seven is the fixture's row count for Contexte, so this shows the rejected delete removed
  // nothing.
  EXPECT_EQ(db.OpenRecordset("Contexte")->RecordCount(), 7) << "nothing was deleted";
}

TEST_F(DaoTest, FindsWalkTheMatchingRows) {
  // Worked cases: "5And[" still splits into 5, And and a bracketed name, giving contexts 2 and 3,
  // whose method is 3. Intention 21 or code 1 gives 1, 3 and 6. 5.0 matches the integer 5. Empty
  // text matches only context 3, not the Null row 5. Nom = 5 matches no text.
  struct Case {
    const char* label;
    const char* source;
    const char* criteria;
    const char* field;
    std::vector<std::string> found;
  } cases[] = {
      {"no row", "Contexte", "[CodeSituation] = 99", "CodeContexte", {}},
      {"one row", "Contexte", "[CodeContexte] = 2", "CodeContexte", {"2"}},
      {"many rows", "Contexte", "[CodeSituation] = 5", "CodeContexte", {"2", "3", "4"}},
      {"conjunction",
       "Contexte",
       "[CodeSituation] = 5 And [CodeIntention] = 20",
       "CodeContexte",
       {"2", "4"}},
      {"number run into And, no blank before the bracket",
       "Contexte",
       "[CodeSituation] = 5And[CodeMethode]= 3",
       "CodeContexte",
       {"2", "3"}},
      {"disjunction",
       "Contexte",
       "[CodeIntention] = 21 Or [CodeContexte] = 1",
       "CodeContexte",
       {"1", "3", "6"}},
      {"parentheses, keywords in any case",
       "Contexte",
       "([CodeSituation] = 5) and ([CodeMethode] = 4 OR [CodeMethode] = 3)",
       "CodeContexte",
       {"2", "3", "4"}},
      {"name without brackets, in another case",
       "Contexte",
       "codesituation = 5.0",
       "CodeContexte",
       {"2", "3", "4"}},
      {"one column asked two values",
       "Contexte",
       "[CodeSituation] = 5 And [CodeSituation] = 6",
       "CodeContexte",
       {}},
      {"codes beyond 16 bits", "Contexte", "[CodeSituation] = 100000", "CodeContexte", {"70000"}},
      {"negative code", "Contexte", "[CodeSituation] = -1", "CodeContexte", {}},
      {"text in apostrophes", "Contexte", "[Nom] = 'Child A'", "CodeContexte", {"2"}},
      {"text in double quotes", "Contexte", R"(Nom = "Child A")", "CodeContexte", {"2"}},
      {"texts compare byte for byte", "Contexte", "[Nom] = 'child a'", "CodeContexte", {}},
      {"empty text is not Null", "Contexte", "[Objectif] = ''", "CodeContexte", {"3"}},
      {"a number never equals a text", "Contexte", "[Nom] = 5", "CodeContexte", {}},
      {"name holding an apostrophe",
       "Situation",
       R"([DescriptionFormelle] = 'Le client''s "devis"')",
       "CodeSituation",
       {"5"}},
      {"name that two rows bear",
       "Intention",
       "[NameIntention] = 'Choisir'",
       "CodeIntention",
       {"20", "22"}},
  };
  Database db = Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<Recordset> records = db.OpenRecordset(c.source);
    // Values are collected through FindFirst, then FindNext until NoMatch.
    std::vector<std::string> found;
    records->FindFirst(c.criteria);
    // The cap of 20 ends the loop even if a FindNext never moves past its row. The extra values
    // would then show up in the comparison.
    while (!records->NoMatch() && found.size() < 20) {
      found.push_back(Text(records->Fields(c.field).Value));
      records->FindNext(c.criteria);
    }
    EXPECT_EQ(Sorted(found), c.found);
  }
}

TEST_F(DaoTest, FailedFindLeavesTheCurrentRow) {
  // A plain select rather than a bare table name, so the finds also work over a text source.
  Database db = Open();
  std::unique_ptr<Recordset> records = db.OpenRecordset("select * from Contexte");
  records->FindFirst("[CodeContexte] = 3");
  ASSERT_FALSE(records->NoMatch());
  // Context 3 has no later match, so the find fails; the current row must stay context 3 rather
  // than move or become Eof.
  records->FindNext("[CodeContexte] = 3");
  EXPECT_TRUE(records->NoMatch());
  EXPECT_EQ(Text(records->Fields("CodeContexte").Value), "3");
  // The Or makes a new criteria shape on this set. A failed FindNext under it must also leave
  // context 3 current.
  records->FindFirst("[CodeContexte] = 3 Or [CodeContexte] = 99999");
  records->FindNext("[CodeContexte] = 3 Or [CodeContexte] = 99999");
  EXPECT_TRUE(records->NoMatch());
  EXPECT_EQ(Text(records->Fields("CodeContexte").Value), "3");
  // After the failed finds, a FindFirst can still move the current row, here to context 4.
  records->FindFirst("[CodeContexte] = 4");
  EXPECT_FALSE(records->NoMatch());
  EXPECT_EQ(Text(records->Fields("CodeContexte").Value), "4");
}

TEST_F(DaoTest, CriteriaOutsideTheLanguageRaise) {
  // 20000 opening and 20000 closing parentheses around one valid comparison; the criteria must
  // still come back as the syntax error.
  const std::string deep =
      std::string(20000, '(') + "[CodeSituation] = 5" + std::string(20000, ')');
  // Only = is in the language, so > is a syntax error, and "Andalso" is one word, not And. An
  // unknown column raises item not found even in an Or whose other side matches rows. So the names
  // are checked before any row decides the result.
  struct Case {
    const char* label;
    const char* criteria;
    int32_t number;
  } cases[] = {
      {"empty", "", kDbSyntaxError},
      {"no comparison sign", "[CodeSituation] 5", kDbSyntaxError},
      {"no literal", "[CodeSituation] = ", kDbSyntaxError},
      {"dangling And", "[CodeSituation] = 5 And", kDbSyntaxError},
      {"another comparison", "[CodeSituation] > 5", kDbSyntaxError},
      {"unclosed text", "[Nom] = 'Root", kDbSyntaxError},
      {"unclosed parenthesis", "([CodeSituation] = 5", kDbSyntaxError},
      {"a word after the literal", "[CodeSituation] = 5 Andalso [CodeIntention] = 20",
       kDbSyntaxError},
      {"parentheses nested far past any page's", deep.c_str(), kDbSyntaxError},
      {"unknown column", "[CodeNowhere] = 5", kDbItemNotFound},
      {"unknown column in a disjunction", "[CodeSituation] = 5 Or [CodeNowhere] = 5",
       kDbItemNotFound},
  };
  Database db = Open();
  // One set serves every case, so a failed criteria must not spoil later finds on it.
  std::unique_ptr<Recordset> records = db.OpenRecordset("Contexte");
  for (const Case& c : cases) {
    // Both finds are checked, and FindNext must reject the criteria the same way even though no
    // FindFirst succeeded before it.
    EXPECT_EQ(ErrorOf([&] { records->FindFirst(c.criteria); }), c.number) << c.label;
    EXPECT_EQ(ErrorOf([&] { records->FindNext(c.criteria); }), c.number) << c.label;
  }
}

TEST_F(DaoTest, FieldsByName) {
  Database db = Open();
  // Worked case: the only Father association is (2, 1), so a.CodeAssocie 1 joins Contexte row 1:
  // Root, method 3, Flow. Its a.CodeContexte is 2.
  std::unique_ptr<Recordset> records = db.OpenRecordset(
      "SELECT DISTINCTROW * FROM Contexte, Associés as a WHERE a.CodeAssocie = "
      "Contexte.CodeContexte AND a.TypeAssocie = 'Father'");
  // An unqualified CodeContexte takes the first column of that name, Contexte's, which is 1. The
  // alias "a" and the table name Associés both reach the association's columns, in any case.
  struct Case {
    const char* name;
    Variant value;
  } cases[] = {
      {"Nom", Variant("Root")},
      {"nom", Variant("Root")},
      {"a.CodeContexte", Variant(2)},
      {"A.codeContexte", Variant(2)},
      {"Associés.CodeContexte", Variant(2)},
      {"Contexte.CodeContexte", Variant(1)},
      {"CodeContexte", Variant(1)},  // the first column of that name
      {"codeMethode", Variant(3)},
      {"Category", Variant("Flow")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(records->Fields(c.name).Value, c.value) << c.name;
  }
  // The alias "b" does not occur here, Situation is not in the query, and ".Nom" has an empty
  // qualifier; each must raise item not found.
  for (const char* unknown : {"Nowhere", "b.CodeContexte", "Situation.CodeContexte", ".Nom"}) {
    EXPECT_EQ(ErrorOf([&] { records->Fields(unknown); }), kDbItemNotFound) << unknown;
  }
}

TEST_F(DaoTest, ValuesKeepTheirKind) {
  Database db = Open();
  // Mixes text, integer, real and blob columns in one row, so each kind is checked on its way out.
  std::unique_ptr<Recordset> row = db.OpenRecordset(
      "select Nom, Objectif, CodeContexte, 2.5 as Real, x'41420043' as Bytes "
      "from Contexte where CodeContexte = 3");
  EXPECT_EQ(row->Fields("Objectif").Value, Variant(""));  // empty text, not Null
  EXPECT_EQ(row->Fields("Real").Value, Variant(2.5));
  // The blob comes back as the four-byte string the test expects, its zero byte kept rather than
  // ending the text.
  EXPECT_EQ(row->Fields("Bytes").Value, Variant(std::string("AB\0C", 4)));
  // Despite the name, this set holds row 5, whose columns are Null; Null must stay distinct from
  // the empty Objectif of row 3.
  std::unique_ptr<Recordset> empty =
      db.OpenRecordset("select * from Contexte where CodeContexte = 5");
  EXPECT_TRUE(empty->Fields("Nom").Value.IsNull());
  EXPECT_TRUE(empty->Fields("Objectif").Value.IsNull());
  std::unique_ptr<Recordset> big = db.OpenRecordset("select * from Contexte where Nom = 'Big'");
  // Both codes pass 16 bits and must keep their full value.
  EXPECT_EQ(big->Fields("CodeContexte").Value, Variant(70000));
  EXPECT_EQ(big->Fields("CodeSituation").Value, Variant(100000));
}

TEST_F(DaoTest, NoCurrentRecord) {
  Database db = Open();
  // Code 9 is absent from the fixture, so the set is empty from the start.
  std::unique_ptr<Recordset> none =
      db.OpenRecordset("select * from Contexte where CodeContexte = 9");
  EXPECT_EQ(none->RecordCount(), 0);
  EXPECT_TRUE(none->Eof());
  EXPECT_EQ(ErrorOf([&] { none->Fields("Nom"); }), kDbNoCurrentRecord);
  // An unknown name raises item not found even with no current row, so the name is checked before
  // the row.
  EXPECT_EQ(ErrorOf([&] { none->Fields("Nowhere"); }), kDbItemNotFound);
  EXPECT_EQ(ErrorOf([&] { none->MoveNext(); }), kDbNoCurrentRecord);
  // On an empty set a find does not raise; it just reports NoMatch.
  none->FindFirst("[CodeContexte] = 9");
  EXPECT_TRUE(none->NoMatch());

  std::unique_ptr<Recordset> one =
      db.OpenRecordset("select * from Contexte where CodeContexte = 2");
  EXPECT_EQ(one->RecordCount(), 1);
  EXPECT_FALSE(one->Eof());
  // Moving past the only row reaches Eof. The same Fields call that worked before it now raises no
  // current record.
  one->MoveNext();
  EXPECT_TRUE(one->Eof());
  EXPECT_EQ(ErrorOf([&] { one->Fields("Nom"); }), kDbNoCurrentRecord);
}

// An empty path, a missing file or a folder cannot be opened at all. A file that exists but is no
// database, text or zero bytes long, raises unrecognized format instead.
TEST(OpenDatabaseTest, FailsAtOnceWithoutADatabase) {
  TempFolder folder;
  WriteWholeFile(fs::path(folder.path()) / "notes.txt", "These are no tables.\n");
  WriteWholeFile(fs::path(folder.path()) / "empty.mdb", "");
  fs::create_directory(fs::path(folder.path()) / "folder.mdb");
  struct Case {
    const char* label;
    std::string path;
    int32_t number;
  } cases[] = {
      {"empty path", "", kDbCannotOpen},
      {"missing file", (fs::path(folder.path()) / "missing.mdb").string(), kDbCannotOpen},
      {"a folder", (fs::path(folder.path()) / "folder.mdb").string(), kDbCannotOpen},
      {"a text file", (fs::path(folder.path()) / "notes.txt").string(), kDbUnrecognizedFormat},
      {"an empty file", (fs::path(folder.path()) / "empty.mdb").string(), kDbUnrecognizedFormat},
  };
  for (const Case& c : cases) {
    // Each opening must raise at OpenDatabase itself, before any record set is asked for.
    EXPECT_EQ(ErrorOf([&] { DBEngine().Workspaces(0).OpenDatabase(c.path); }), c.number) << c.label;
  }
}

TEST(OpenDatabaseTest, ResolvesDrivePaths) {
  TempFolder folder;
  // Mirrors the folders of the drive path below, under the temporary folder.
  fs::create_directories(fs::path(folder.path()) / "VoraProj" / "AccessBase");
  BuildDatabase(fs::path(folder.path()) / "VoraProj" / "AccessBase" / "contextes.mdb",
                ReadWholeFile(QUILLOW_SCHEMA_SQL) + kFixtureRows);
  // The drive setting maps c: to the temporary folder, so the backslashed path resolves to the
  // file built above. The setting lives only inside the lambda, so the later query shows the
  // opened Database no longer needs it.
  Database db = [&] {
    EnvironmentSetting drive("QUILLOW_DRIVE_C", folder.path());
    return DBEngine().Workspaces(0).OpenDatabase("c:\\VoraProj\\AccessBase\\contextes.mdb");
  }();
  // Methode holds two rows in the fixture, so this count shows the right file was reached.
  EXPECT_EQ(db.OpenRecordset("Methode")->RecordCount(), 2);
}

TEST(OpenDatabaseTest, EachOpeningReadsTheFileAsItIsNow) {
  // An earlier opening of the same path never answers for a file that has
  // since been removed and built again, written over, or removed.
  TempFolder folder;
  const fs::path path = fs::path(folder.path()) / "contextes.mdb";
  const fs::path other = fs::path(folder.path()) / "other.mdb";
  const std::string schema = ReadWholeFile(QUILLOW_SCHEMA_SQL);
  // Every call opens a new Database and reads Methode's names, so each check sees what a fresh
  // opening reads.
  auto methods = [&] {
    Database db = DBEngine().Workspaces(0).OpenDatabase(path.string());
    return Walk(*db.OpenRecordset("Methode"), "NomMethode");
  };
  BuildDatabase(path, schema + "INSERT INTO Methode VALUES (1, 'first');");
  EXPECT_EQ(methods(), std::vector<std::string>{"first"});
  EXPECT_EQ(methods(), std::vector<std::string>{"first"}) << "opened again";

  fs::remove(path);
  BuildDatabase(path, schema + "INSERT INTO Methode VALUES (1, 'again');");
  EXPECT_EQ(methods(), std::vector<std::string>{"again"}) << "removed and built again";

  // The second file holds a 5000-character name, so its bytes differ from the first file's in size
  // as well as content.
  BuildDatabase(other, schema + "INSERT INTO Methode VALUES (1, 'other'), (2, '" +
                           std::string(5000, 'x') + "');");
  // Copies the other file's bytes over the same path, so the path stays but the content changes.
  WriteWholeFile(path, ReadWholeFile(other));
  EXPECT_EQ(methods(), (std::vector<std::string>{"other", std::string(5000, 'x')}))
      << "written over";

  fs::remove(path);
  // Once the file is gone, a new opening must fail with cannot open, not answer from an earlier
  // opening.
  EXPECT_EQ(ErrorOf([&] { methods(); }), kDbCannotOpen) << "removed";
}

TEST(EngineTest, OnlyWorkspaceZero) {
  // DBEngine hands back the same engine and the same workspace on every call.
  EXPECT_EQ(&DBEngine(), &DBEngine());
  EXPECT_EQ(&DBEngine().Workspaces(0), &DBEngine().Workspaces(0));
  // Indexes above and below 0 both raise subscript out of range.
  EXPECT_EQ(ErrorOf([] { DBEngine().Workspaces(1); }), kSubscriptOutOfRange);
  EXPECT_EQ(ErrorOf([] { DBEngine().Workspaces(-1); }), kSubscriptOutOfRange);
}

}  // namespace
}  // namespace quillow::dao
