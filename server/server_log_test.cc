#include "server/server_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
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

TEST(Printable, KeepsPrintableAsciiAndCutsALongTextSayingItsLength) {
  struct Case {
    const char* label;
    std::string text;
    size_t most;
    std::string logged;
  };
  const Case cases[] = {
      {"short", "/a b.htm", 160, "/a b.htm"},
      {"control bytes and others", "a\r\n\x01\xE9z", 160, "a????z"},
      {"just at the bound", std::string(160, 'x'), 160, std::string(160, 'x')},
      {"over the bound", "/" + std::string(89999, 'x'), 160,
       "/" + std::string(159, 'x') + "... (90000 bytes)"},
      {"cut inside bytes made printable", "\x01\x02\x03\x04", 2, "??... (4 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Printable(c.text, c.most), c.logged) << c.label;
}

class LogCollapserTest : public ::testing::Test {
 protected:
  std::vector<std::string> written_;
  LogCollapser log_{[this](const std::string& line) { written_.push_back(line); }};
  Clock::time_point t0_ = Clock::now();
  Clock::time_point At(int ms) { return t0_ + std::chrono::milliseconds(ms); }
};

TEST_F(LogCollapserTest, AFloodOfOneShapeBecomesOneLineASecond) {
  // 10,000 failures of the same kind within one second.
  for (int i = 0; i < 10000; ++i) {
    log_.Add("error: GET /x.exe: no space (" + std::to_string(i) + ")", At(i / 10));
  }
  log_.Flush(At(999));  // the second is not over: nothing more yet
  ASSERT_EQ(written_.size(), static_cast<size_t>(LogCollapser::kLinesPerShape));
  log_.Flush(At(1000));
  ASSERT_EQ(written_.size(), static_cast<size_t>(LogCollapser::kLinesPerShape) + 1);
  EXPECT_EQ(written_.back(), "error: GET /x.exe: no space (9999) ... and 9989 more like it");
  log_.Flush(At(3000));
  EXPECT_EQ(written_.size(), static_cast<size_t>(LogCollapser::kLinesPerShape) + 1);
}

TEST_F(LogCollapserTest, AFloodFromManyAddressesOfOneIpv6NetworkBecomesOneLineASecond) {
  // Connections beyond a client's limit, each from another address of its
  // /64, within one second.
  const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < 4096; ++i) {
    std::string host;
    for (int digit = 0; digit < 4; ++digit) host += kHex[(i * 7 + digit * 5) % 16];
    log_.Add("quillow-server: a connection from 2001:db8:1:2::" + host +
                 " beyond 32 of its client; closed",
             At(i / 5));
  }
  log_.Flush(At(1000));
  EXPECT_EQ(written_.size(), static_cast<size_t>(LogCollapser::kLinesPerShape) + 1);
}

TEST_F(LogCollapserTest, LinesOfOtherShapesAndQuietSecondsAreAllWritten) {
  log_.Add("GET /a 200 10 1ms", At(0));
  log_.Add("GET /b 200 10 1ms", At(1));
  log_.Add("notice: once", At(2));
  log_.Add("GET /a 200 10 2ms", At(1500));
  log_.Flush(At(5000));
  EXPECT_THAT(written_, ElementsAre("GET /a 200 10 1ms", "GET /b 200 10 1ms", "notice: once",
                                    "GET /a 200 10 2ms"));
}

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
