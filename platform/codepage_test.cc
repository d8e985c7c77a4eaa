#include "platform/codepage.h"

#include <gtest/gtest.h>

namespace quillow {
namespace {

TEST(Codepage, RoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(all)), all);
}

TEST(Codepage, KnownCharacters) {
  struct Case {
    std::string bytes;
    std::string utf8;
  } cases[] = {
      {"caf\xE9", "café"},
      {"\x80", "€"},
      {"\x9C", "œ"},
      {"\x81\x8D\x8F\x90\x9D", "\u0081\u008D\u008F\u0090\u009D"},
      {"lanc\xE9", "lancé"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8) << c.utf8;
    EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.bytes) << c.utf8;
  }
}

TEST(Codepage, UnmappableAndBrokenTextBecomeQuestionMarks) {
  EXPECT_EQ(Utf8ToWindows1252("a\u4E2Db"), "a?b");
  EXPECT_EQ(Utf8ToWindows1252("a\xC3"), "a?");
  EXPECT_EQ(Utf8ToWindows1252("\xFF\xFE"), "??");
}

}  // namespace
}  // namespace quillow
