// The null standard-CGI program: the same fixed page of 20 lines as the null
// Windows-CGI program, written to standard output, for a web server that
// speaks standard CGI.
#include <unistd.h>

#include <cstddef>

namespace {

constexpr char kPage[] =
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

}  // namespace

int main() {
  const char* next = kPage;
  std::size_t left = sizeof kPage - 1;
  while (left > 0) {
    const ssize_t written = ::write(1, next, left);
    if (written <= 0) return 1;
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}
