// Private folders, held open, made and removed through their descriptors.
#include "server/temp_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "server/server_log.h"

namespace quillow::server {
namespace {

// Tries at a fresh random name before giving up (each clash is one in 56
// billion).
constexpr int kNameTries = 100;
// How deep a program's own folders are followed to remove them.
constexpr int kMaxDepth = 64;
// Rounds of reading a folder and removing what it holds before giving up
// (a round that removes nothing ends it sooner).
constexpr int kMaxRounds = 16;
// Request folders made again after the private folder was removed between
// finding it and making one in it.
constexpr int kFolderTries = 3;

// Six letters or digits, new each time.
std::string RandomSuffix() {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint64_t> counter{0};
  unsigned char bytes[6];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No randomness to be had at once: a counter and the clock, which only
    // need to differ from the names already there.
    uint64_t mixed = (counter.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ULL ^
                     static_cast<uint64_t>(::time(nullptr)) ^ static_cast<uint64_t>(::getpid());
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mixed);
      mixed >>= 8;
    }
  }
  std::string suffix;
  for (unsigned char byte : bytes) suffix += kLetters[byte % (sizeof kLetters - 1)];
  return suffix;
}

// Holds the folder just made at path (mode 0700 whatever the umask), or
// says why not. A folder that is not the one made (someone else's put in
// its place) is let go at once, untouched.
Result<void> Hold(const std::string& path, UniqueFd* fd, struct stat* info) {
  fd->Reset(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd->valid()) return SystemFailure("opening " + path);
  if (::fstat(fd->get(), info) != 0) return SystemFailure("examining " + path);
  if (!S_ISDIR(info->st_mode) || info->st_uid != ::geteuid()) {
    fd->Reset();
    return ServerFailure("making " + path + ": something else is in its place");
  }
  if ((info->st_mode & 0777) != 0700 && ::fchmod(fd->get(), 0700) != 0) {
    return SystemFailure("making " + path + " private");
  }
  return Result<void>();
}

// Makes the folder at path and holds it; a folder made but not held is not
// left behind, where it would take the path.
Result<std::shared_ptr<HeldFolder>> MakeAndHold(
    const std::string& path,
    Result<std::shared_ptr<HeldFolder>> (*make)(std::string, UniqueFd, const struct stat&)) {
  UniqueFd fd;
  struct stat info {};
  Result<void> held = Hold(path, &fd, &info);
  if (!held) {
    // The empty folder just made goes (rmdir never follows a link); one of
    // another put in its place stays.
    if (fd.valid() || held.failure().status == RequestStatus::kOutOfDescriptors) {
      ::rmdir(path.c_str());
    }
    return held.failure();
  }
  return make(path, std::move(fd), info);
}

// Removes one entry of the open folder dir_fd, a folder with all it holds.
bool RemoveEntry(int dir_fd, const char* name, unsigned char type, int depth, std::string* cause);

// Removes everything in the open folder fd. Its own descriptor is read, so
// that a folder of plain files takes no new descriptor.
bool EmptyFolder(int fd, int depth, std::string* cause) {
  // A program may have taken the owner's rights away.
  ::fchmod(fd, 0700);
  alignas(dirent64) char buffer[8192];
  for (int round = 0; round < kMaxRounds; ++round) {
    if (::lseek(fd, 0, SEEK_SET) < 0) {
      *cause = ErrnoText("reading a folder");
      return false;
    }
    bool found = false;
    bool removed = false;
    for (;;) {
      ssize_t n = ::getdents64(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // A folder removed already (by a temp cleaner) holds nothing.
      if (n < 0 && errno == ENOENT) return true;
      if (n < 0) {
        *cause = ErrnoText("reading a folder");
        return false;
      }
      if (n == 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        at += entry->d_reclen;
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
          continue;
        }
        found = true;
        if (RemoveEntry(fd, entry->d_name, entry->d_type, depth, cause)) removed = true;
      }
    }
    if (!found) return true;
    if (!removed) return false;
  }
  *cause = "the folder keeps filling";
  return false;
}

bool RemoveEntry(int dir_fd, const char* name, unsigned char type, int depth, std::string* cause) {
  if (type != DT_DIR) {
    if (::unlinkat(dir_fd, name, 0) == 0 || errno == ENOENT) return true;
    // A folder whose type the listing did not say.
    if (errno != EISDIR) {
      *cause = ErrnoText(std::string("removing ") + name);
      return false;
    }
  }
  if (::unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
  if (depth >= kMaxDepth) {
    *cause = std::string("removing ") + name + ": folders too deep";
    return false;
  }
  auto open_folder = [&] {
    return UniqueFd(
        ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  };
  UniqueFd folder = open_folder();
  if (!folder.valid() && errno == EACCES) {
    // Rights given back to a real folder only, never through a link.
    struct stat info {};
    if (::fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
      ::fchmodat(dir_fd, name, 0700, 0);
      folder = open_folder();
    }
  }
  if (!folder.valid()) {
    *cause = ErrnoText(std::string("opening ") + name);
    return false;
  }
  if (!EmptyFolder(folder.get(), depth + 1, cause)) return false;
  if (::unlinkat(dir_fd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
  *cause = ErrnoText(std::string("removing ") + name);
  return false;
}

}  // namespace

PathFinding ExaminePath(const std::string& path, dev_t device, ino_t inode) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return PathFinding{PathState::kGone, ""};
    return PathFinding{PathState::kTaken, "what cannot be examined (" + ErrnoText("lstat") + ")"};
  }
  if (S_ISLNK(info.st_mode)) return PathFinding{PathState::kTaken, "a symbolic link"};
  if (!S_ISDIR(info.st_mode)) return PathFinding{PathState::kTaken, "something that is no folder"};
  if (info.st_uid != ::geteuid()) return PathFinding{PathState::kTaken, "a folder of another user"};
  if ((info.st_mode & 0077) != 0) return PathFinding{PathState::kTaken, "a folder open to others"};
  if (info.st_dev != device || info.st_ino != inode) {
    return PathFinding{PathState::kTaken, "another folder"};
  }
  return PathFinding{PathState::kHeld, ""};
}

bool RemoveFolder(int parent_fd, const std::string& name, int fd, std::string* cause) {
  if (!EmptyFolder(fd, 0, cause)) return false;
  // Only the folder held is removed under its name.
  struct stat held {};
  struct stat there {};
  if (::fstat(fd, &held) != 0) {
    *cause = ErrnoText("examining the folder");
    return false;
  }
  if (::fstatat(parent_fd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return true;  // removed, or moved, by another
    *cause = ErrnoText("examining the folder");
    return false;
  }
  if (there.st_dev != held.st_dev || there.st_ino != held.st_ino) return true;
  if (::unlinkat(parent_fd, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
  *cause = ErrnoText("removing the folder");
  return false;
}

// --- HeldFolder ---

Result<std::shared_ptr<HeldFolder>> HeldFolder::MakeAt(const std::string& path) {
  // mkdir never follows a link at path; it fails when anything lies there.
  if (::mkdir(path.c_str(), 0700) != 0) return SystemFailure("making " + path);
  return MakeAndHold(path, &HeldFolder::Adopt);
}

Result<std::shared_ptr<HeldFolder>> HeldFolder::MakeUnder(const std::string& parent,
                                                          std::string_view prefix) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string path = parent + "/" + std::string(prefix) + RandomSuffix();
    if (::mkdir(path.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return SystemFailure("creating a folder under " + parent);
    }
    return MakeAndHold(path, &HeldFolder::Adopt);
  }
  return ServerFailure("creating a folder under " + parent + ": every name tried is taken");
}

Result<std::shared_ptr<HeldFolder>> HeldFolder::Adopt(std::string path, UniqueFd fd,
                                                      const struct stat& info) {
  return std::shared_ptr<HeldFolder>(
      new HeldFolder(std::move(path), std::move(fd), info.st_dev, info.st_ino));
}

HeldFolder::~HeldFolder() {
  if (!fd_.valid()) return;
  std::string cause;
  if (!EmptyFolder(fd_.get(), 0, &cause)) {
    LogLine("quillow-server: the private folder " + path_ + " could not be emptied (" + cause +
            ")");
    return;
  }
  // Removed under its path only while that names it still: what lies there
  // otherwise is not the server's.
  struct stat info {};
  if (::lstat(path_.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_dev == device_ &&
      info.st_ino == inode_) {
    ::rmdir(path_.c_str());
  }
}

// --- TempDir ---

TempDir::TempDir(std::shared_ptr<const HeldFolder> parent, std::string name, UniqueFd fd,
                 std::shared_ptr<LeftoverFolders> leftovers, dev_t device, ino_t inode)
    : parent_(std::move(parent)),
      name_(std::move(name)),
      path_(parent_->path() + "/" + name_),
      fd_(std::move(fd)),
      leftovers_(std::move(leftovers)),
      device_(device),
      inode_(inode) {}

Result<TempDir> TempDir::Create(std::shared_ptr<const HeldFolder> parent, std::string_view prefix,
                                std::shared_ptr<LeftoverFolders> leftovers) {
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    std::string name = std::string(prefix) + RandomSuffix();
    if (::mkdirat(parent->fd(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return SystemFailure("creating a folder under " + parent->path());
    }
    UniqueFd fd(
        ::openat(parent->fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
      const int error = errno;
      ::unlinkat(parent->fd(), name.c_str(), AT_REMOVEDIR);
      return SystemFailure("opening " + parent->path() + "/" + name, error);
    }
    // Mode 0700 whatever the umask.
    if ((info.st_mode & 0777) != 0700) ::fchmod(fd.get(), 0700);
    return TempDir(std::move(parent), std::move(name), std::move(fd), std::move(leftovers),
                   info.st_dev, info.st_ino);
  }
  return ServerFailure("creating a folder under " + parent->path() + ": every name tried is taken");
}

TempDir::~TempDir() {
  if (parent_ == nullptr || !fd_.valid()) return;
  std::string cause;
  if (RemoveFolder(parent_->fd(), name_, fd_.get(), &cause)) return;
  if (leftovers_ == nullptr) {
    LogLine("quillow-server: the request folder " + path_ + " could not be removed (" + cause +
            ")");
    return;
  }
  leftovers_->Keep(LeftoverFolders::Leftover{parent_, name_, path_, std::move(fd_)}, cause);
}

std::string TempDir::PathOf(std::string_view name) const {
  std::string path = path_;
  path += '/';
  path += name;
  return path;
}

Result<UniqueFd> TempDir::CreateFile(const std::string& name) const {
  UniqueFd file(
      ::openat(fd_.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file.valid()) return SystemFailure("creating " + PathOf(name));
  return file;
}

Result<void> TempDir::WriteNewFile(const std::string& name, std::string_view bytes) const {
  return WriteNewFileAt(fd_.get(), name, bytes, PathOf(name));
}

Result<OpenFile> TempDir::OpenSmallFile(const std::string& name, uint64_t max_bytes) const {
  return OpenSmallFileAt(fd_.get(), name, max_bytes, PathOf(name));
}

Result<void> TempDir::CheckPath() const {
  PathFinding parent = parent_->Examine();
  if (parent.state == PathState::kGone) {
    return ServerFailure("the private folder " + parent_->path() + " has gone");
  }
  if (parent.state == PathState::kTaken) {
    return ServerFailure("the private folder " + parent_->path() + " is taken by " + parent.what);
  }
  // Nobody else may enter the held private folder, so what is checked here
  // stays so until the folder is removed.
  PathFinding own = ExaminePath(path_, device_, inode_);
  if (own.state == PathState::kGone) return ServerFailure("the folder " + path_ + " has gone");
  if (own.state == PathState::kTaken) {
    return ServerFailure("the folder " + path_ + " is taken by " + own.what);
  }
  return Result<void>();
}

// --- LeftoverFolders ---

void LeftoverFolders::Keep(Leftover leftover, const std::string& cause) {
  LogLine("quillow-server: the request folder " + leftover.path + " could not be removed (" +
          cause + "); it is tried again");
  std::lock_guard<std::mutex> lock(mutex_);
  kept_.push_back(std::move(leftover));
  count_ = kept_.size();
}

void LeftoverFolders::Sweep() {
  if (count_.load() == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto leftover = kept_.begin(); leftover != kept_.end();) {
    std::string cause;
    if (RemoveFolder(leftover->parent->fd(), leftover->name, leftover->fd.get(), &cause)) {
      LogLine("quillow-server: the request folder " + leftover->path + " is removed at last");
      leftover = kept_.erase(leftover);
    } else {
      ++leftover;
    }
  }
  count_ = kept_.size();
}

LeftoverFolders::~LeftoverFolders() {
  Sweep();
  for (const Leftover& leftover : kept_) {
    LogLine("quillow-server: the request folder " + leftover.path + " is left behind");
  }
}

// --- PrivateFolder ---

PrivateFolder::PrivateFolder(std::string tmpdir, std::string prefix,
                             std::shared_ptr<HeldFolder> first)
    : tmpdir_(std::move(tmpdir)),
      prefix_(std::move(prefix)),
      current_(std::move(first)),
      paths_(std::make_shared<const std::vector<std::string>>(
          std::vector<std::string>{current_->path()})) {}

Result<std::unique_ptr<PrivateFolder>> PrivateFolder::Create(const std::string& tmpdir,
                                                             std::string_view prefix) {
  Result<std::shared_ptr<HeldFolder>> first = HeldFolder::MakeUnder(tmpdir, prefix);
  if (!first) return first.failure();
  return std::unique_ptr<PrivateFolder>(
      new PrivateFolder(tmpdir, std::string(prefix), std::move(*first)));
}

PrivateFolder::~PrivateFolder() {
  // The request folders are gone by now, but for those whose removal
  // failed: tried once more before the private folder goes.
  leftovers_->Sweep();
}

Result<std::shared_ptr<const HeldFolder>> PrivateFolder::Current() {
  std::lock_guard<std::mutex> lock(mutex_);
  PathFinding found = current_->Examine();
  if (found.state == PathState::kHeld) return current_;
  const std::string path = current_->path();
  std::string why;
  if (found.state == PathState::kGone) {
    // Temp cleaners remove folders of /tmp that look idle, this one too:
    // without it every program request would fail until a restart.
    Result<std::shared_ptr<HeldFolder>> again = HeldFolder::MakeAt(path);
    if (again) {
      LogLine("quillow-server: the private folder " + path + " was gone; made again");
      current_ = std::move(*again);
      return current_;
    }
    // Out of descriptors: the path is still free for the next request.
    if (again.failure().status == RequestStatus::kOutOfDescriptors) return again.failure();
    why = "was gone and could not be made again (" + again.failure().detail + ")";
  } else {
    why = "is taken by " + found.what;
  }
  // Whatever lies at the path is not the server's: never used, never touched.
  Result<std::shared_ptr<HeldFolder>> fresh = HeldFolder::MakeUnder(tmpdir_, prefix_);
  if (!fresh) return fresh.failure();
  LogLine("quillow-server: the private folder " + path + " " + why + "; using " + (*fresh)->path() +
          " instead");
  current_ = std::move(*fresh);
  std::lock_guard<std::mutex> paths_lock(paths_mutex_);
  auto paths = std::make_shared<std::vector<std::string>>(*paths_);
  paths->push_back(current_->path());
  paths_ = std::move(paths);
  return current_;
}

Result<TempDir> PrivateFolder::NewRequestFolder(std::string_view prefix) {
  SweepLeftovers();
  for (int attempt = 1;; ++attempt) {
    Result<std::shared_ptr<const HeldFolder>> parent = Current();
    if (!parent) return parent.failure();
    Result<TempDir> folder = TempDir::Create(*parent, prefix, leftovers_);
    // A folder removed between the two is found gone, and made again, by
    // the next try.
    if (folder || attempt == kFolderTries || (*parent)->Examine().state == PathState::kHeld) {
      return folder;
    }
  }
}

void PrivateFolder::SweepLeftovers() { leftovers_->Sweep(); }

std::shared_ptr<const std::vector<std::string>> PrivateFolder::paths() const {
  std::lock_guard<std::mutex> lock(paths_mutex_);
  return paths_;
}

}  // namespace quillow::server
