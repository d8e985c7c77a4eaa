// Windows drive paths resolved under a folder per drive letter.
#include "platform/drives.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <memory>

#include "platform/names.h"

namespace quillow {
namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of folder that bears name, exactly or else without case; empty
// when there is none.
std::string FindEntry(const std::string& folder, std::string_view name) {
  std::string exact = folder + "/" + std::string(name);
  if (Exists(exact)) return std::string(name);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return "";
  std::string found;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view entry_name = entry->d_name;
    if (SameName(entry_name, name)) {
      // Several entries can differ only in case: take the first in name order,
      // so the answer does not depend on the folder's order.
      if (found.empty() || entry_name < found) found = entry_name;
    }
  }
  return found;
}

}  // namespace

std::string DriveFolder(char letter) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  const std::string variable = std::string("QUILLOW_DRIVE_") + upper;
  if (const char* folder = std::getenv(variable.c_str()); folder != nullptr && *folder != '\0') {
    return folder;
  }
  return std::string("/var/lib/quillow/") +
         static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

std::string ResolveDrivePath(std::string_view path) {
  const bool has_drive =
      path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
  if (!has_drive) return std::string(path);

  std::string folder = DriveFolder(path[0]);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // Calls the visitor with each component of the path after the drive, in
  // order, leaving out empty ones and ".".
  auto for_each_component = [&path](auto&& visit) {
    std::string_view rest = path.substr(2);
    while (!rest.empty()) {
      const std::size_t separator = rest.find_first_of("\\/");
      const std::string_view component = rest.substr(0, separator);
      rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator + 1);
      if (!component.empty() && component != ".") visit(component);
    }
  };

  // Most paths name entries that exist as written (the database is opened
  // for every query): one look at the whole path answers for all of them.
  std::string resolved = folder;
  for_each_component([&](std::string_view component) {
    resolved += '/';
    resolved += component;
  });
  if (resolved != folder && Exists(resolved)) return resolved;

  resolved = folder;
  bool matching = true;  // components past a missing one are kept as written
  for_each_component([&](std::string_view component) {
    std::string name(component);
    if (matching) {
      std::string entry = FindEntry(resolved, component);
      if (entry.empty()) {
        matching = false;
      } else {
        name = entry;
      }
    }
    resolved += "/" + name;
  });
  return resolved;
}

}  // namespace quillow
