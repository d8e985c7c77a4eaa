// The null Windows-CGI program: the least a program of the site can do for a
// request. It reads the "Output File" of its profile's [System] section with a
// minimal reader and writes a fixed page of 20 lines there, nothing else: no
// site configuration, no database, no form. The benchmarks measure the page
// programs against it.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include "bench/null_page.h"

namespace {

char profile[1 << 16];

bool SameWithoutCase(const char* text, std::size_t length, const char* word) {
  if (std::strlen(word) != length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    char w = word[i];
    if (w >= 'A' && w <= 'Z') w = static_cast<char>(w - 'A' + 'a');
    if (c != w) return false;
  }
  return true;
}

void Trim(const char*& begin, const char*& end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
}

// The value of "Output File" in [System], copied into path; false when absent.
bool OutputFile(std::size_t size, char* path, std::size_t path_size) {
  bool in_system = false;
  const char* line = profile;
  const char* const end = profile + size;
  while (line < end) {
    const char* line_end = static_cast<const char*>(std::memchr(line, '\n', end - line));
    if (line_end == nullptr) line_end = end;
    const char* begin = line;
    const char* stop = line_end;
    Trim(begin, stop);
    if (begin < stop && *begin == '[') {
      const char* close = static_cast<const char*>(std::memchr(begin, ']', stop - begin));
      in_system = close != nullptr && SameWithoutCase(begin + 1, close - begin - 1, "System");
    } else if (in_system) {
      const char* equals = static_cast<const char*>(std::memchr(begin, '=', stop - begin));
      if (equals != nullptr) {
        const char* key_end = equals;
        Trim(begin, key_end);
        if (SameWithoutCase(begin, key_end - begin, "Output File")) {
          const char* value = equals + 1;
          Trim(value, stop);
          const std::size_t length = stop - value;
          if (length + 1 > path_size) return false;
          std::memcpy(path, value, length);
          path[length] = '\0';
          return true;
        }
      }
    }
    line = line_end + 1;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int in = ::open(argv[1], O_RDONLY | O_CLOEXEC);
  if (in < 0) return 3;
  std::size_t size = 0;
  for (;;) {
    const ssize_t got = ::read(in, profile + size, sizeof profile - size);
    if (got <= 0) break;
    size += static_cast<std::size_t>(got);
  }
  ::close(in);

  char path[4096];
  if (!OutputFile(size, path, sizeof path)) return 4;
  const int out = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return 5;
  const bool written = quillow::bench::WriteNullPage(out);
  if (::close(out) != 0 || !written) return 6;
  return 0;
}
