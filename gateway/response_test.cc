// The line writer, the date of the error response and the empty reply.
#include "gateway/response.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "gateway/request.h"
#include "gateway/start.h"
#include "platform/errors.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace quillow {
namespace {

class ResponseTest : public ::testing::Test {
 protected:
  ResponseTest() : path_(folder_.path() + "/response.out") {
    ResetCgiRequest();
    Request.ResponseFile = ResponseFileOwner::Create(path_);
  }
  ~ResponseTest() override { ResetCgiRequest(); }

  // Everything written to the response file so far.
  std::string Written() const {
    if (Request.ResponseFile.IsOpen()) Request.ResponseFile.Flush();
    return testing::ReadWholeFile(path_);
  }

  testing::TempFolder folder_;
  std::string path_;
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

// The error response, written in this process over what the page wrote.
TEST_F(ResponseTest, TheErrorResponseReplacesThePageAndReturnsItsStatus) {
  const std::string kErrorHead = "HTTP/1.0 500 Internal Error\r\nServer: Quillow-test\r\nDate: ";
  struct Case {
    const char* label;
    std::string page;  // written before the failure
  };
  const Case cases[] = {
      {"nothing written", ""},
      {"a short page", "Content-type: text/html\r\n\r\n<HTML>\r\n"},
      {"a page longer than the error response", std::string(5000, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetCgiRequest();
    Request.ResponseFile = ResponseFileOwner::Create(path_);
    Request.ServerSoftware = "Quillow-test";
    Request.ServerAdmin = "webmaster@localhost";
    Request.ExecutablePath = "/cgi-win/test.exe";
    Request.ErrorText = "Type mismatch (error #13)";
    Request.ResponseFile.Write(c.page);
    EXPECT_EQ(EmitErrorPage(), kExitErrorResponse);
    EXPECT_FALSE(Request.ResponseFile.IsOpen());
    const std::string response = Written();
    EXPECT_TRUE(response.starts_with(kErrorHead)) << response;
    EXPECT_NE(response.find("\r\n<PRE>Type mismatch (error #13)</PRE>\r\n"), std::string::npos);
    // Nothing of the page is left after the last line.
    EXPECT_TRUE(response.ends_with("\r\n</A></BODY></HTML>\r\n")) << response.substr(0, 80);
  }
}

// A device that refuses every write: the line writer's buffer hides the
// refusal until the close, which reports it; the error response cannot be
// written either, and says so by its status.
TEST(ResponseFileOwner, ReportsARefusedWriteAtTheLatestWhenItCloses) {
  ResetCgiRequest();
  Request.ResponseFile = ResponseFileOwner::Create("/dev/full");
  EmitLine("Content-type: text/html");
  try {
    Request.ResponseFile.Close();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number(), kDeviceIoError);
    EXPECT_EQ(error.description(), "Device I/O error");
  }
  // A failed flush leaves the file open, so that the error response can be tried.
  EXPECT_TRUE(Request.ResponseFile.IsOpen());
  Request.ErrorText = "Device I/O error (error #57)";
  EXPECT_EQ(EmitErrorPage(), kExitNoResponse);
  ResetCgiRequest();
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
