// The criteria of FindFirst/FindNext on any text, against a small record set
// of a fixture database (two tables joined under aliases, Nulls, accents,
// whole and fractional numbers).
//
// Promises checked: a criteria text either fails with a syntax error or an
// unknown column, or each find lands on the first row from its start that
// meets the criteria as the criteria evaluator reads them row by row (the
// finds go through an index for comparisons joined by And); a find that
// meets no row leaves the current row where it was.
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/dao/criteria.h"
#include "platform/dao/dao.h"
#include "platform/errors.h"
#include "platform/names.h"
#include "tests/support/sqlite_writer.h"

namespace {

using quillow::RuntimeError;
using quillow::Variant;
using quillow::dao::Criteria;
using quillow::dao::Recordset;

constexpr char kFixture[] = R"sql(
CREATE TABLE Situation(CodeSituation INTEGER, Nom TEXT);
CREATE TABLE Contexte(CodeContexte INTEGER PRIMARY KEY, Nom TEXT, CodeSituation INTEGER,
                      Poids REAL, Type TEXT);
INSERT INTO Situation VALUES (1, 'Besoins exprimés'), (2, 'Objectifs'), (3, NULL), (-4, '');
INSERT INTO Contexte VALUES
  (1, 'Élicitation', 1, 2.0, 'Exe'),
  (2, 'Choix', 1, 2.5, 'Choix'),
  (3, 'Plan', 2, NULL, 'Plan'),
  (4, NULL, 2, -1.0, 'Exe'),
  (5, 'Choix', 3, 0.0, 'Choix'),
  (6, 'It''s "quoted"', -4, 3.0, 'Exe'),
  (7, '5', 1, 5.0, '5'),
  (8, '', 2, 1e300, 'Plan'),
  (9, 'Choix', 1, 2.5, 'Exe'),
  (32767, 'Élicitation', 2, 2.0, NULL),
  (-32768, 'Fin', 3, -0.5, 'Exe');
)sql";

constexpr char kQuery[] =
    "SELECT DISTINCTROW c.CodeContexte, c.Nom, c.CodeSituation, c.Poids, c.Type, s.Nom "
    "FROM Contexte AS c, Situation AS s WHERE c.CodeSituation = s.CodeSituation";

// How the record set names its six columns, as far as this check knows them.
struct KnownName {
  const char* name;
  int column;
};
constexpr KnownName kNames[] = {
    {"CodeContexte", 0},
    {"Nom", 1},
    {"CodeSituation", 2},
    {"Poids", 3},
    {"Type", 4},
    {"c.CodeContexte", 0},
    {"c.Nom", 1},
    {"c.CodeSituation", 2},
    {"c.Poids", 3},
    {"c.Type", 4},
    {"Contexte.CodeContexte", 0},
    {"Contexte.Nom", 1},
    {"Contexte.CodeSituation", 2},
    {"Contexte.Poids", 3},
    {"Contexte.Type", 4},
    {"s.Nom", 5},
    {"Situation.Nom", 5},
};

int KnownColumn(std::string_view name) {
  for (const KnownName& known : kNames) {
    if (quillow::SameName(known.name, name)) return known.column;
  }
  throw RuntimeError(quillow::kDbItemNotFound, "not among the names this check knows");
}

std::optional<quillow::dao::Database> database;
std::vector<std::vector<Variant>> rows;  // the record set's rows, read once

std::unique_ptr<Recordset> OpenFixture() { return database->OpenRecordset(kQuery); }

int64_t CurrentCode(const Recordset& records) {
  return records.Fields("CodeContexte").Value.Integer();
}

std::size_t RowOfCode(int64_t code) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i][0].Integer() == code) return i;
  }
  quillow::fuzz::Broken("the current row is one of the record set's rows", __FILE__, __LINE__);
}

std::optional<std::size_t> FirstMatchFrom(const Criteria& criteria, std::size_t start) {
  for (std::size_t i = start; i < rows.size(); ++i) {
    if (criteria.Matches(rows[i])) return i;
  }
  return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string path = quillow::fuzz::ScratchFolder() + "/criteria.db";
  try {
    quillow::testing::SqliteWriter fixture(path);
    fixture.Execute(kFixture, "fixture");
    fixture.Close();
  } catch (const std::exception& error) {
    quillow::fuzz::Broken("the fixture database is made", __FILE__, __LINE__, error.what());
  }

  database.emplace(quillow::dao::DBEngine().Workspaces(0).OpenDatabase(path));
  std::unique_ptr<Recordset> records = OpenFixture();
  for (; !records->Eof(); records->MoveNext()) {
    std::vector<Variant> row;
    for (const char* name : {"CodeContexte", "Nom", "CodeSituation", "Poids", "Type", "s.Nom"}) {
      row.push_back(records->Fields(name).Value);
    }
    rows.push_back(std::move(row));
  }
  if (rows.size() < 8) quillow::fuzz::Broken("the fixture has its rows", __FILE__, __LINE__);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), size);
  std::unique_ptr<Recordset> records = OpenFixture();

  std::optional<Criteria> expected;
  try {
    expected = Criteria::Parse(text, KnownColumn);
  } catch (const RuntimeError&) {
  }

  std::size_t current = 0;
  for (int find = 0; find < 6; ++find) {
    const std::size_t start = find == 0 ? 0 : current + 1;
    try {
      if (find == 0) {
        records->FindFirst(text);
      } else {
        records->FindNext(text);
      }
    } catch (const RuntimeError& error) {
      FUZZ_EXPECT(
          error.number() == quillow::kDbSyntaxError || error.number() == quillow::kDbItemNotFound,
          error.description());
      return 0;
    }
    const std::optional<std::size_t> wanted =
        expected ? FirstMatchFrom(*expected, start) : std::nullopt;
    if (records->NoMatch()) {
      FUZZ_EXPECT(!expected || !wanted, "a find missed a row that meets its criteria");
      FUZZ_EXPECT(RowOfCode(CurrentCode(*records)) == current,
                  "a find that met nothing moved the current row");
      if (find > 0) return 0;
      continue;
    }
    current = RowOfCode(CurrentCode(*records));
    FUZZ_EXPECT(current >= start);
    if (expected) FUZZ_EXPECT(wanted && *wanted == current, "a find landed on another row");
  }
  return 0;
}
