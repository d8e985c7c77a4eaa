// The server's private folders: its own folder of request folders (made
// under --tmpdir with mode 0700), and the folder of one request in it (the
// CGI profile, the content file, the form value files, the uploads and the
// program's output file all live there).
//
// Every folder is held open (an O_DIRECTORY descriptor) from the moment it is
// made: what the server makes, writes, reads and removes in it goes through
// that descriptor, never through a path that may since name something else,
// and no link is ever followed. A program is given paths (its profile's path,
// and the paths the profile names): before it starts, the path is checked to
// still name the held folder, with no window worth an attacker, since nobody
// else may touch what lies in the server's own folder.
//
// Temp cleaners remove folders of /tmp that look idle, the server's own too,
// and on a shared /tmp anyone may then put something at its path. The next
// request that finds the path gone makes the folder again, under the same
// path, mode 0700; one that finds it taken (a link, a folder of another user
// or one open to others, anything else) makes a fresh folder under a new name
// beside it and uses that from then on. Either is one step that every
// waiting request sees, and the log says it.
#ifndef QUILLOW_SERVER_TEMP_DIR_H_
#define QUILLOW_SERVER_TEMP_DIR_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/file_io.h"
#include "server/result.h"
#include "server/unique_fd.h"

namespace quillow::server {

// What a path names now, for a folder the server holds.
enum class PathState {
  kHeld,   // the held folder itself: a real folder of this user that nobody else may enter
  kGone,   // nothing
  kTaken,  // anything else
};

struct PathFinding {
  PathState state = PathState::kHeld;
  std::string what;  // for kTaken: what lies there ("a symbolic link", ...)
};

// Looks at path (never through a link at its end) for the folder of that
// device and inode.
PathFinding ExaminePath(const std::string& path, dev_t device, ino_t inode);

// A folder the server made and holds open. When it goes, it is emptied
// through its descriptor and removed when its path still names it.
class HeldFolder {
 public:
  // A new folder at exactly path (mode 0700); a failure when anything lies
  // there already, or it cannot be made or held.
  static Result<std::shared_ptr<HeldFolder>> MakeAt(const std::string& path);
  // A new folder "<prefix>XXXXXX" under parent (mode 0700).
  static Result<std::shared_ptr<HeldFolder>> MakeUnder(const std::string& parent,
                                                       std::string_view prefix);

  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  const std::string& path() const { return path_; }
  int fd() const { return fd_.get(); }
  // What its path names now.
  PathFinding Examine() const { return ExaminePath(path_, device_, inode_); }

 private:
  // The folder just made and opened at path.
  static Result<std::shared_ptr<HeldFolder>> Adopt(std::string path, UniqueFd fd,
                                                   const struct stat& info);
  HeldFolder(std::string path, UniqueFd fd, dev_t device, ino_t inode)
      : path_(std::move(path)), fd_(std::move(fd)), device_(device), inode_(inode) {}
  std::string path_;
  UniqueFd fd_;
  dev_t device_;
  ino_t inode_;
};

class LeftoverFolders;

// The folder of one request, in a held folder; removed, with everything the
// server or the program put into it, when it goes. A folder whose removal
// fails (the server out of descriptors for a folder the program made inside)
// is handed to the leftovers, which try again.
class TempDir {
 public:
  // A new folder "<prefix>XXXXXX" in parent, made through its descriptor,
  // mode 0700, held open. A failure of kOutOfDescriptors when there is no
  // descriptor for it.
  static Result<TempDir> Create(std::shared_ptr<const HeldFolder> parent, std::string_view prefix,
                                std::shared_ptr<LeftoverFolders> leftovers = nullptr);

  ~TempDir();
  TempDir(TempDir&& other) noexcept = default;
  TempDir& operator=(TempDir&&) = delete;
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Its path, as the program is given it.
  const std::string& path() const { return path_; }
  // The path of a file of the folder.
  std::string PathOf(std::string_view name) const;
  int fd() const { return fd_.get(); }

  // A new file of the folder (mode 0600, not there before, never through a
  // link), open for reading and writing.
  Result<UniqueFd> CreateFile(const std::string& name) const;
  // Writes bytes into a new file of the folder.
  Result<void> WriteNewFile(const std::string& name, std::string_view bytes) const;
  // Opens a regular file of the folder (never through a link) of at most
  // max_bytes, as OpenSmallFile does.
  Result<OpenFile> OpenSmallFile(const std::string& name, uint64_t max_bytes) const;

  // Whether its path still names this folder, in the held private folder
  // (checked just before a program is given it); a server failure saying
  // what lies there instead.
  Result<void> CheckPath() const;

 private:
  TempDir(std::shared_ptr<const HeldFolder> parent, std::string name, UniqueFd fd,
          std::shared_ptr<LeftoverFolders> leftovers, dev_t device, ino_t inode);
  std::shared_ptr<const HeldFolder> parent_;
  std::string name_;
  std::string path_;
  UniqueFd fd_;
  std::shared_ptr<LeftoverFolders> leftovers_;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Request folders whose removal failed, tried again at each sweep. The log
// says once for each that it could not be removed, and when it is.
class LeftoverFolders {
 public:
  struct Leftover {
    std::shared_ptr<const HeldFolder> parent;
    std::string name;
    std::string path;
    UniqueFd fd;  // the folder, held open
  };

  ~LeftoverFolders();
  // Keeps a folder whose removal failed for the cause given.
  void Keep(Leftover leftover, const std::string& cause);
  // Tries to remove every folder kept; those that fail again stay.
  void Sweep();
  size_t size() const { return count_.load(); }

 private:
  std::mutex mutex_;
  std::vector<Leftover> kept_;
  std::atomic<size_t> count_{0};
};

// Empties a held folder and removes it from parent_fd under name, never
// following a link, giving back every right a program took away; true when
// it is gone. cause says why not.
bool RemoveFolder(int parent_fd, const std::string& name, int fd, std::string* cause);

// The server's own folder of request folders, across its remaking.
class PrivateFolder {
 public:
  // A new folder "<prefix>XXXXXX" under tmpdir.
  static Result<std::unique_ptr<PrivateFolder>> Create(const std::string& tmpdir,
                                                       std::string_view prefix);
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // The folder to make request folders in: the one held while its path still
  // names it; else, in one step that every caller sees, made again under its
  // path when that is free, or a fresh one under a new name beside it.
  Result<std::shared_ptr<const HeldFolder>> Current();

  // A new request folder in the current folder; when the folder was removed
  // between the two, once more in the folder made again.
  Result<TempDir> NewRequestFolder(std::string_view prefix = "request-");

  // Tries again to remove the request folders whose removal failed.
  void SweepLeftovers();
  size_t leftovers() const { return leftovers_->size(); }

  // Every path the private folder has had, the current one last: folders
  // never served. A snapshot, which a change of name replaces.
  std::shared_ptr<const std::vector<std::string>> paths() const;

 private:
  PrivateFolder(std::string tmpdir, std::string prefix, std::shared_ptr<HeldFolder> first);
  const std::string tmpdir_;
  const std::string prefix_;
  std::shared_ptr<LeftoverFolders> leftovers_ = std::make_shared<LeftoverFolders>();
  std::mutex mutex_;  // guards current_ and its remaking
  std::shared_ptr<const HeldFolder> current_;
  mutable std::mutex paths_mutex_;
  std::shared_ptr<const std::vector<std::string>> paths_;
};

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_TEMP_DIR_H_
