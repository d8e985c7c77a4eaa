// A private folder: the server's own parent of request folders, and the
// folder of one request (the CGI profile, the content file, the form value
// files, the uploads and the program's output file all live in it). It is
// created unique with mode 0700 and removed, with everything the server or
// the program put into it, when its owner goes away.
#ifndef QUILLOW_SERVER_TEMP_DIR_H_
#define QUILLOW_SERVER_TEMP_DIR_H_

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

namespace quillow::server {

class TempDir {
 public:
  // A new folder "<prefix>XXXXXX" under parent, mode 0700; nullopt with
  // *error set ("context: cause") when it cannot be made.
  static std::optional<TempDir> Create(const std::string& parent, std::string_view prefix,
                                       std::string* error);

  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of a file of the folder.
  std::string PathOf(std::string_view name) const;

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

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

#endif  // QUILLOW_SERVER_TEMP_DIR_H_
