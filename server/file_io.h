// The server's small file routines: whole writes and reads that retry after
// an interruption, never follow a symbolic link, and say what failed in one
// wording ("context: cause").
#ifndef QUILLOW_SERVER_FILE_IO_H_
#define QUILLOW_SERVER_FILE_IO_H_

#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>

namespace quillow::server {

// Writes all of data to fd, again after an interruption. False with errno
// set on failure.
bool WriteAll(int fd, const char* data, size_t size);

// Writes bytes into a file that must not exist yet (created with mode 0600,
// never through a symbolic link). False with *error set on failure.
bool WriteNewFile(const std::string& path, std::string_view bytes, std::string* error);

// Reads a whole regular file (not through a symbolic link) of at most
// max_bytes. Returns false with *error set when it cannot, and sets
// *too_large instead when the file is larger than max_bytes.
bool ReadSmallFile(const std::string& path, size_t max_bytes, std::string* bytes, bool* too_large,
                   std::string* error);

// "context: cause" for a system error number (errno unless one is given):
// the one way the server words a failed system call.
std::string ErrnoText(std::string_view context, int error_number = errno);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_FILE_IO_H_
