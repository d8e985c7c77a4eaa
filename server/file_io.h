// The server's small file routines: whole writes and reads that retry after
// an interruption, never follow a symbolic link, and say what failed in one
// wording ("context: cause").
#ifndef QUILLOW_SERVER_FILE_IO_H_
#define QUILLOW_SERVER_FILE_IO_H_

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "server/result.h"
#include "server/unique_fd.h"

namespace quillow::server {

// Writes all of data to fd, again after an interruption. False with errno
// set on failure.
bool WriteAll(int fd, const char* data, size_t size);

// Writes bytes into a file that must not exist yet (created with mode 0600,
// never through a symbolic link). A server failure when it cannot.
Result<void> WriteNewFile(const std::string& path, std::string_view bytes);

// The same for the file name of the open folder folder_fd; path is the
// file's path, for the failure's wording.
Result<void> WriteNewFileAt(int folder_fd, const std::string& name, std::string_view bytes,
                            const std::string& path);

// A regular file open for reading, and its size when it was opened.
struct OpenFile {
  UniqueFd fd;
  uint64_t size = 0;
};

// Opens a regular file (not through a symbolic link) of at most max_bytes
// for reading. A server failure when it cannot be opened; a failure of
// status kOutputTooLarge when it is larger than max_bytes.
Result<OpenFile> OpenSmallFile(const std::string& path, uint64_t max_bytes);

// The same for the file name of the open folder folder_fd; path is the
// file's path, for the failure's wording.
Result<OpenFile> OpenSmallFileAt(int folder_fd, const std::string& name, uint64_t max_bytes,
                                 const std::string& path);

// "context: cause" for a system error number (errno unless one is given):
// the one way the server words a failed system call.
std::string ErrnoText(std::string_view context, int error_number = errno);

// Whether a system error number says the server (EMFILE) or the system
// (ENFILE) has run out of file descriptors for the moment.
bool IsDescriptorShortage(int error_number);

// The failure of a system call, worded as ErrnoText: a server failure, or
// kOutOfDescriptors when it failed for want of a descriptor (trying again
// a moment later helps).
Failure SystemFailure(std::string_view context, int error_number = errno);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_FILE_IO_H_
