// The CGI profile the server writes for a program: an .ini file of sections
// ("CGI", "System", "Accept", "Extra Headers" and the four form sections),
// each line "key=value" ended by CR LF, bytes as the browser sent them (the
// site's pages are windows-1252, so the form bytes are windows-1252 already).
//
// A form value goes to "Form Literal" when the profile can hold it as it is;
// to "Form External" (a file of the request folder, its path, a blank and its
// length) when it holds a control character or a double quote, has blanks at
// either end (the profile reader drops those), or is longer than 254 bytes;
// and to "Form Huge" (offset and length of the value where it lies in the
// content file) when it is longer than 65,535 bytes. An upload goes to "Form
// File". A name the browser repeats becomes name, name_1, name_2 ... in the
// order it was sent.
#ifndef QUILLOW_SERVER_CGI_PROFILE_H_
#define QUILLOW_SERVER_CGI_PROFILE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillow::server {

inline constexpr size_t kMaxLiteralLength = 254;
inline constexpr size_t kMaxExternalLength = 65535;

// One form field as the browser sent it.
struct FormField {
  std::string name;
  // The decoded value; empty for an upload and for a value longer than
  // kMaxExternalLength, which is left where it lies in the request body.
  std::string value;
  // Where the value lies in the request body as sent (still encoded in a
  // urlencoded body); the content of an upload.
  size_t raw_offset = 0;
  size_t raw_length = 0;
  // The length of the decoded value, or of an upload's content.
  uint64_t length = 0;
  bool is_upload = false;
  // Uploads: the file the server saved it into and what the browser said of
  // it.
  std::string saved_path;
  std::string media_type;
  std::string encoding;
  std::string client_file_name;
};

enum class FormSection { kLiteral, kExternal, kHuge, kFile };

// The section a (non-upload) value goes to.
FormSection SectionForValue(std::string_view value);

// Whether the profile can hold a field name as a key: not empty, no "=", "["
// or "]", no control character, no blank at either end, not starting with ";"
// (a comment line). A request with any other name is refused.
bool IsAcceptableFieldName(std::string_view name);

// The profile keys of fields named names, in order: the first of a name keeps
// it, the next ones get "_1", "_2" ...
std::vector<std::string> ProfileKeys(const std::vector<std::string>& names);

// Whether a program can tell the keys apart. The profile reader matches keys
// without case, so two keys that differ only in case, or a numbered repeat
// that meets a name the browser sent itself ("a", "a", "a_1"), would give the
// program the first one's value for both. A request with such keys is refused.
bool KeysAreDistinct(const std::vector<std::string>& keys);

// A "Form File" value: [saved path] length media-type encoding [client name].
// Media type and encoding lose blanks and control characters (they are split
// on blanks); control characters in the client's name become "_".
std::string UploadLine(const FormField& upload);

struct ProfileSection {
  std::string name;
  std::vector<std::pair<std::string, std::string>> entries;
};

// The profile text. Control characters in values become blanks, so that a
// value never breaks its line (form values are placed so that they hold none).
std::string FormatProfile(const std::vector<ProfileSection>& sections);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_CGI_PROFILE_H_
