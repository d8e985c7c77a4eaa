/*
 * Checks the log helpers in two ways: against fixed cases, and, for ShapeOf, against a slower
 * reference that reads each run of hexadecimal digits and colons anew from every character.
 * Printable's cases cover valid UTF-8, control characters, each kind of invalid sequence, and cuts
 * at the byte bound. The LogCollapser tests give every Add and Flush a time counted from one
 * starting point, so seconds pass only as the test says and no test waits. They collect what the
 * collapser writes in a vector.
 */
#include "server/server_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace quillow::server {
namespace {

using ::testing::ElementsAre;
using Clock = LogCollapser::Clock;

TEST(ShapeOf, SetsNumbersAndAddressesAside) {
  struct Case {
    std::string line;
    std::string shape;
  };
  const Case cases[] = {
      {"GET /cgi-win/wayPick.exe 500 412 3ms", "GET /cgi-win/wayPick.exe # # #ms"},
      {"no digits", "no digits"},
      {"127.0.0.1 GET / 200 18 0ms", "#.#.#.# GET / # # #ms"},
      // An IPv6 client's address, letters and all: a client of one /64 may
      // take a fresh one for every connection.
      {"2001:db8:1:2::a8ab GET / 200 18 0ms", "# GET / # # #ms"},
      {"quillow-server: a connection from 2001:db8:1:2:dead:beef:cafe:f00d beyond 32 of its "
       "client; closed",
       "quillow-server: a connection from # beyond # of its client; closed"},
      {"::ffff:127.0.0.5 GET /x 404 133 0ms", "#.#.#.# GET /x # # #ms"},
      {"error: GET /bad: cafe", "error: GET /bad: cafe"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShapeOf(c.line), c.shape) << c.line;
}

// The shape as the log once made it, reading the run of hexadecimal digits
// and colons from every character anew: the shapes to keep.
std::string ShapeByRescanning(std::string_view line) {
  auto address_character = [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':';
  };
  std::string shape;
  bool in_number = false;
  for (size_t at = 0; at < line.size();) {
    size_t end = at;
    while (end < line.size() && address_character(line[end])) ++end;
    const std::string_view run = line.substr(at, end - at);
    // A run read from a later character holds no more colons than the same run read from its
    // start, so a run that is no address from its first character is none from any later one.
    if (std::count(run.begin(), run.end(), ':') >= 2) {
      if (!in_number) shape += '#';
      in_number = true;
      at = end;
      continue;
    }
    const char c = line[at++];
    bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!digit) shape += c;
    if (digit && !in_number) shape += '#';
    in_number = digit;
  }
  return shape;
}

TEST(ShapeOf, ReadingEachRunOnceGivesTheShapesOfRescanning) {
  // The run of one repeated letter, and the runs of 200 and 199 letters around a single colon, are
  // the ones rescanning reads many times over.
  const std::string lines[] = {
      "",
      "127.0.0.1 GET /cgi-win/wayPick.exe 200 811 7ms",
      "2001:db8:1:2::a8ab GET / 200 18 0ms",
      "::ffff:127.0.0.5 GET /x 404 133 0ms",
      "error: GET /x.exe: " + std::string(400, 'e'),
      "error: GET /x.exe: " + std::string(200, 'a') + ":" + std::string(199, 'b') + "1",
      "deadbeef:cafe 12:34:56 a:b:c ::1 :: : 1:2 x1:2:3 1:2:3x ff::ff::ff",
      "::: 0:0:0 abc:def:123 g:h:i face:b00c:",
  };
  for (const std::string& line : lines) EXPECT_EQ(ShapeOf(line), ShapeByRescanning(line)) << line;
  // Every line of up to seven characters of digits, hexadecimal letters,
  // colons and others.
  const char kAlphabet[] = {'1', 'a', ':', 'x', '.'};
  constexpr int kLetters = sizeof kAlphabet;
  int mismatches = 0;
  for (int length = 1; length <= 7; ++length) {
    int count = 1;
    for (int i = 0; i < length; ++i) count *= kLetters;
    for (int n = 0; n < count; ++n) {
      std::string line;
      // Each n is written in base five, lowest digit first: with length 2, n = 7 gives 7 % 5 = 2,
      // a colon, then 1, an "a": ":a".
      for (int i = 0, rest = n; i < length; ++i, rest /= kLetters)
        line += kAlphabet[rest % kLetters];
      // Every mismatch is counted, but only the first five are reported, so one fault cannot bury
      // the output.
      if (ShapeOf(line) != ShapeByRescanning(line) && mismatches++ < 5) {
        ADD_FAILURE() << "\"" << line << "\": " << ShapeOf(line) << " against "
                      << ShapeByRescanning(line);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(Printable, KeepsValidUtf8AndCutsALongTextSayingItsLength) {
  struct Case {
    const char* label;
    std::string text;
    size_t most;
    std::string logged;
  };
  // In "cut inside a character of two bytes", é takes bytes 3 and 4 of 4: at 2, 2 + 2 > 3 stops
  // the loop, leaving "ab" and the length 4. "just at the bound" fits exactly, so no length is
  // added.
  const Case cases[] = {
      {"short", "/a b.htm", 160, "/a b.htm"},
      {"a program's notice", "Aucun suivant n'a \u00e9t\u00e9 trouv\u00e9 pour60", 160,
       "Aucun suivant n'a \u00e9t\u00e9 trouv\u00e9 pour60"},
      {"characters of three and four bytes", "\u20ac \u65e5\u672c \U0001F600 \U0010FFFF", 160,
       "\u20ac \u65e5\u672c \U0001F600 \U0010FFFF"},
      {"the first characters past the controls and ASCII", "\u00a0\u00ff\u0100", 160,
       "\u00a0\u00ff\u0100"},
      // Each byte of a control character or of an invalid sequence is one "?".
      {"C0 controls and DEL", "a\r\n\t\x01\x1f\x7fz", 160, "a??????z"},
      {"C1 controls", "a\u0080\u0085\u009fz", 160, "a??????z"},
      // Readers that split lines as Unicode does (Python's splitlines, the
      // line ends of JavaScript's expressions) end a line at these two: a
      // client's target holding one would seem to begin a line of its own.
      {"the line and paragraph separators", "a\u2028b\u2029c", 160, "a???b???c"},
      {"the characters beside the separators", "\u2027\u202a\u202f", 160, "\u2027\u202a\u202f"},
      {"a Latin-1 byte", "a\xE9z", 160, "a?z"},
      {"a stray continuation byte", "a\x80\xBFz", 160, "a??z"},
      {"a lead byte that begins none", "\xC0\xC1\xF5\xFF", 160, "????"},
      {"overlong forms", "\xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF", 160, "?? ??? ????"},
      {"surrogates", "\xED\xA0\x80 \xED\xBF\xBF", 160, "??? ???"},
      {"past U+10FFFF", "\xF4\x90\x80\x80 \xF7\xBF\xBF\xBF", 160, "???? ????"},
      {"a character short of its last byte", "\xE2\x82z \xF0\x9F\x98", 160, "??z ???"},
      {"a character cut short by another", "\xE2\u00e9", 160, "?\u00e9"},
      {"just at the bound", std::string(160, 'x'), 160, std::string(160, 'x')},
      {"over the bound", "/" + std::string(89999, 'x'), 160,
       "/" + std::string(159, 'x') + "... (90000 bytes)"},
      {"cut inside bytes made printable", "\x01\x02\x03\x04", 2, "??... (4 bytes)"},
      {"cut inside a character of two bytes", "ab\u00e9", 3, "ab... (4 bytes)"},
      {"cut inside a character of four bytes", "a\U0001F600", 4, "a... (5 bytes)"},
      {"cut right after a character", "a\U0001F600b", 5, "a\U0001F600... (6 bytes)"},
      {"cut inside an invalid sequence", "a\xE2\x82", 2, "a?... (3 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text, c.most), c.logged) << c.label;
}

class LogCollapserTest : public ::testing::Test {
 protected:
  std::vector<std::string> written_;
  // written_ is declared before log_, so it already exists when log_ is built around a lambda that
  // appends to it.
  LogCollapser log_{[this](const std::string& line) { written_.push_back(line); }};
  Clock::time_point t0_ = Clock::now();
  Clock::time_point At(int ms) { return t0_ + std::chrono::milliseconds(ms); }
};

// At(i / 10) spreads the 10,000 lines over 0 to 999 ms, all within the first line's second: 10 are
// written and 9,990 are counted.
TEST_F(LogCollapserTest, AFloodOfOneShapeBecomesOneLineASecond) {
  // 10,000 failures of the same kind within one second.
  for (int i = 0; i < 10000; ++i) {
    log_.Add("error: GET /x.exe: no space (" + std::to_string(i) + ")", At(i / 10));
  }
  log_.Flush(At(999));  // the second is not over: nothing more yet
  ASSERT_EQ(written_.size(), static_cast<size_t>(LogCollapser::kLinesPerShape));
  // A full second has passed since 0 ms, so the count is said: the last line, and 9,990 - 1 =
  // 9,989 more.
  log_.Flush(At(1000));
  ASSERT_EQ(written_.size(), static_cast<size_t>(LogCollapser::kLinesPerShape) + 1);
  EXPECT_EQ(written_.back(), "error: GET /x.exe: no space (9999) ... and 9989 more like it");
  // The flush at 1000 ms erased the shape, and no line has come since.
  log_.Flush(At(3000));
  EXPECT_EQ(written_.size(), static_cast<size_t>(LogCollapser::kLinesPerShape) + 1);
}

TEST_F(LogCollapserTest, AFloodFromManyAddressesOfOneIpv6NetworkBecomesOneLineASecond) {
  // Connections beyond a client's limit, each from another address of its
  // /64, within one second.
  const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4096; ++i) {
    std::string host;
    // The host digits vary with i, so the lines differ as text; ShapeOf still makes each address
    // one "#", so all 4,096 lines, over 0 to 819 ms, share one shape.
    for (int digit = 0; digit < 4; ++digit) host += kHex[(i * 7 + digit * 5) % 16];
    log_.Add("quillow-server: a connection from 2001:db8:1:2::" + host +
                 " beyond 32 of its client; closed",
             At(i / 5));
  }
  log_.Flush(At(1000));
  EXPECT_EQ(written_.size(), static_cast<size_t>(LogCollapser::kLinesPerShape) + 1);
}

// "GET /a" and "GET /b" differ in a letter and so are two shapes; no shape passes its share, so
// the last Flush has nothing counted to say.
TEST_F(LogCollapserTest, LinesOfOtherShapesAndQuietSecondsAreAllWritten) {
  log_.Add("GET /a 200 10 1ms", At(0));
  log_.Add("GET /b 200 10 1ms", At(1));
  log_.Add("notice: once", At(2));
  // This line has the first line's shape; that shape's second, begun at 0 ms, is over by 1500 ms,
  // so a new second starts and the line is written.
  log_.Add("GET /a 200 10 2ms", At(1500));
  log_.Flush(At(5000));
  EXPECT_THAT(written_, ElementsAre("GET /a 200 10 1ms", "GET /b 200 10 1ms", "notice: once",
                                    "GET /a 200 10 2ms"));
}

// Eleven x lines at 0 ms: ten are written and "x 10" is counted. At 1200 ms the new second says
// that single count as the line itself, then writes "x 99". Thirteen y lines leave three counted,
// which FlushAll says as "y 12" and 2 more.
TEST_F(LogCollapserTest, WhatIsCountedIsSaidWhenTheShapeComesBackOrAtTheEnd) {
  for (int i = 0; i < LogCollapser::kLinesPerShape + 1; ++i)
    log_.Add("x " + std::to_string(i), At(0));
  // One counted line is written as it is.
  log_.Add("x 99", At(1200));
  for (int i = 0; i < LogCollapser::kLinesPerShape + 3; ++i)
    log_.Add("y " + std::to_string(i), At(1300));
  log_.FlushAll();
  ASSERT_GE(written_.size(), 4u);
  EXPECT_EQ(written_[LogCollapser::kLinesPerShape], "x 10");
  EXPECT_EQ(written_[LogCollapser::kLinesPerShape + 1], "x 99");
  EXPECT_EQ(written_.back(), "y 12 ... and 2 more like it");
}

}  // namespace
}  // namespace quillow::server
