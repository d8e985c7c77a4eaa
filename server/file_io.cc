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

bool WriteNewFile(const std::string& path, std::string_view bytes, std::string* error) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) {
    *error = ErrnoText("creating " + path);
    return false;
  }
  if (!WriteAll(fd.get(), bytes.data(), bytes.size())) {
    *error = ErrnoText("writing " + path);
    return false;
  }
  if (::close(fd.Release()) != 0) {
    *error = ErrnoText("closing " + path);
    return false;
  }
  return true;
}

bool ReadSmallFile(const std::string& path, size_t max_bytes, std::string* bytes, bool* too_large,
                   std::string* error) {
  *too_large = false;
  bytes->clear();
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) {
    *error = ErrnoText("opening " + path);
    return false;
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) {
    *error = ErrnoText("examining " + path);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = "reading " + path + ": not a regular file";
    return false;
  }
  if (static_cast<uint64_t>(info.st_size) > max_bytes) {
    *too_large = true;
    return false;
  }
  char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = ErrnoText("reading " + path);
      return false;
    }
    if (n == 0) break;
    // The file may still grow if something writes it while it is read.
    if (bytes->size() + static_cast<size_t>(n) > max_bytes) {
      *too_large = true;
      return false;
    }
    bytes->append(chunk, static_cast<size_t>(n));
  }
  return true;
}

std::optional<MappedFile> MappedFile::Map(int fd, size_t size, std::string* error) {
  if (size == 0) return MappedFile(nullptr, 0);
  void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (address == MAP_FAILED) {
    *error = ErrnoText("mapping the request body");
    return std::nullopt;
  }
  return MappedFile(address, size);
}

}  // namespace quillow::server
