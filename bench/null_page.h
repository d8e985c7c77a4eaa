// The fixed page of 20 lines the null programs write, and its writer: the
// least a program of the site does for a request, whichever interface runs it.
#ifndef QUILLOW_BENCH_NULL_PAGE_H_
#define QUILLOW_BENCH_NULL_PAGE_H_

#include <unistd.h>

#include <cstddef>

namespace quillow::bench {

inline constexpr char kNullPage[] =
    "Content-type: text/html\r\n"
    "\r\n"
    "<HTML><HEAD><TITLE>\r\n"
    "Current Context\r\n"
    "</TITLE></HEAD>\r\n"
    "<BODY>\r\n"
    "<font  color=#FF0000 size=4>Please choose one or more of the following method(s) :</font>\r\n"
    "<FORM METHOD=\"POST\"TARGET=\"contexte\"ACTION=\"/cgi-win/goalPick.exe\" >\r\n"
    "<INPUT TYPE=\"checkbox\" NAME=\"methods\" Value=\"1\" > First method\r\n"
    "<br><br>\r\n"
    "<INPUT TYPE=\"checkbox\" NAME=\"methods\" Value=\"2\" > Second method\r\n"
    "<br><br>\r\n"
    "<INPUT TYPE=\"checkbox\" NAME=\"methods\" Value=\"3\" > Third method\r\n"
    "<br><br>\r\n"
    "<br><br>\r\n"
    "<INPUT TYPE=\"submit\" Value=\"Submit your choice(s)\">\r\n"
    "<INPUT TYPE=\"reset\" Value=\"Cancel your choice(s)\">\r\n"
    "</FORM>\r\n"
    "</BODY>\r\n"
    "</HTML>\r\n";

// Writes the whole page to the descriptor; false when a write fails.
inline bool WriteNullPage(int descriptor) {
  const char* next = kNullPage;
  std::size_t left = sizeof kNullPage - 1;
  while (left > 0) {
    const ssize_t written = ::write(descriptor, next, left);
    if (written <= 0) return false;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace quillow::bench

#endif  // QUILLOW_BENCH_NULL_PAGE_H_
