// Server notices and start messages. A program that serves a web request has
// nobody at the server to answer a message box: a notice is one line on
// standard error, and it never waits.
#ifndef QUILLOW_PLATFORM_NOTICE_H_
#define QUILLOW_PLATFORM_NOTICE_H_

#include <string_view>

namespace quillow {

// One line on standard error.
void ShowNotice(std::string_view text);
// The same without taking any memory, for a failure that may come from memory
// having run out.
void ShowNoticeQuietly(const char* text) noexcept;
// A message shown to whoever started the program by hand: "<title>: <text>"
// as one line on standard output.
void ShowMessage(std::string_view title, std::string_view text);

}  // namespace quillow

#endif  // QUILLOW_PLATFORM_NOTICE_H_
