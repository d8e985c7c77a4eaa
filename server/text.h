// Small text helpers of the server: header names and values.
#ifndef QUILLOW_SERVER_TEXT_H_
#define QUILLOW_SERVER_TEXT_H_

#include <cctype>
#include <string>
#include <string_view>

namespace quillow::server {

// ASCII lower case (header names, media types).
inline std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Whether name is an HTTP token, as a header field's name must be: letters,
// digits and "!#$%&'*+-.^_`|~", no blank, nothing else.
inline bool IsToken(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    const bool alphanumeric =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alphanumeric && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// Without blanks and tabs at either end.
inline std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_TEXT_H_
