// A reader of Windows profile (.ini) files.
//
// The gateway asks for dozens of keys of one profile per request; the file is
// parsed once and kept while its size and modification time stay the same.
#include "platform/profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/files.h"
#include "platform/names.h"

namespace quillow {
namespace {

// One key line: the key and the value with blanks around each trimmed, and one pair of enclosing
// double quotes dropped from the value.
struct Entry {
  std::string key;
  std::string value;
};

// A header line starts a new section even when its name was seen before; lookups stop at the first
// match, so a later same-named section is never read.
struct Section {
  std::string name;
  std::vector<Entry> entries;
};

// The single parsed profile kept between lookups, with the stat fields that decide whether it is
// still current. Loading another path replaces it. size starts at -1, which no file's size equals.
struct ParsedProfile {
  std::string path;
  off_t size = -1;
  ino_t inode = 0;
  struct timespec modified = {};
  std::vector<Section> sections;
};

// Trims spaces and tabs, unlike Trim in value.cc, which trims spaces only.
std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Splits on LF and drops a CR before it, so both line endings read alike. Blank lines, lines
// without '=' and key lines before the first header are skipped. A key line splits at its first
// '=', so "name= a = b" gives key "name" and value "a = b".
std::vector<Section> Parse(const std::string& content) {
  std::vector<Section> sections;
  Section* current = nullptr;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view line(content.data() + start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view text = TrimBlanks(line);
    if (text.empty()) continue;
    // A header without ']' takes the rest of the line as its name; text after ']' is ignored.
    if (text.front() == '[') {
      const auto close = text.find(']');
      const std::string_view name =
          TrimBlanks(text.substr(1, close == std::string_view::npos ? text.size() - 1 : close - 1));
      sections.push_back(Section{std::string(name), {}});
      // current is taken again after each push_back, since growing the vector can move its
      // sections.
      current = &sections.back();
      continue;
    }
    const auto equals = text.find('=');
    if (current == nullptr || equals == std::string_view::npos) continue;
    std::string_view value = TrimBlanks(text.substr(equals + 1));
    // "\"15\"" gives 15, while a lone quote is kept because it needs two characters.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    current->entries.push_back(
        Entry{std::string(TrimBlanks(text.substr(0, equals))), std::string(value)});
  }
  return sections;
}

ParsedProfile cache;
// The path of the live snapshot, empty when there is none.
std::string snapshot_path;

// The parsed profile at path, or nullptr when it cannot be read.
const ParsedProfile* Load(const std::string& path) {
  // While a snapshot of this path is live and the cache still holds it, the file is not even
  // stat'ed.
  if (!snapshot_path.empty() && path == snapshot_path && cache.path == path) return &cache;
  struct stat info;
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  // Same path, size, inode and nanosecond modification time reuse the parsed sections without
  // reading.
  if (cache.path == path && cache.size == info.st_size && cache.inode == info.st_ino &&
      cache.modified.tv_sec == info.st_mtim.tv_sec &&
      cache.modified.tv_nsec == info.st_mtim.tv_nsec) {
    return &cache;
  }
  // A file that cannot be read returns before the cache is touched, so the earlier parse stays.
  std::optional<std::string> content = ReadFileBytesIfReadable(path);
  if (!content) return nullptr;
  cache.path = path;
  cache.size = info.st_size;
  cache.inode = info.st_ino;
  cache.modified = info.st_mtim;
  cache.sections = Parse(*content);
  return &cache;
}

// Needs size >= 1, which the caller checks. A 5000-byte value into 4096 bytes copies 4095 and the
// NUL.
uint32_t CopyValue(std::string_view value, char* buffer, uint32_t size) {
  const uint32_t copied = std::min<std::size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), copied);
  buffer[copied] = '\0';
  return copied;
}

}  // namespace

ProfileSnapshot::ProfileSnapshot(const std::string& path) {
  // Clears any earlier snapshot first, so Load stats the file now and rereads it if it changed.
  snapshot_path.clear();
  if (Load(path) != nullptr) snapshot_path = path;
}

// Clears the one shared snapshot path, whichever snapshot set it.
ProfileSnapshot::~ProfileSnapshot() { snapshot_path.clear(); }

uint32_t GetPrivateProfileStringA(std::string_view section, std::optional<std::string_view> key,
                                  std::string_view default_value, char* buffer, uint32_t size,
                                  const std::string& path) {
  // A null buffer or zero size returns 0 without writing anything.
  if (buffer == nullptr || size == 0) return 0;
  const ParsedProfile* profile = Load(path);
  const Section* found = nullptr;
  // An unreadable file leaves found null, so it reads like a missing section.
  if (profile != nullptr) {
    for (const Section& candidate : profile->sections) {
      if (SameName(candidate.name, section)) {
        found = &candidate;
        break;
      }
    }
  }

  if (key.has_value()) {
    if (found != nullptr) {
      for (const Entry& entry : found->entries) {
        if (SameName(entry.key, *key)) return CopyValue(entry.value, buffer, size);
      }
    }
    return CopyValue(default_value, buffer, size);
  }

  // The key names, each ended by a NUL, and a final NUL after the last.
  std::string names;
  if (found != nullptr) {
    for (const Entry& entry : found->entries) {
      names += entry.key;
      names += '\0';
    }
  }
  // names already ends in a NUL after its last key, so one more makes the double NUL, and the
  // count leaves that one out. An empty list writes a single NUL and returns 0.
  if (names.size() + 1 <= size) {
    std::memcpy(buffer, names.data(), names.size());
    buffer[names.size()] = '\0';
    return static_cast<uint32_t>(names.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  // Example: "long\0k1\0k2\0" (11 bytes) into 8 copies the 6 bytes "long\0k", then two NULs, and
  // returns 6; the cut can split a key.
  std::memcpy(buffer, names.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

}  // namespace quillow
