// Paths as the system resolves them: real paths (no links, no "..") and
// whether one lies in a folder.
#ifndef QUILLOW_SERVER_FILE_PATHS_H_
#define QUILLOW_SERVER_FILE_PATHS_H_

#include <optional>
#include <string>

namespace quillow::server {

// The real path of an existing path; nullopt when it cannot be resolved.
std::optional<std::string> RealPath(const std::string& path);

// Whether path names a folder (through any symbolic link).
bool IsFolder(const std::string& path);

// Whether path is folder or lies under it (both real paths).
bool IsUnder(const std::string& path, const std::string& folder);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_FILE_PATHS_H_
