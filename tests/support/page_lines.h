// Pages as lines, for the tests that compare a response with the lines a page
// must write: building the expected lines, their bytes, and the lines of the
// bytes a program wrote.
#ifndef QUILLOW_TESTS_SUPPORT_PAGE_LINES_H_
#define QUILLOW_TESTS_SUPPORT_PAGE_LINES_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quillow::testing {

// The lines of a page, UTF-8, without their CR LF.
using Lines = std::vector<std::string>;

// The parts one after the other.
Lines Join(std::initializer_list<Lines> parts);

// The bytes of a response of these lines: windows-1252, each ended by CR LF.
std::string PageBytes(const Lines& utf8_lines);

// Response bytes split on CR LF and read as windows-1252; a last piece
// without CR LF is a line of its own.
Lines ResponseLines(std::string_view raw);

// The two fragments are defined here, inline, so that a test's own constants
// may be built from them at start-up.

// The head every context page starts with: the content type, its empty line,
// the title "Current Context" and the opening of the body.
inline const Lines kHead = {"Content-type: text/html", "",
                            "<HTML><HEAD><TITLE>",     "Current Context",
                            "</TITLE></HEAD>",         "<BODY>"};

// The end of the description and guideline pages: the "Go Back" button, its
// VBScript and the end of the page.
inline const Lines kBackAndEnd = {
    "<INPUT TYPE=\"button\" NAME=\"cmdBack\"Value=\"Go Back To The Previews Page \">",
    "<Script language=\"VBScript\">",
    "<!--",
    "Sub cmdBack_OnClick()",
    "history.back",
    "End Sub",
    "-->",
    "</script>",
    "</BODY></HTML>"};

}  // namespace quillow::testing

#endif  // QUILLOW_TESTS_SUPPORT_PAGE_LINES_H_
