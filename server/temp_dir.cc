// Private folders, removed with everything in them when their owner goes away.
#include "server/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "server/file_io.h"

namespace quillow::server {

Result<TempDir> TempDir::Create(const std::string& parent, std::string_view prefix) {
  std::string pattern = parent + "/" + std::string(prefix) + "XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkdtemp makes the folder with mode 0700: only this server reads it.
  if (::mkdtemp(buffer.data()) == nullptr) {
    return ServerFailure(ErrnoText("creating a folder under " + parent));
  }
  return TempDir(std::string(buffer.data()));
}

Result<bool> TempDir::MakeAgain() const {
  // mkdir is the one step: of requests that find the folder gone at once,
  // one makes it, the others find it made.
  const bool made = ::mkdir(path_.c_str(), 0700) == 0;
  if (!made && errno != EEXIST) return ServerFailure(ErrnoText("making " + path_ + " again"));
  struct stat info {};
  if (::lstat(path_.c_str(), &info) != 0) {
    return ServerFailure(ErrnoText("making " + path_ + " again"));
  }
  // Anything else in its place (a link, a folder of another user, one that
  // others may enter) would hand the requests' files to someone else.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 0777) != 0700) {
    return ServerFailure("making " + path_ + " again: something else is in its place");
  }
  return made;
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

namespace {

// Gives the owner back every right on a folder tree that a program may have
// taken away, so that it can be removed. Links are not followed.
void MakeRemovable(const std::filesystem::path& folder) {
  ::chmod(folder.c_str(), 0700);
  std::error_code error;
  for (auto entry = std::filesystem::directory_iterator(folder, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    std::error_code ignored;
    if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) MakeRemovable(entry->path());
  }
}

}  // namespace

TempDir::~TempDir() {
  if (path_.empty()) return;
  std::error_code error;
  // remove_all does not follow symbolic links: a link the program left behind
  // is removed, never what it points at.
  std::filesystem::remove_all(path_, error);
  if (error) {
    MakeRemovable(path_);
    std::filesystem::remove_all(path_, error);
  }
}

std::string TempDir::PathOf(std::string_view name) const {
  std::string path = path_;
  path += '/';
  path += name;
  return path;
}

}  // namespace quillow::server
