// Files the programs read whole: the one owner of an open descriptor, the
// one reader (reads that a signal interrupts are retried), and the one
// mapping of a failed opening to the numbered run-time errors.
#ifndef QUILLOW_PLATFORM_FILES_H_
#define QUILLOW_PLATFORM_FILES_H_

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace quillow {

// An open file descriptor and its one owner: the descriptor is closed when
// the owner goes. -1 stands for none.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept;
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const { return descriptor_; }
  bool valid() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

// Raises the run-time error of a file at path that could not be opened, from
// the system's error number: file not found, or path not found when its
// folder is missing; bad file name or number for a name too long; path/file
// access error for anything else (refused, a folder, ...).
[[noreturn]] void RaiseFileOpenError(const std::string& path, int error);

inline constexpr std::size_t kWholeFile = std::numeric_limits<std::size_t>::max();

// The first max_bytes bytes of the file at path (all of it by default; fewer
// when the file is shorter), as the file holds them. Raises the opening's
// error (above), or path/file access error when a read fails.
std::string ReadFileBytes(const std::string& path, std::size_t max_bytes = kWholeFile);

// The whole file at path, or nullopt when it cannot be opened or read.
// Raises nothing.
std::optional<std::string> ReadFileBytesIfReadable(const std::string& path);

}  // namespace quillow

#endif  // QUILLOW_PLATFORM_FILES_H_
