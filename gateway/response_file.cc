// The one owner of the response file.
#include "gateway/response_file.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/errors.h"
#include "platform/files.h"

namespace quillow {

// A fallback close whose result is ignored. Close is the path that reports failures.
ResponseFileOwner::~ResponseFileOwner() {
  if (file_ != nullptr) std::fclose(file_);
}

// The moved-from owner is left empty, so only one owner ever closes a given file.
ResponseFileOwner::ResponseFileOwner(ResponseFileOwner&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)) {}

ResponseFileOwner& ResponseFileOwner::operator=(ResponseFileOwner&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) std::fclose(file_);
    file_ = std::exchange(other.file_, nullptr);
  }
  return *this;
}

ResponseFileOwner ResponseFileOwner::Create(const std::string& path) {
  // "w" creates or empties the file, and "b" keeps the CR LF from EmitLine byte for byte.
  std::FILE* file = std::fopen(path.c_str(), "wbe");
  if (file == nullptr) RaiseFileOpenError(path, errno);
  return ResponseFileOwner(file);
}

std::FILE* ResponseFileOwner::Open() const {
  if (file_ == nullptr) Raise(kBadFileNameOrNumber);
  return file_;
}

void ResponseFileOwner::Write(std::string_view bytes) {
  std::FILE* file = Open();
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) Raise(kDeviceIoError);
}

void ResponseFileOwner::Rewind() {
  if (std::fseek(Open(), 0, SEEK_SET) != 0) Raise(kDeviceIoError);
}

void ResponseFileOwner::CutHere() {
  std::FILE* file = Open();
  // The flush comes first so that ftell counts the buffered bytes and they reach the file before
  // the cut. Otherwise a later flush could write past the new end.
  const long end = std::fflush(file) == 0 ? std::ftell(file) : -1;
  if (end < 0 || ::ftruncate(::fileno(file), end) != 0) Raise(kDeviceIoError);
}

void ResponseFileOwner::Flush() {
  if (std::fflush(Open()) != 0) Raise(kDeviceIoError);
}

void ResponseFileOwner::Close() {
  Flush();
  // The owner gives up the file before fclose, so it counts as closed even when fclose fails. A
  // failed Flush raises before this step and leaves the file open.
  std::FILE* file = std::exchange(file_, nullptr);
  if (std::fclose(file) != 0) Raise(kDeviceIoError);
}

}  // namespace quillow
