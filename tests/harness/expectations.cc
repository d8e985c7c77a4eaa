/*
 * Checks a CGI program's run result with GoogleTest expectations. A full page is compared byte for
 * byte with PageBytes of the expected lines. An error response passes through a shared frame check
 * before its eleventh line is examined. The frame check returns false on a wrong line count, so
 * neither ExpectErrorResponse overload indexes lines[10] of a short response.
 */
#include "tests/harness/expectations.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace quillow::testing {
namespace {

// The status line through the closing tag; lines[10] is the eleventh, the <PRE> line.
constexpr std::size_t kErrorResponseLines = 19;

// Checks everything but line 11; false when the response is too short to
// read that line.
bool ExpectErrorResponseFrame(const CgiResult& result) {
  EXPECT_EQ(result.exit_status, 1) << result.standard_error;
  EXPECT_EQ(result.lines.size(), kErrorResponseLines) << result.raw;
  if (result.lines.size() != kErrorResponseLines) return false;
  EXPECT_EQ(result.lines[0], "HTTP/1.0 500 Internal Error");
  EXPECT_EQ(result.lines[18], "</A></BODY></HTML>");
  return true;
}

}  // namespace

void ExpectPage(const CgiResult& result, const Lines& expected) {
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  const std::string bytes = PageBytes(expected);
  EXPECT_EQ(result.raw, bytes);
  // Lines are compared only after a byte mismatch, so a passing page adds no second expectation.
  if (result.raw != bytes) {
    EXPECT_EQ(result.lines, expected);
  }
}

void ExpectErrorResponse(const CgiResult& result, const std::string& error_text) {
  if (!ExpectErrorResponseFrame(result)) return;
  EXPECT_EQ(result.lines[10], "<PRE>" + error_text + "</PRE>");
}

void ExpectErrorResponse(const CgiResult& result, int32_t number) {
  if (!ExpectErrorResponseFrame(result)) return;
  // Only the ends are fixed because the description may vary: for number 6 the line must end "
  // (error #6)</PRE>".
  EXPECT_TRUE(result.lines[10].starts_with("<PRE>") &&
              result.lines[10].ends_with(" (error #" + std::to_string(number) + ")</PRE>"))
      << result.lines[10];
}

std::string ErrorText(int32_t number) { return ErrorText(number, ErrorDescription(number)); }

std::string ErrorText(int32_t number, const std::string& description) {
  return description + " (error #" + std::to_string(number) + ")";
}

}  // namespace quillow::testing
