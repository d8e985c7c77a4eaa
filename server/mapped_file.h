// A file's bytes mapped read-only into memory, unmapped when the owner goes
// away: a request body is read where it lies in its content file, so that
// it never has to be held in the server's own memory. Move-only.
#ifndef QUILLOW_SERVER_MAPPED_FILE_H_
#define QUILLOW_SERVER_MAPPED_FILE_H_

#include <sys/mman.h>

#include <cstddef>
#include <string_view>

#include "server/result.h"

namespace quillow::server {

class MappedFile {
 public:
  // Maps the first size bytes of the open file fd; a server failure when it
  // cannot. An empty file maps to no bytes. (In file_io.cc.)
  static Result<MappedFile> Map(int fd, size_t size);

  ~MappedFile() {
    if (size_ > 0) ::munmap(address_, size_);
  }
  MappedFile(MappedFile&& other) noexcept : address_(other.address_), size_(other.size_) {
    other.address_ = nullptr;
    other.size_ = 0;
  }
  MappedFile& operator=(MappedFile&&) = delete;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const {
    return std::string_view(static_cast<const char*>(address_), size_);
  }

 private:
  MappedFile(void* address, size_t size) : address_(address), size_(size) {}
  void* address_ = nullptr;
  size_t size_ = 0;
};

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_MAPPED_FILE_H_
