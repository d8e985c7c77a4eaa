// The line writer, the date of the error response and the empty reply.
#include "gateway/response.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "gateway/request.h"
#include "platform/errors.h"

namespace quillow {
namespace {

// Everything written to the response file so far.
std::string Written() {
  std::fflush(Request.ResponseFile);
  std::rewind(Request.ResponseFile);
  std::string bytes;
  for (int c; (c = std::fgetc(Request.ResponseFile)) != EOF;) bytes += static_cast<char>(c);
  return bytes;
}

class ResponseTest : public ::testing::Test {
 protected:
  ResponseTest() {
    ResetCgiRequest();
    Request.ResponseFile = std::tmpfile();
  }
  ~ResponseTest() override { ResetCgiRequest(); }
};

TEST_F(ResponseTest, EmitLineWritesWindows1252AndCrLf) {
  EmitLine("Crème brûlée");
  EmitLine("");
  EmitLine("€ ✓");
  EXPECT_EQ(Written(),
            "Cr\xE8me br\xFBl\xE9"
            "e\r\n\r\n\x80 ?\r\n");
}

TEST_F(ResponseTest, EmitNoContentWritesThreeLines) {
  Request.ServerSoftware = "Quillow-test";
  EmitNoContent();
  EXPECT_EQ(Written(), "HTTP/1.0 204 No Response\r\nServer: Quillow-test\r\n\r\n");
}

TEST(EmitLine, FailsWithoutAResponseFile) {
  ResetCgiRequest();
  try {
    EmitLine("lost");
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number(), kBadFileNameOrNumber);
  }
}

TEST(FormatHttpDate, WritesGmtWithEnglishNamesAnd24Hours) {
  struct Case {
    const char* label;
    int year, month, day, hour, minute, second;
    double offset_seconds;
    const char* expected;
  };
  const Case cases[] = {
      {"afternoon", 2024, 3, 5, 13, 4, 9, 0, "Tue 05 Mar 2024 13:04:09 GMT"},
      {"one hour east", 2024, 3, 5, 13, 4, 9, 3600, "Tue 05 Mar 2024 12:04:09 GMT"},
      {"five hours west, past midnight", 1999, 12, 31, 22, 30, 0, -18000,
       "Sat 01 Jan 2000 03:30:00 GMT"},
      {"small numbers padded", 2023, 7, 2, 1, 2, 3, 0, "Sun 02 Jul 2023 01:02:03 GMT"},
      {"last hour of the day", 2021, 11, 30, 23, 59, 59, 0, "Tue 30 Nov 2021 23:59:59 GMT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::tm local{};
    local.tm_year = c.year - 1900;
    local.tm_mon = c.month - 1;
    local.tm_mday = c.day;
    local.tm_hour = c.hour;
    local.tm_min = c.minute;
    local.tm_sec = c.second;
    Request.GmtOffset = c.offset_seconds / 86400.0;
    EXPECT_EQ(FormatHttpDate(static_cast<double>(::timegm(&local))), c.expected);
  }
  ResetCgiRequest();
}

}  // namespace
}  // namespace quillow
