// Form fields and extra headers found by exact name; the URL decoders.
#include "gateway/form_fields.h"

#include <gtest/gtest.h>

#include <string>

#include "gateway/request.h"
#include "platform/errors.h"

namespace quillow {
namespace {

// The fixture fills the global Request directly. Six field slots are written but FormFieldCount is
// 5, and three header slots are written but ExtraHeaderCount is 2, so the entries named Ghost and
// X-Ghost lie past the counts, where the lookups must not look.
class FormFieldTest : public ::testing::Test {
 protected:
  FormFieldTest() {
    // Request is one global for the process, so it is emptied first and nothing an earlier test
    // left behind changes these lookups.
    ResetCgiRequest();
    const NameValue fields[] = {
        {"Nom", "  Alice  "},  // a literal field
        {"methods", "3"},
        {"methods_1", "7"},
        {"methods_2", "9"},
        {"Nom", "external"},  // an external field of the same name
        {"Ghost", "beyond the count"},
    };
    for (int i = 0; i < 6; ++i) Request.FormFieldList[i] = fields[i];
    Request.FormFieldCount = 5;
    // The blanks around the value test the trimming. A second Cookie entry after it checks that
    // the first match wins.
    Request.ExtraHeaderList[0] = {"Cookie", "  session=1 "};
    Request.ExtraHeaderList[1] = {"Cookie", "second"};
    Request.ExtraHeaderList[2] = {"X-Ghost", "beyond the count"};
    Request.ExtraHeaderCount = 2;
  }
  // Empties the global again so the next test starts from a blank request.
  ~FormFieldTest() override { ResetCgiRequest(); }
};

TEST_F(FormFieldTest, LooksUpFieldsByExactName) {
  struct Case {
    const char* name;
    bool found;
    const char* value;
  };
  // "nom" checks that letter case counts, "methods_3" is simply absent, "Ghost" sits beyond the
  // count, and the empty name matches no entry.
  const Case cases[] = {
      {"Nom", true, "Alice"},  // blanks removed; the literal field hides the external one
      {"nom", false, ""},       {"methods", true, "3"},   {"methods_1", true, "7"},
      {"methods_2", true, "9"}, {"methods_3", false, ""}, {"Ghost", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HasFormField(c.name), c.found);
    if (c.found) {
      EXPECT_EQ(GetFormFieldValue(c.name), c.value);
      continue;
    }
    // For a name HasFormField reports as absent, the value lookup must raise UnknownFormFieldError
    // rather than return an empty text.
    try {
      GetFormFieldValue(c.name);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), UnknownFormFieldError);
    }
  }
  // Lookups trim a copy, so the stored value keeps its blanks.
  EXPECT_EQ(Request.FormFieldList[0].Value, "  Alice  ");
}

TEST_F(FormFieldTest, LooksUpExtraHeadersByExactName) {
  EXPECT_EQ(GetExtraHeaderValue("Cookie"), "session=1");
  // A missing header gives an empty text where a missing form field raises.
  EXPECT_EQ(GetExtraHeaderValue("cookie"), "");
  EXPECT_EQ(GetExtraHeaderValue("X-Ghost"), "");
}

TEST(UrlDecoding, ReplacesPlusSigns) {
  const std::pair<std::string, std::string> cases[] = {
      {"a+b++c+", "a b  c "}, {"", ""}, {"no plus", "no plus"}};
  // Each pair is taken by copy, since the cases are const and ReplacePlusWithSpace edits its text
  // in place.
  for (auto [text, expected] : cases) {
    SCOPED_TRACE(text);
    ReplacePlusWithSpace(text);
    EXPECT_EQ(text, expected);
  }
}

TEST(UrlDecoding, DecodesPercentEscapes) {
  struct Case {
    const char* text;
    const char* expected;  // nullptr: type mismatch
  };
  // Some traced cases. "%%41" gives "%" and then the plain "41". "%4" leaves the one-digit pair
  // "4", code 4. In "50%" the pair after the "%" is empty, so it raises. In "a+b%2Bc" only the
  // escape becomes "+", as plus signs are left alone here.
  const Case cases[] = {
      {"plain text", "plain text"},
      {"100%%", "100%"},
      {"%41", "A"},
      {"a+b%2Bc", "a+b+c"},
      {"%E9t%e9", "été"},
      {"%80", "€"},
      {"%%41", "%41"},
      {"%4", "\x04"},  // one digit left at the end
      {"%zz", nullptr},
      {"50%", nullptr},
      {"%-1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.expected != nullptr) {
      EXPECT_EQ(DecodePercentEscapes(c.text), c.expected);
      continue;
    }
    try {
      DecodePercentEscapes(c.text);
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), kTypeMismatch);
    }
  }
}

// Upper- and lower-case digits both work, and codes are read as windows-1252, so 9C is not U+009C.
TEST(UrlDecoding, DecodesOneHexPairAsWindows1252) {
  EXPECT_EQ(DecodeHexPair("41"), "A");
  EXPECT_EQ(DecodeHexPair("ff"), "ÿ");
  EXPECT_EQ(DecodeHexPair("9C"), "œ");
  EXPECT_THROW(DecodeHexPair("G1"), RuntimeError);
}

}  // namespace
}  // namespace quillow
