// Notices go to the standard streams, one line each, and never wait.
#include "platform/notice.h"

#include <cstdio>
#include <string>

namespace quillow {
namespace {

void WriteLine(std::FILE* stream, std::string_view text) {
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stream);
  std::fflush(stream);
}

}  // namespace

void ShowNotice(std::string_view text) { WriteLine(stderr, text); }

void ShowNoticeQuietly(const char* text) noexcept {
  std::fputs(text, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void ShowMessage(std::string_view title, std::string_view text) {
  std::string line(title);
  line += ": ";
  line += text;
  WriteLine(stdout, line);
}

}  // namespace quillow
