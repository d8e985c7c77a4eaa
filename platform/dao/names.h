// Names of tables and columns compare as the database engine compares them:
// ASCII letters without regard to case, every other byte as itself.
#ifndef QUILLOW_PLATFORM_DAO_NAMES_H_
#define QUILLOW_PLATFORM_DAO_NAMES_H_

#include <cstddef>
#include <string_view>

namespace quillow::dao {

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

}  // namespace quillow::dao

#endif  // QUILLOW_PLATFORM_DAO_NAMES_H_
