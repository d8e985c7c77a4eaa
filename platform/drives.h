// Windows drive paths on a machine without drives. A path that begins with a
// drive letter ("C:\configWeb\siteLedger.dat") resolves under the folder named
// by QUILLOW_DRIVE_<LETTER> (default /var/lib/quillow/<letter>), backslashes
// as separators, each component matched exactly first and then without case.
#ifndef QUILLOW_PLATFORM_DRIVES_H_
#define QUILLOW_PLATFORM_DRIVES_H_

#include <string>
#include <string_view>

namespace quillow {

// The POSIX path for a Windows or POSIX path. A POSIX path (and any path
// without a drive letter) is returned as it is. Components that exist in no
// case are kept as written, so opening the result fails as the file would.
std::string ResolveDrivePath(std::string_view path);

// The folder that stands for a drive letter (either case).
std::string DriveFolder(char letter);

}  // namespace quillow

#endif  // QUILLOW_PLATFORM_DRIVES_H_
