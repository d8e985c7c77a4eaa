/*
 * Tests how a program's output becomes a reply in two ways. InterpretProgramOutput gets strings
 * held in memory, and each case checks the status code, the headers, the body found at its offset,
 * the body length and the HTTP/1.0 flag. ReadProgramReply gets real files, where the header part
 * may take several pread calls to find and the body is read back through the descriptor the reply
 * keeps. Malformed cases check only that the failure carries kMalformedOutput and a non-empty
 * detail.
 */
#include "server/program_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace quillow::server {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(InterpretProgramOutput, MakesTheReply) {
  // status picks the branch: kMalformedOutput expects a failure, and any other value expects a
  // reply matching code, headers, body and http_1_0. For failing cases the remaining fields are
  // placeholders.
  struct Case {
    const char* label;
    std::string output;
    RequestStatus status;
    int code;
    Headers headers;
    std::string body;
    bool http_1_0;
  };
  // Parsed-header cases show the charset rule and the status choice. A bare "text/html" gains ";
  // charset=windows-1252", while a named charset or another type is left alone. Status wins over
  // Location (301), and Location alone gives 302. The direct cases keep every header as written,
  // even an empty Server value and an unmarked text/html.
  const Case cases[] = {
      {"page",
       "Content-type: text/html\r\n\r\n<HTML>\r\n",
       RequestStatus::kOk,
       200,
       {{"Content-type", "text/html; charset=windows-1252"}},
       "<HTML>\r\n",
       false},
      {"charset kept",
       "Content-Type: text/html; charset=utf-8\r\n\r\nx",
       RequestStatus::kOk,
       200,
       {{"Content-Type", "text/html; charset=utf-8"}},
       "x",
       false},
      {"other type untouched",
       "Content-type: text/plain\r\n\r\nx",
       RequestStatus::kOk,
       200,
       {{"Content-type", "text/plain"}},
       "x",
       false},
      {"bare line feeds",
       "Content-type: text/plain\n\nline\n",
       RequestStatus::kOk,
       200,
       {{"Content-type", "text/plain"}},
       "line\n",
       false},
      {"status header",
       "Status: 404 Not Found\r\nContent-type: text/plain\r\n\r\n",
       RequestStatus::kOk,
       404,
       {{"Content-type", "text/plain"}},
       "",
       false},
      {"location redirects",
       "Location: /next.htm\r\n\r\n",
       RequestStatus::kOk,
       302,
       {{"Location", "/next.htm"}},
       "",
       false},
      {"location with a status",
       "Status: 301\r\nLocation: /next.htm\r\n\r\n",
       RequestStatus::kOk,
       301,
       {{"Location", "/next.htm"}},
       "",
       false},
      {"framing headers dropped",
       "Content-Length: 99\r\nConnection: keep-alive\r\n\r\nab",
       RequestStatus::kOk,
       200,
       {},
       "ab",
       false},
      {"direct reply as it stands",
       "HTTP/1.0 500 Internal Error\r\nServer: \r\nContent-type: text/html\r\n\r\n"
       "<HTML>\r\n</A></BODY></HTML>\r\nsurplus",
       RequestStatus::kOk,
       500,
       {{"Server", ""}, {"Content-type", "text/html"}},
       "<HTML>\r\n</A></BODY></HTML>\r\nsurplus",
       true},
      {"direct 204",
       "HTTP/1.0 204 No Response\r\nServer: x\r\n\r\n",
       RequestStatus::kOk,
       204,
       {{"Server", "x"}},
       "",
       true},
      {"empty output", "", RequestStatus::kNoContent, 204, {}, "", false},
      {"no header at all", "<HTML>\r\n", RequestStatus::kMalformedOutput, 200, {}, "", false},
      {"header without its end",
       "Content-type: text/html\r\n",
       RequestStatus::kMalformedOutput,
       200,
       {},
       "",
       false},
      {"bad status header",
       "Status: abc\r\n\r\n",
       RequestStatus::kMalformedOutput,
       200,
       {},
       "",
       false},
      {"status out of range",
       "Status: 99\r\n\r\n",
       RequestStatus::kMalformedOutput,
       200,
       {},
       "",
       false},
      {"bad direct status line",
       "HTTP/1.0 5x0 Oops\r\n\r\n",
       RequestStatus::kMalformedOutput,
       200,
       {},
       "",
       false},
      {"header name with a blank",
       "Content type: text/html\r\n\r\n",
       RequestStatus::kMalformedOutput,
       200,
       {},
       "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Result<HttpReply> reading = InterpretProgramOutput(c.output);
    if (c.status == RequestStatus::kMalformedOutput) {
      ASSERT_FALSE(reading.ok());
      EXPECT_EQ(reading.failure().status, RequestStatus::kMalformedOutput);
      EXPECT_FALSE(reading.failure().detail.empty());
      continue;
    }
    ASSERT_TRUE(reading.ok()) << reading.failure().detail;
    EXPECT_EQ(reading->code, c.code);
    EXPECT_EQ(reading->headers, c.headers);
    // The body is checked by slicing the case's own output at body_offset. For "page" the header
    // part "Content-type: text/html\r\n\r\n" is 27 bytes, so the body is the 8 bytes "<HTML>\r\n".
    EXPECT_EQ(c.output.substr(reading->body_offset), c.body);
    EXPECT_EQ(reading->body_length, c.body.size());
    EXPECT_EQ(reading->http_1_0, c.http_1_0);
  }
}

// The header part is read from the file, however long it is and wherever
// its reads end; the body stays in the file, found by its offset.
TEST(ReadProgramReply, ReadsTheHeaderPartAndLeavesTheBodyInTheFile) {
  quillow::testing::TempFolder folder("quillow-output-test");
  // At 100000 bytes, long_value is larger than the 65536-byte first read, so the header needs a
  // second, larger read before its empty line appears.
  const std::string long_value(100000, 'h');
  // The empty line's CR LF lies across the end of the first 64 KiB read.
  const std::string straddling(65530, 's');
  struct Case {
    const char* label;
    std::string output;
    RequestStatus status;
    int code;
    std::string header_value;  // of the first header
    std::string body;
  };
  // In the straddling case, "X: " plus 65530 bytes puts the header's CR LF at 65533-65534 and the
  // empty line at 65535-65536. The first read therefore ends between that CR and LF. The direct
  // case's header ends at a bare LF, so the CR LF after it belongs to the body. The last case is
  // read whole and still has no empty line.
  const Case cases[] = {
      {"a header longer than one read", "X-Long: " + long_value + "\r\n\r\n<HTML>body",
       RequestStatus::kOk, 200, long_value, "<HTML>body"},
      {"the empty line across two reads", "X: " + straddling + "\r\n\r\nafter", RequestStatus::kOk,
       200, straddling, "after"},
      {"a direct reply", "HTTP/1.0 404 Gone\nServer: x\n\n\r\nbody\n", RequestStatus::kOk, 404, "x",
       "\r\nbody\n"},
      {"empty output", "", RequestStatus::kOk, 204, "", ""},
      {"a large output without an empty line", "X-Long: " + long_value + "\r\n" + long_value,
       RequestStatus::kMalformedOutput, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = folder.path() + "/response.out";
    ::unlink(path.c_str());
    quillow::testing::WriteWholeFile(path, c.output);
    Result<OpenFile> output = OpenSmallFile(path, c.output.size());
    ASSERT_TRUE(output.ok()) << output.failure().detail;
    // The OpenFile is moved in, and the reply keeps its descriptor as body_file, which the pread
    // below reads from.
    Result<HttpReply> reply = ReadProgramReply(std::move(*output));
    if (c.status != RequestStatus::kOk) {
      ASSERT_FALSE(reply.ok());
      EXPECT_EQ(reply.failure().status, c.status);
      continue;
    }
    ASSERT_TRUE(reply.ok()) << reply.failure().detail;
    EXPECT_EQ(reply->code, c.code);
    // An empty header_value, as for empty output, skips the header check.
    if (!c.header_value.empty()) {
      ASSERT_FALSE(reply->headers.empty());
      EXPECT_EQ(reply->headers[0].second, c.header_value);
    }
    ASSERT_EQ(reply->body_length, c.body.size());
    std::string body(c.body.size(), '\0');
    // Reading body_length bytes at body_offset from the reply's own descriptor shows the body is
    // found in the file rather than in memory.
    EXPECT_EQ(::pread(reply->body_file.get(), body.data(), body.size(),
                      static_cast<off_t>(reply->body_offset)),
              static_cast<ssize_t>(body.size()));
    EXPECT_EQ(body, c.body);
  }
}

}  // namespace
}  // namespace quillow::server
