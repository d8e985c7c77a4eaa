// Which literals a query text gives up to a shared prepared statement.
#include "platform/dao/lifted_sql.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace quillow::dao {
namespace {

using Value = std::variant<int64_t, double, std::string>;

TEST(LiftComparedLiteralsTest, LiftsOnlyTheLiteralsAfterAComparisonSign) {
  struct Case {
    const char* label;
    const char* sql;
    const char* text;
    std::vector<Value> values;
  };
  const Case cases[] = {
      {"a code",
       "select * from Contexte where CodeContexte = 101",
       "select * from Contexte where CodeContexte = ?",
       {int64_t{101}}},
      {"no blank, a negative code",
       "where((a =-5) And (b<>7))",
       "where((a =?) And (b<>?))",
       {int64_t{-5}, int64_t{7}}},
      {"every comparison sign",
       "a<1 and b>2 and c<=3 and d>=4 and e==5 and f!=6",
       "a<? and b>? and c<=? and d>=? and e==? and f!=?",
       {int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}, int64_t{5}, int64_t{6}}},
      {"a text with an apostrophe",
       "where Nom = 'Le client''s devis' and x = 1",
       "where Nom = ? and x = ?",
       {std::string("Le client's devis"), int64_t{1}}},
      {"reals",
       "where a = 1.5 and b = .25 and c = 2e3",
       "where a = ? and b = ? and c = ?",
       {1.5, 0.25, 2000.0}},
      {"a select list, GROUP BY and LIMIT keep theirs",
       "select 1, 'x' from T where a = 2 group by 1 limit 3",
       "select 1, 'x' from T where a = ? group by 1 limit 3",
       {int64_t{2}}},
      {"a name after the sign stays",
       "where a.CodeAssocie = Contexte.CodeContexte",
       "where a.CodeAssocie = Contexte.CodeContexte",
       {}},
      {"a quoted name after the sign stays",
       "where a = \"b\" and c = [d]",
       "where a = \"b\" and c = [d]",
       {}},
      {"signs inside a text stay",
       "where Nom = 'a = 1' and b = 2",
       "where Nom = ? and b = ?",
       {std::string("a = 1"), int64_t{2}}},
      {"a number beyond 64 bits stays as written",
       "where a = 99999999999999999999",
       "where a = 99999999999999999999",
       {}},
      {"hexadecimal stays as written", "where a = 0x1F", "where a = 0x1F", {}},
      {"a parenthesis ends the comparison", "where a = (5)", "where a = (5)", {}},
      {"a comment keeps the whole text", "where a = 5 -- note", "where a = 5 -- note", {}},
      {"an unclosed text keeps the whole text", "where a = 'open", "where a = 'open", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const LiftedSql lifted = LiftComparedLiterals(c.sql);
    EXPECT_EQ(lifted.text, c.text);
    EXPECT_EQ(lifted.values, c.values);
  }
}

}  // namespace
}  // namespace quillow::dao
