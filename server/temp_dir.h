// A private folder: the server's own parent of request folders, and the
// folder of one request (the CGI profile, the content file, the form value
// files, the uploads and the program's output file all live in it). It is
// created unique with mode 0700 and removed, with everything the server or
// the program put into it, when its owner goes away. The server's own parent
// is made again, under the same path, when it has gone while the server runs
// (temp cleaners remove folders of /tmp that look idle).
#ifndef QUILLOW_SERVER_TEMP_DIR_H_
#define QUILLOW_SERVER_TEMP_DIR_H_

#include <string>
#include <string_view>

#include "server/result.h"

namespace quillow::server {

class TempDir {
 public:
  // A new folder "<prefix>XXXXXX" under parent, mode 0700; a server
  // failure ("context: cause") when it cannot be made.
  static Result<TempDir> Create(const std::string& parent, std::string_view prefix);

  ~TempDir();
  TempDir(TempDir&& other) noexcept;
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Makes the folder again, mode 0700, when it is gone: true when this call
  // made it. A folder found there (made again a moment before by another
  // request) is taken only when it is a real folder of this user that nobody
  // else may enter; otherwise, and when it cannot be made, a server failure.
  Result<bool> MakeAgain() const;

  const std::string& path() const { return path_; }
  // The path of a file of the folder.
  std::string PathOf(std::string_view name) const;

 private:
  explicit TempDir(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_TEMP_DIR_H_
