// The response file and its one owner: created (or emptied) when the request
// is read, written line by line, closed once. Close() reports a failure; the
// destructor closes a file still open as a fallback, ignoring errors.
#ifndef QUILLOW_GATEWAY_RESPONSE_FILE_H_
#define QUILLOW_GATEWAY_RESPONSE_FILE_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace quillow {

class ResponseFileOwner {
 public:
  ResponseFileOwner() = default;
  ~ResponseFileOwner();
  ResponseFileOwner(ResponseFileOwner&& other) noexcept;
  // Takes the other's file; a file this one still holds is closed first.
  ResponseFileOwner& operator=(ResponseFileOwner&& other) noexcept;
  ResponseFileOwner(const ResponseFileOwner&) = delete;
  ResponseFileOwner& operator=(const ResponseFileOwner&) = delete;

  // Creates the file at path, or empties it when it exists, open for
  // writing. Raises the error of a file that cannot be opened (file or path
  // not found, bad file name or number, path/file access error).
  static ResponseFileOwner Create(const std::string& path);

  bool IsOpen() const { return file_ != nullptr; }

  // Appends the bytes. Raises bad file name or number when no file is open,
  // Device I/O error when the system refuses the write.
  void Write(std::string_view bytes);
  // Moves the write position to the first byte. Raises as Write.
  void Rewind();
  // Cuts the file after the write position, so that what a longer earlier
  // content left behind is gone. Raises as Write.
  void CutHere();
  // Hands what is buffered to the system. Raises as Write.
  void Flush();
  // Flushes and closes the file. A failed flush raises Device I/O error with
  // the file still open; a failed close raises it with the file closed.
  // Raises bad file name or number when no file is open.
  void Close();

 private:
  explicit ResponseFileOwner(std::FILE* file) : file_(file) {}
  std::FILE* Open() const;  // the file; raises bad file name or number when none

  std::FILE* file_ = nullptr;
};

}  // namespace quillow

#endif  // QUILLOW_GATEWAY_RESPONSE_FILE_H_
