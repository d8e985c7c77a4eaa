// Real paths and folder containment.
#include "server/file_paths.h"

#include <sys/stat.h>

#include <cstdlib>

namespace quillow::server {

std::optional<std::string> RealPath(const std::string& path) {
  // With a null buffer realpath allocates its result with malloc, so the copy is freed here.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result(real);
  std::free(real);
  return result;
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsUnder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  // The next character must end the folder's name, so "/srv/data2" is not under "/srv/data". "/"
  // is handled above because "/etc" has 'e' after its one-byte prefix.
  return path.compare(0, folder.size(), folder) == 0 &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace quillow::server
