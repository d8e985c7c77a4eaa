// Names as this system compares them: the tables and columns of the database,
// the sections and keys of a profile, the entries of a drive folder. ASCII
// letters match without regard to case; every other byte matches only itself,
// whatever the locale.
#ifndef QUILLOW_PLATFORM_NAMES_H_
#define QUILLOW_PLATFORM_NAMES_H_

#include <cstddef>
#include <string_view>

namespace quillow {

inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace quillow

#endif  // QUILLOW_PLATFORM_NAMES_H_
