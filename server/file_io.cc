// Whole-file writes and reads, and the wording of a system error.
#include "server/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "server/mapped_file.h"

namespace quillow::server {

// Joins the caller's context to the C library's message for the number, so every failed call reads
// "context: cause".
std::string ErrnoText(std::string_view context, int error_number) {
  return std::string(context) + ": " + std::strerror(error_number);
}

bool IsDescriptorShortage(int error_number) {
  return error_number == EMFILE || error_number == ENFILE;
}

// Only EMFILE and ENFILE become kOutOfDescriptors; any other number becomes a server failure. Both
// use the ErrnoText wording.
Failure SystemFailure(std::string_view context, int error_number) {
  return Refused(IsDescriptorShortage(error_number) ? RequestStatus::kOutOfDescriptors
                                                    : RequestStatus::kServerFailure,
                 ErrnoText(context, error_number));
}

// The loop is needed because write may store fewer bytes than asked. Each pass moves past what was
// written, and EINTR repeats the same call. Any other error stops the loop and leaves errno as
// write set it.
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
  return WriteNewFileAt(AT_FDCWD, path, bytes, path);
}

Result<void> WriteNewFileAt(int folder_fd, const std::string& name, std::string_view bytes,
                            const std::string& path) {
  // O_EXCL fails when the name already exists, and O_NOFOLLOW fails when the last component is a
  // symbolic link. With AT_FDCWD a relative name resolves from the working directory.
  UniqueFd fd(::openat(folder_fd, name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return SystemFailure("creating " + path);
  if (!WriteAll(fd.get(), bytes.data(), bytes.size())) {
    return ServerFailure(ErrnoText("writing " + path));
  }
  // Release hands the descriptor over so that close's result can be checked here and UniqueFd does
  // not close it a second time.
  if (::close(fd.Release()) != 0) return ServerFailure(ErrnoText("closing " + path));
  return Result<void>();
}

Result<OpenFile> OpenSmallFile(const std::string& path, uint64_t max_bytes) {
  return OpenSmallFileAt(AT_FDCWD, path, max_bytes, path);
}

Result<OpenFile> OpenSmallFileAt(int folder_fd, const std::string& name, uint64_t max_bytes,
                                 const std::string& path) {
  OpenFile file;
  // O_NONBLOCK keeps the open from waiting when the name is a FIFO with no writer; the S_ISREG
  // test below then refuses it.
  file.fd.Reset(::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!file.fd.valid()) return SystemFailure("opening " + path);
  struct stat info {};
  if (::fstat(file.fd.get(), &info) != 0) return ServerFailure(ErrnoText("examining " + path));
  if (!S_ISREG(info.st_mode)) return ServerFailure("reading " + path + ": not a regular file");
  // The size is what fstat reports at this moment, and the limit is checked against it.
  file.size = static_cast<uint64_t>(info.st_size);
  if (file.size > max_bytes) {
    return Refused(RequestStatus::kOutputTooLarge,
                   path + " is larger than " + std::to_string(max_bytes) + " bytes");
  }
  return file;
}

Result<MappedFile> MappedFile::Map(int fd, size_t size) {
  // mmap refuses a zero length, so an empty body gets an empty mapping without a system call.
  if (size == 0) return MappedFile(nullptr, 0);
  void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (address == MAP_FAILED) return ServerFailure(ErrnoText("mapping the request body"));
  return MappedFile(address, size);
}

}  // namespace quillow::server
