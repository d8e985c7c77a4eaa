/*
 * Turns UTF-8 lines into windows-1252 page bytes, each line ended by CR LF, and turns written
 * bytes back into lines.
 */
#include "tests/support/page_lines.h"

#include "platform/codepage.h"

namespace quillow::testing {

Lines Join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

std::string PageBytes(const Lines& utf8_lines) {
  std::string bytes;
  for (const std::string& line : utf8_lines) {
    bytes += Utf8ToWindows1252(line);
    bytes += "\r\n";
  }
  return bytes;
}

Lines ResponseLines(std::string_view raw) {
  Lines lines;
  while (!raw.empty()) {
    const std::size_t end = raw.find("\r\n");
    if (end == std::string_view::npos) {
      lines.push_back(Windows1252ToUtf8(raw));
      break;
    }
    lines.push_back(Windows1252ToUtf8(raw.substr(0, end)));
    // This skips the CR LF, so bytes that end in CR LF add no empty last line: "a\r\n" gives
    // {"a"}.
    raw.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace quillow::testing
