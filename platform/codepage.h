// The server's single-byte code page (windows-1252) and UTF-8, which the
// programs use inside. The profile, form value files and the site
// configuration are read as windows-1252; the response file is written in it.
#ifndef QUILLOW_PLATFORM_CODEPAGE_H_
#define QUILLOW_PLATFORM_CODEPAGE_H_

#include <string>
#include <string_view>

namespace quillow {

// Every byte maps to one character; the five bytes windows-1252 leaves
// undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to U+0081 and so on.
std::string Windows1252ToUtf8(std::string_view bytes);
// A character windows-1252 cannot hold becomes "?"; bytes that are not valid
// UTF-8 become "?" each.
std::string Utf8ToWindows1252(std::string_view text);
// The bytes of the first character of a UTF-8 text that windows-1252 cannot
// hold (or the first byte that is no valid UTF-8); empty when there is none.
std::string_view FirstCharacterOutsideWindows1252(std::string_view text);

}  // namespace quillow

#endif  // QUILLOW_PLATFORM_CODEPAGE_H_
