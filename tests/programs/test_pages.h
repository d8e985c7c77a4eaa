// Page routines of the test programs that exercise the gateway from outside:
// a page that writes back the request it read, a page that asks for a form
// field the request does not hold, and a page that fails after a long start.
#ifndef QUILLOW_TESTS_PROGRAMS_TEST_PAGES_H_
#define QUILLOW_TESTS_PROGRAMS_TEST_PAGES_H_

namespace quillow {

// Writes every value and table of the request, one "name=value" line each
// (carriage returns and line feeds in values written as \r and \n).
void EchoRequest();
// Writes the head of a page, then asks for the form field "NoSuchField".
void AskMissingField();
// Writes a page of many lines, then fails with an overflow.
void FailAfterLongPage();

}  // namespace quillow

#endif  // QUILLOW_TESTS_PROGRAMS_TEST_PAGES_H_
