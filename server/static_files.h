// The site's static files: a request path (already percent-decoded) resolved
// safely under the document folder. No ".." component, no name that begins
// with a dot, no way out through a symbolic link (the real path must stay
// under the real document folder), no refused folder (drives, programs,
// request folders), no directory listing (a folder serves its index.html, if
// it has one).
#ifndef QUILLOW_SERVER_STATIC_FILES_H_
#define QUILLOW_SERVER_STATIC_FILES_H_

#include <string>
#include <string_view>
#include <vector>

#include "server/result.h"

namespace quillow::server {

// docroot is a real (absolute, no links) path; refused_folders are absolute
// paths of folders never served, resolved to real paths at each lookup.
// own_folders are the server's own folders (its private folder under every
// name it has had), refused the same way but for a link at their own name,
// which is never followed: whatever another has put where one of them was
// (a link to the site, say) refuses nothing. A refused path, and one with a
// name that begins with a dot (".git/config"), answers kNotFound, as a
// missing one does.
// The real path of the file to send, or a failure of status kForbidden (a
// path out of the document folder) or kNotFound (no such file, or a refused
// one), saying why.
Result<std::string> ResolveStaticFile(const std::string& docroot,
                                      const std::vector<std::string>& refused_folders,
                                      std::string_view url_path,
                                      const std::vector<std::string>& own_folders = {});

// The Content-Type of a file by its extension (either case); .htm and .html
// pages get html_charset (none when it is empty).
std::string ContentTypeFor(std::string_view path, std::string_view html_charset);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_STATIC_FILES_H_
