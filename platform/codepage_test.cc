/*
 * Checks the windows-1252/UTF-8 conversions both ways on every byte and on known characters, the
 * '?' replacement for characters the code page lacks and for broken UTF-8, and which character
 * FirstCharacterOutsideWindows1252 reports.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace quillow {
namespace {

TEST(Codepage, RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  // This round trip holds only because the five undefined bytes map to the control characters of
  // the same number instead of being lost.
  EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(all)), all);
}

TEST(Codepage, KnownCharacters) {
  struct Case {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"caf\xE9", "café"},   {"\x80", "€"},
      {"\x9C", "œ"},         {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
      {"lanc\xE9", "lancé"},
  };
  // Each case is checked in both directions, so the mapping must be exact both ways.
  for (const Case& c : cases) {
    EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8) << c.utf8;
    EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.bytes) << c.utf8;
  }
}

TEST(Codepage, UnmappableAndBrokenTextBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToWindows1252("a\u4E2Db"), "a?b");
  // A lead byte with no continuation after it becomes a single '?'.
  EXPECT_EQ(Utf8ToWindows1252("a\xC3"), "a?");
  // Each invalid byte gives its own '?': two bytes give two.
  EXPECT_EQ(Utf8ToWindows1252("\xFF\xFE"), "??");
}

TEST(Codepage, FindsTheFirstCharacterOutsideWindows1252) {
  struct Case {
    const char* label;
    const char* text;
    const char* outside;
  };
  // "Why?" must report nothing: a real question mark is allowed even though ByteOf returns '?' for
  // it as well.
  const Case cases[] = {
      {"plain", "Discover goals", ""},
      {"empty", "", ""},
      {"accents, euro sign, typographic quotes", "élicitation € “x” …", ""},
      {"a question mark of its own", "Why?", ""},
      {"a sign windows-1252 lacks", "cost \u2264 budget", "\u2264"},
      {"the first of several", "\u03A9 and \u4E2D", "\u03A9"},
      {"a character beyond the basic plane", "x\U0001F600", "\U0001F600"},
      {"a byte that is no UTF-8",
       "a\xFF"
       "b",
       "\xFF"},
      {"a sequence cut short", "ab\xC3", "\xC3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstCharacterOutsideWindows1252(c.text), c.outside) << c.label;
  }
}

}  // namespace
}  // namespace quillow
