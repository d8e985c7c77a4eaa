// The resumed field reads of the query routines: what each failure leaves.
#include "guidance/queries/query.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "guidance/testing/fixture_database.h"
#include "platform/bounded_array.h"

namespace quillow {
namespace {

using testing::FixtureDatabase;

// One context row with a text, a Null, a code beyond 16 bits and a word
// where a code belongs.
constexpr char kRow[] = R"sql(
  INSERT INTO Contexte (CodeContexte, Nom, Type, CodeSituation, CodeIntention, Category)
  VALUES (7, 'Plan a sprint', NULL, 70000, 3, 'word');
)sql";

TEST(ResumeFieldReadTest, AFailedReadLeavesItsTargetAndTheRoutineGoesOn) {
  FixtureDatabase database(kRow);
  dao::Database opened = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> row = OpenDynaset(opened, "select * from Contexte");

  struct Case {
    const char* label;
    const char* column;
    const char* text;  // what a text target holds afterwards ("kept" when it kept its value)
    int16_t code;      // what a code target holds afterwards (-1 when it kept its value)
  };
  const Case cases[] = {
      {"text and code read", "CodeContexte", "7", 7},
      {"a name read as text", "Nom", "Plan a sprint", -1},
      {"Null keeps both", "Type", "kept", -1},
      {"a code beyond 16 bits reads as text only", "CodeSituation", "70000", -1},
      {"a word reads as text only", "Category", "word", -1},
      {"no such column keeps both", "NoSuchColumn", "kept", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = "kept";
    int16_t code = -1;
    ResumeFieldText(text, *row, c.column);
    ResumeFieldCode(code, *row, c.column);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(code, c.code);
  }
}

TEST(ResumeFieldReadTest, AStorePastTheListIsAbandonedLikeTheRead) {
  FixtureDatabase database(kRow);
  dao::Database opened = OpenGuidanceDatabase();
  std::unique_ptr<dao::Recordset> row = OpenDynaset(opened, "select * from Contexte");
  BoundedArray<std::string, 0, 2> names;
  BoundedArray<int16_t, 0, 2> codes;
  ResumeFieldText(names, 2, *row, "Nom");
  ResumeFieldCode(codes, 2, *row, "CodeIntention");
  ResumeFieldText(names, 3, *row, "Nom");  // past the last slot: nothing happens
  ResumeFieldCode(codes, 3, *row, "CodeIntention");
  EXPECT_EQ(names[2], "Plan a sprint");
  EXPECT_EQ(codes[2], 3);
}

}  // namespace
}  // namespace quillow
