// Names of tables, columns, profile keys and folder entries, compared without
// regard to the case of ASCII letters only.
#include "platform/names.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quillow {
namespace {

TEST(SameNameTest, FoldsAsciiLettersOnly) {
  const struct {
    const char* label;
    std::string_view a, b;
    bool same;
  } cases[] = {
      {"same bytes", "CodeContexte", "CodeContexte", true},
      {"letters in other cases", "Nameintention", "NameIntention", true},
      {"a profile section", "FORM LITERAL", "Form Literal", true},
      {"empty names", "", "", true},
      {"one byte longer", "Nom", "Noms", false},
      // Bytes 0x20 apart that are no letters.
      {"@ and backquote", "a@", "a`", false},
      {"brackets and braces", "[x]", "{x}", false},
      // Accented letters, in UTF-8 and in windows-1252, match only themselves.
      {"accents in UTF-8", "Associ\xC3\xA9s", "ASSOCI\xC3\x89S", false},
      {"accents in windows-1252", "\xE9t\xE9", "\xC9T\xC9", false},
      {"the same accented bytes", "Associ\xC3\xA9s", "ASSOCI\xC3\xA9S", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameName(c.a, c.b), c.same) << c.label;
    EXPECT_EQ(SameName(c.b, c.a), c.same) << c.label << " (swapped)";
  }
}

}  // namespace
}  // namespace quillow
