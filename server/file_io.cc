// Whole-file writes and reads, and the wording of a system error.
#include "server/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "server/mapped_file.h"
#include "server/unique_fd.h"

namespace quillow::server {

std::string ErrnoText(std::string_view context, int error_number) {
  return std::string(context) + ": " + std::strerror(error_number);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

Result<void> WriteNewFile(const std::string& path, std::string_view bytes) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return ServerFailure(ErrnoText("creating " + path));
  if (!WriteAll(fd.get(), bytes.data(), bytes.size())) {
    return ServerFailure(ErrnoText("writing " + path));
  }
  if (::close(fd.Release()) != 0) return ServerFailure(ErrnoText("closing " + path));
  return Result<void>();
}

Result<std::string> ReadSmallFile(const std::string& path, size_t max_bytes) {
  const Failure too_large{RequestStatus::kOutputTooLarge,
                          path + " is larger than " + std::to_string(max_bytes) + " bytes", ""};
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return ServerFailure(ErrnoText("opening " + path));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return ServerFailure(ErrnoText("examining " + path));
  if (!S_ISREG(info.st_mode)) return ServerFailure("reading " + path + ": not a regular file");
  if (static_cast<uint64_t>(info.st_size) > max_bytes) return too_large;
  std::string bytes;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ServerFailure(ErrnoText("reading " + path));
    }
    if (n == 0) break;
    // The file may still grow if something writes it while it is read.
    if (bytes.size() + static_cast<size_t>(n) > max_bytes) return too_large;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  return bytes;
}

Result<MappedFile> MappedFile::Map(int fd, size_t size) {
  if (size == 0) return MappedFile(nullptr, 0);
  void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (address == MAP_FAILED) return ServerFailure(ErrnoText("mapping the request body"));
  return MappedFile(address, size);
}

}  // namespace quillow::server
