// The profile reader on any file: every section the file seems to name and
// every key it lists, into buffers of several sizes.
//
// Promises checked: a value never exceeds its buffer and ends in a NUL; a key
// list ends in a NUL after its last name (two NULs when cut); a smaller buffer
// holds the start of what a larger one holds; every listed key is found.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/profile.h"

namespace {

using quillow::GetPrivateProfileStringA;

// A default no value can equal: values are read line by line.
constexpr std::string_view kAbsent = "\n(absent)\n";

// Section names as a reader of the file would guess them: the text between
// "[" and "]" at the start of a line, and a few names the system asks for.
std::vector<std::string> SectionsToAsk(std::string_view data) {
  std::vector<std::string> sections = {"CGI", "System", "Form Literal", "", "cgi"};
  std::size_t start = 0;
  while (start < data.size() && sections.size() < 24) {
    std::size_t end = data.find('\n', start);
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(start, end - start);
    const std::size_t open = line.find('[');
    if (open != std::string_view::npos) {
      std::string_view name = line.substr(open + 1);
      name = name.substr(0, name.find(']'));
      while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
      while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
        name.remove_suffix(1);
      sections.emplace_back(name);
    }
    start = end + 1;
  }
  return sections;
}

std::string Value(std::string_view section, std::string_view key, uint32_t size,
                  const std::string& path) {
  std::vector<char> buffer(size + 1, '\x7f');  // one guard byte past the buffer
  const uint32_t copied =
      GetPrivateProfileStringA(section, key, kAbsent, buffer.data(), size, path);
  FUZZ_EXPECT(buffer[size] == '\x7f', "the reader wrote past its buffer");
  if (size == 0) {
    FUZZ_EXPECT(copied == 0);
    return {};
  }
  FUZZ_EXPECT(copied <= size - 1);
  FUZZ_EXPECT(buffer[copied] == '\0');
  return std::string(buffer.data(), copied);
}

// The key names of a section as the reader lists them.
std::vector<std::string> KeyNames(std::string_view section, uint32_t size, const std::string& path,
                                  bool* cut) {
  std::vector<char> buffer(size + 1, '\x7f');
  const uint32_t copied =
      GetPrivateProfileStringA(section, std::nullopt, "", buffer.data(), size, path);
  FUZZ_EXPECT(buffer[size] == '\x7f', "the reader wrote past its buffer");
  *cut = false;
  if (size < 2) {
    FUZZ_EXPECT(copied == 0);
    return {};
  }
  FUZZ_EXPECT(copied <= size - 2 || (copied == size - 1 && buffer[copied] == '\0'));
  FUZZ_EXPECT(buffer[copied] == '\0');
  *cut = copied == size - 2 && buffer[size - 1] == '\0' && copied > 0 && buffer[copied - 1] != '\0';
  std::vector<std::string> names;
  std::size_t position = 0;
  while (position < copied) {
    const char* name = buffer.data() + position;
    const std::size_t length = ::strnlen(name, copied - position);
    FUZZ_EXPECT(position + length < size, "a listed name runs past the list");
    names.emplace_back(name, length);
    position += length + 1;
  }
  return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static unsigned long run = 0;
  const std::string_view data(reinterpret_cast<const char*>(bytes), size);
  // A new file each time: the reader keeps the last file it parsed.
  const std::string path =
      quillow::fuzz::ScratchFolder() + "/profile-" + std::to_string(++run) + ".ini";
  quillow::fuzz::WriteWholeFile(path, data);

  // Names that hold a NUL are listed as two; their keys cannot be asked for.
  const bool names_are_whole = data.find('\0') == std::string_view::npos;
  for (const std::string& section : SectionsToAsk(data)) {
    bool cut = false;
    const std::vector<std::string> keys = KeyNames(section, 4096, path, &cut);
    bool small_cut = false;
    const std::vector<std::string> few = KeyNames(section, 7, path, &small_cut);
    FUZZ_EXPECT(few.size() <= keys.size());
    for (std::size_t i = 0; i + 1 < few.size(); ++i) FUZZ_EXPECT(few[i] == keys[i]);
    if (!few.empty()) FUZZ_EXPECT(keys[few.size() - 1].starts_with(few.back()));

    for (std::size_t i = 0; i < keys.size() && i < 64; ++i) {
      if (cut && i + 1 == keys.size()) break;  // the last name may be cut short
      const std::string value = Value(section, keys[i], 4096, path);
      if (names_are_whole) FUZZ_EXPECT(value != kAbsent, "a listed key is not found");
      const std::string start = Value(section, keys[i], 5, path);
      FUZZ_EXPECT(std::string_view(value).starts_with(start));
      Value(section, keys[i], 1, path);
      Value(section, keys[i], 0, path);
    }
    FUZZ_EXPECT(Value(section, "\x01no such key", 4096, path) == kAbsent);
  }
  std::remove(path.c_str());
  return 0;
}
