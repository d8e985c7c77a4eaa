// The server's small file routines: whole writes and reads that retry after
// an interruption, never follow a symbolic link, and say what failed in one
// wording ("context: cause").
#ifndef QUILLOW_SERVER_FILE_IO_H_
#define QUILLOW_SERVER_FILE_IO_H_

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

#include "server/result.h"

namespace quillow::server {

// Writes all of data to fd, again after an interruption. False with errno
// set on failure.
bool WriteAll(int fd, const char* data, size_t size);

// Writes bytes into a file that must not exist yet (created with mode 0600,
// never through a symbolic link). A server failure when it cannot.
Result<void> WriteNewFile(const std::string& path, std::string_view bytes);

// The bytes of a whole regular file (not read through a symbolic link) of at
// most max_bytes. A server failure when it cannot be read; a failure of
// status kOutputTooLarge when it is larger than max_bytes.
Result<std::string> ReadSmallFile(const std::string& path, size_t max_bytes);

// "context: cause" for a system error number (errno unless one is given):
// the one way the server words a failed system call.
std::string ErrnoText(std::string_view context, int error_number = errno);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_FILE_IO_H_
