// Safe resolution of static file paths and their content types.
#include "server/static_files.h"

#include <sys/stat.h>

#include <optional>

#include "server/file_paths.h"
#include "server/text.h"

namespace quillow::server {
namespace {

// The real path a folder of the server's own would have: its parent's real
// path and its own name, a link at that name not followed.
std::optional<std::string> OwnFolderPath(const std::string& folder) {
  size_t slash = folder.find_last_of('/');
  if (slash == std::string::npos || slash + 1 == folder.size()) return RealPath(folder);
  std::optional<std::string> parent = RealPath(slash == 0 ? "/" : folder.substr(0, slash));
  if (!parent) return std::nullopt;
  return (*parent == "/" ? "" : *parent) + folder.substr(slash);
}

// The real path when it is inside the document folder and in no refused one.
Result<std::string> Confined(const std::string& docroot, const std::vector<std::string>& refused,
                             const std::vector<std::string>& own, const std::string& path) {
  std::optional<std::string> real = RealPath(path);
  if (!real) return Refused(RequestStatus::kNotFound, "no such file");
  if (!IsUnder(*real, docroot)) {
    return Refused(RequestStatus::kForbidden, "the path leads out of the document folder");
  }
  // Compared as they are now: a refused folder may have been made, moved or
  // linked since the server started. A refused path answers as a missing one.
  for (const std::string& folder : refused) {
    std::optional<std::string> real_folder = RealPath(folder);
    if (real_folder && IsUnder(*real, *real_folder)) {
      return Refused(RequestStatus::kNotFound, "no such file");
    }
  }
  for (const std::string& folder : own) {
    std::optional<std::string> own_path = OwnFolderPath(folder);
    if (own_path && IsUnder(*real, *own_path)) {
      return Refused(RequestStatus::kNotFound, "no such file");
    }
  }
  return *real;
}

}  // namespace

Result<std::string> ResolveStaticFile(const std::string& docroot,
                                      const std::vector<std::string>& refused_folders,
                                      std::string_view url_path,
                                      const std::vector<std::string>& own_folders) {
  if (url_path.empty() || url_path.front() != '/') {
    return Refused(RequestStatus::kNotFound, "no such file");
  }
  std::string path = docroot;
  size_t start = 1;
  while (start <= url_path.size()) {
    size_t end = url_path.find('/', start);
    if (end == std::string_view::npos) end = url_path.size();
    std::string_view component = url_path.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") {
      return Refused(RequestStatus::kForbidden, "the path leads out of the document folder");
    }
    // A name that begins with a dot is no page of the site: a checkout's
    // ".git", an editor's or a tool's own files. It answers as a missing one.
    if (component.front() == '.') return Refused(RequestStatus::kNotFound, "no such file");
    path += '/';
    path += component;
  }
  Result<std::string> found = Confined(docroot, refused_folders, own_folders, path);
  if (!found) return found;
  struct stat info {};
  if (::stat(found->c_str(), &info) != 0) return Refused(RequestStatus::kNotFound, "no such file");
  if (S_ISDIR(info.st_mode)) {
    // A folder is never listed: its index page or nothing.
    Result<std::string> index =
        Confined(docroot, refused_folders, own_folders, *found + "/index.html");
    if (!index) return index;
    if (::stat(index->c_str(), &info) != 0) {
      return Refused(RequestStatus::kNotFound, "no such file");
    }
    found = std::move(index);
  }
  if (!S_ISREG(info.st_mode)) return Refused(RequestStatus::kNotFound, "no such file");
  return found;
}

std::string ContentTypeFor(std::string_view path, std::string_view html_charset) {
  size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  std::string extension;
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    extension = Lower(path.substr(dot + 1));
  }
  if (extension == "htm" || extension == "html") {
    // Without a configured charset the page's own meta element decides.
    if (html_charset.empty()) return "text/html";
    return "text/html; charset=" + std::string(html_charset);
  }
  struct TypeEntry {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr TypeEntry kTypes[] = {
      {"css", "text/css"},      {"js", "text/javascript"}, {"png", "image/png"},
      {"svg", "image/svg+xml"}, {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},     {"ico", "image/x-icon"},   {"txt", "text/plain"},
  };
  for (const TypeEntry& entry : kTypes) {
    if (entry.extension == extension) return std::string(entry.type);
  }
  return "application/octet-stream";
}

}  // namespace quillow::server
