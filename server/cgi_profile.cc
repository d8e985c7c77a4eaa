// Placing form values and writing the CGI profile text.
#include "server/cgi_profile.h"

#include <map>
#include <set>

#include "server/text.h"

namespace quillow::server {
namespace {

// Control characters are the bytes below 0x20 plus DEL (0x7f).
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string WithoutBlanksOrControls(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    if (c != ' ' && !IsControl(c)) out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

// Length is checked first: past kMaxExternalLength the value is huge, and past kMaxLiteralLength
// it is external. A space at either end, any byte below 0x20 or a double quote also sends it to
// the external section. DEL does not.
FormSection SectionForValue(std::string_view value) {
  if (value.size() > kMaxExternalLength) return FormSection::kHuge;
  if (value.size() > kMaxLiteralLength) return FormSection::kExternal;
  if (!value.empty() && (value.front() == ' ' || value.back() == ' ')) {
    return FormSection::kExternal;
  }
  for (unsigned char c : value) {
    if (c < 0x20 || c == '"') return FormSection::kExternal;
  }
  return FormSection::kLiteral;
}

bool IsAcceptableFieldName(std::string_view name) {
  // A name is refused when it is empty, has a space at either end, starts with ';', or holds '=',
  // a bracket or a control character.
  if (name.empty() || name.front() == ' ' || name.back() == ' ' || name.front() == ';') {
    return false;
  }
  for (unsigned char c : name) {
    if (c == '=' || c == '[' || c == ']' || IsControl(c)) return false;
  }
  return true;
}

std::vector<std::string> ProfileKeys(const std::vector<std::string>& names) {
  std::map<std::string, int> seen;
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) {
    // Repeats get their occurrence count as a suffix, so names a, a, a become keys a, a_1, a_2.
    int count = seen[name]++;
    keys.push_back(count == 0 ? name : name + "_" + std::to_string(count));
  }
  return keys;
}

bool KeysAreDistinct(const std::vector<std::string>& keys) {
  std::set<std::string> seen;
  for (const std::string& key : keys) {
    // Keys are compared lowercased, so "Name" and "name" clash. So does a real field "a_1" against
    // the suffixed second "a".
    if (!seen.insert(Lower(key)).second) return false;
  }
  return true;
}

// An empty media type falls back to application/octet-stream and an empty encoding to binary.
// Control characters in the client name become '_', while the saved path is written as given.
std::string UploadLine(const FormField& upload) {
  std::string media_type = WithoutBlanksOrControls(upload.media_type);
  if (media_type.empty()) media_type = "application/octet-stream";
  std::string encoding = WithoutBlanksOrControls(upload.encoding);
  if (encoding.empty()) encoding = "binary";
  std::string client_name = upload.client_file_name;
  for (char& c : client_name) {
    if (IsControl(static_cast<unsigned char>(c))) c = '_';
  }
  return "[" + upload.saved_path + "] " + std::to_string(upload.length) + " " + media_type + " " +
         encoding + " [" + client_name + "]";
}

// Each section is written as a header line, then key=value lines, then an empty line. Value bytes
// below 0x20 become spaces, so each value stays on its own CRLF-ended line.
std::string FormatProfile(const std::vector<ProfileSection>& sections) {
  std::string text;
  for (const ProfileSection& section : sections) {
    text += "[" + section.name + "]\r\n";
    for (const auto& [key, value] : section.entries) {
      text += key;
      text += '=';
      for (unsigned char c : value) text += c < 0x20 ? ' ' : static_cast<char>(c);
      text += "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

}  // namespace quillow::server
