// GoogleTest expectations on the responses RunProgram reads back: a page
// written in full, and the error response of the gateway.
#ifndef QUILLOW_TESTS_HARNESS_EXPECTATIONS_H_
#define QUILLOW_TESTS_HARNESS_EXPECTATIONS_H_

#include <cstdint>
#include <string>

#include "tests/harness/cgi_harness.h"

namespace quillow::testing {

// Expects a page written in full: exit status 0 and exactly the bytes of
// these lines (PageBytes). When the bytes differ, the lines are compared too,
// to show where the page went wrong.
void ExpectPage(const CgiResult& result, const Lines& expected);

// Expects the gateway's error response, as a program that failed writes it:
// exit status 1, 19 lines from "HTTP/1.0 500 Internal Error" to
// "</A></BODY></HTML>", line 11 "<PRE>" error_text "</PRE>".
void ExpectErrorResponse(const CgiResult& result, const std::string& error_text);

// The same for an error of that number, whatever its description: line 11
// ends with " (error #<number>)</PRE>".
void ExpectErrorResponse(const CgiResult& result, int32_t number);

// The error text of the response: "<description> (error #<number>)", the
// description being the one the error table gives the number.
std::string ErrorText(int32_t number);
// The same with a description of the page's own.
std::string ErrorText(int32_t number, const std::string& description);

}  // namespace quillow::testing

#endif  // QUILLOW_TESTS_HARNESS_EXPECTATIONS_H_
