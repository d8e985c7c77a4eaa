/*
 * Checks the rules of cgi_profile.h against fixed cases: the section each value goes to on both
 * sides of the 254 and 65,535 byte bounds, which field names are refused, how repeats are numbered
 * and when the resulting keys clash, how an upload line is flattened, and how the profile text is
 * laid out. Each table test prints its case's label when it fails, so the broken case is named.
 */
#include "server/cgi_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillow::server {
namespace {

TEST(SectionForValue, PlacesEachValueWhereTheProgramReadsItIntact) {
  struct Case {
    const char* label;
    std::string value;
    FormSection section;
  };
  // Each bound is tested on both sides (254/255, 65535/65536), so a moved limit or a < turned into
  // <= fails here. Byte 0xE9 stays literal: only control characters, double quotes and blanks at
  // either end push a short value out.
  const Case cases[] = {
      {"empty", "", FormSection::kLiteral},
      {"plain", "Choose a method", FormSection::kLiteral},
      {"windows-1252 bytes", "caf\xE9", FormSection::kLiteral},
      {"254 bytes", std::string(254, 'a'), FormSection::kLiteral},
      {"255 bytes", std::string(255, 'a'), FormSection::kExternal},
      {"line feed", "a\nb", FormSection::kExternal},
      {"carriage return", "a\rb", FormSection::kExternal},
      {"tab", "a\tb", FormSection::kExternal},
      {"double quote", "say \"hi\"", FormSection::kExternal},
      {"leading blank", " a", FormSection::kExternal},
      {"trailing blank", "a ", FormSection::kExternal},
      {"65535 bytes", std::string(65535, 'a'), FormSection::kExternal},
      {"65536 bytes", std::string(65536, 'a'), FormSection::kHuge},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SectionForValue(c.value), c.section) << c.label;
  }
}

TEST(IsAcceptableFieldName, RefusesNamesTheProfileCannotHold) {
  struct Case {
    std::string name;
    bool acceptable;
  };
  // "a b" passes because only blanks at either end are refused.
  const Case cases[] = {
      {"methods", true}, {"sitList", true}, {"caf\xE9", true},   {"a b", true},   {"", false},
      {"a=b", false},    {"a[0]", false},   {"a]", false},       {"a\nb", false}, {"a\x01", false},
      {" a", false},     {"a ", false},     {";comment", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAcceptableFieldName(c.name), c.acceptable) << '"' << c.name << '"';
  }
}

TEST(ProfileKeys, NumbersRepeatedNamesInTheirOrder) {
  // Repeats are counted per name: the second OR_AND becomes OR_AND_1, not OR_AND_3.
  EXPECT_EQ(ProfileKeys({"methods", "OR_AND", "methods", "methods", "sitList", "OR_AND"}),
            (std::vector<std::string>{"methods", "OR_AND", "methods_1", "methods_2", "sitList",
                                      "OR_AND_1"}));
}

TEST(KeysAreDistinct, RefusesKeysAProgramCannotTellApart) {
  struct Case {
    const char* label;
    std::vector<std::string> names;
    bool distinct;
  };
  const Case cases[] = {
      {"repeated names, numbered", {"methods", "methods", "OR_AND"}, true},
      {"names that differ only in case", {"Nom", "nom"}, false},
      {"a numbered repeat meets a name sent as such", {"a", "a", "a_1"}, false},
      {"accented capitals are other letters to the reader", {"\xC9t\xE9", "\xE9t\xE9"}, true},
  };
  for (const Case& c : cases) {
    // The names go through ProfileKeys first, so "a", "a", "a_1" become a, a_1, a_1, which clash.
    EXPECT_EQ(KeysAreDistinct(ProfileKeys(c.names)), c.distinct) << c.label;
  }
}

TEST(UploadLine, KeepsTheFiveFieldsSplittableOnTheirFourBlanks) {
  FormField upload;
  upload.saved_path = "/tmp/quillow-abc/upload-1.dat";
  upload.length = 12;
  upload.media_type = "text/plain; charset=x";
  upload.client_file_name = "my\nfile.txt";
  // The blank after ";" is dropped from the media type, the unset encoding comes out as "binary",
  // and the line feed in the client name becomes "_".
  EXPECT_EQ(UploadLine(upload),
            "[/tmp/quillow-abc/upload-1.dat] 12 text/plain;charset=x binary [my_file.txt]");
}

TEST(FormatProfile, WritesSectionsAndKeepsEveryValueOnItsLine) {
  // "\r\n" gives two blanks, one for each control character, and each section, an empty one too,
  // ends with a blank line.
  EXPECT_EQ(FormatProfile({{"CGI", {{"Request Method", "POST"}, {"Referer", "a\r\nb"}}},
                           {"Form Literal", {}}}),
            "[CGI]\r\nRequest Method=POST\r\nReferer=a  b\r\n\r\n[Form Literal]\r\n\r\n");
}

}  // namespace
}  // namespace quillow::server
