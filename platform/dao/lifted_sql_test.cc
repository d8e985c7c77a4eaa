// Which literals a query text gives up to a shared prepared statement.
#include "platform/dao/lifted_sql.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace quillow::dao {
namespace {

using Value = std::variant<int64_t, std::string>;
using std::string_literals::operator""s;

// Each case runs one text through LiftComparedLiterals and checks both the rewritten text and the
// lifted values in order; a case whose text must stay whole expects it unchanged and no values at
// all.
TEST(LiftComparedLiteralsTest, LiftsOnlyTheLiteralsAfterAComparisonSign) {
  struct Case {
    const char* label;
    // A std::string rather than a pointer, so the NUL case, written with the s suffix, keeps its
    // embedded byte and the bytes after it.
    std::string sql;
    std::string text;
    std::vector<Value> values;
  };
  // Traced for the negative code: '=' marks a comparison, the blank keeps the mark, '-' followed
  // by a digit starts a number, and from_chars reads "-5" whole, so -5 is bound. "0x1F" stays
  // because 'x' is a word byte right after "0". The parenthesis case stays because '(' clears the
  // mark before 5 is reached. In "a$b", '$' is a word byte, so the name is read whole and is no
  // parameter. Any parameter of the text's own, even after a literal, leaves every literal in
  // place.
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
      // SQLite's reading of a decimal literal may round otherwise than the
      // C library's: reals stay as written, and the integers beside them lift.
      {"reals stay as written",
       "where a = 1.5 and b = .25 and c = 2e3 and d = -1.0 and e = 7 and f = 1E-2",
       "where a = 1.5 and b = .25 and c = 2e3 and d = -1.0 and e = ? and f = 1E-2",
       {int64_t{7}}},
      {"the 64-bit bounds",
       "where a = -9223372036854775808 or a = +9223372036854775807",
       "where a = ? or a = ?",
       {INT64_MIN, INT64_MAX}},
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
       "where a = 99999999999999999999 and b = -9223372036854775809 and c = 1",
       "where a = 99999999999999999999 and b = -9223372036854775809 and c = ?",
       {int64_t{1}}},
      // A parameter of the text's own keeps every literal in the text.
      {"a numbered parameter", "where a = 102 or a = ?1 + 9", "where a = 102 or a = ?1 + 9", {}},
      {"a bare parameter", "where a = 1 and b = ?", "where a = 1 and b = ?", {}},
      {"a named parameter", "where a = 1 and b = :b", "where a = 1 and b = :b", {}},
      {"an at parameter", "where a = 1 and b = @b", "where a = 1 and b = @b", {}},
      {"a dollar parameter", "where a = 1 and b = $b", "where a = 1 and b = $b", {}},
      {"a hash parameter", "where a = 1 and b = #b", "where a = 1 and b = #b", {}},
      {"a question mark inside a text is none",
       "where Nom = 'why?' and b = 1",
       "where Nom = ? and b = ?",
       {std::string("why?"), int64_t{1}}},
      {"a dollar inside a name is none",
       "where a$b = 1 and [c?] = 2",
       "where a$b = ? and [c?] = ?",
       {int64_t{1}, int64_t{2}}},
      {"a NUL keeps the whole text",
       "where a = 1 and Nom = 'x\0y'"s,
       "where a = 1 and Nom = 'x\0y'"s,
       {}},
      {"hexadecimal stays as written", "where a = 0x1F", "where a = 0x1F", {}},
      {"a parenthesis ends the comparison", "where a = (5)", "where a = (5)", {}},
      {"a comment keeps the whole text", "where a = 5 -- note", "where a = 5 -- note", {}},
      {"an unclosed text keeps the whole text", "where a = 'open", "where a = 'open", {}},
  };
  // SCOPED_TRACE adds the label to every failure in this iteration, since all cases share the same
  // two expectations.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const LiftedSql lifted = LiftComparedLiterals(c.sql);
    EXPECT_EQ(lifted.text, c.text);
    // Values compare as variants, so an int64_t 1 never equals a string "1": the kind of each
    // lifted literal is checked along with its value.
    EXPECT_EQ(lifted.values, c.values);
  }
}

}  // namespace
}  // namespace quillow::dao
