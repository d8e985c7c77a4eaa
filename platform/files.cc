// Reading files whole, with one owner per descriptor.
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/errors.h"

namespace quillow {
namespace {

// Reads up to max_bytes from the descriptor into bytes, retrying reads that a
// signal interrupts; the error number of a failed read, or 0.
int ReadUpTo(const FileDescriptor& file, std::size_t max_bytes, std::string& bytes) {
  char chunk[65536];
  while (bytes.size() < max_bytes) {
    const std::size_t wanted = std::min(sizeof chunk, max_bytes - bytes.size());
    const ssize_t got = ::read(file.get(), chunk, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
  return 0;
}

FileDescriptor OpenForReading(const std::string& path) {
  return FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

}  // namespace

FileDescriptor::~FileDescriptor() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

void RaiseFileOpenError(const std::string& path, int error) {
  if (error == ENOENT || error == ENOTDIR) {
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ignored)) Raise(kPathNotFound);
    Raise(kFileNotFound);
  }
  if (error == ENAMETOOLONG) Raise(kBadFileNameOrNumber);
  Raise(kPathFileAccessError);
}

std::string ReadFileBytes(const std::string& path, std::size_t max_bytes) {
  const FileDescriptor file = OpenForReading(path);
  if (!file.valid()) RaiseFileOpenError(path, errno);
  // The length may come from a request: read up to it, never reserve it.
  std::string bytes;
  if (ReadUpTo(file, max_bytes, bytes) != 0) Raise(kPathFileAccessError);
  return bytes;
}

std::optional<std::string> ReadFileBytesIfReadable(const std::string& path) {
  const FileDescriptor file = OpenForReading(path);
  if (!file.valid()) return std::nullopt;
  std::string bytes;
  if (ReadUpTo(file, kWholeFile, bytes) != 0) return std::nullopt;
  return bytes;
}

}  // namespace quillow
