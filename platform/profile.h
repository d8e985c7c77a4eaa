// Reading a Windows profile (.ini) file: one key of a section, or the list of
// a section's key names. Sections and keys are matched without case; a
// missing file, section or key reads as the default.
#ifndef QUILLOW_PLATFORM_PROFILE_H_
#define QUILLOW_PLATFORM_PROFILE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillow {

// Copies the value of key in section of the profile at path into buffer (bytes
// as the file holds them) and returns the number of characters copied without
// the final NUL. A value that does not fit is cut to size - 1 characters.
// With no key, copies the section's key names in file order, each followed by
// a NUL, and one more NUL at the end; a list that does not fit is cut, still
// ending in two NULs, and size - 2 is returned. Values lose the blanks around
// them and one pair of enclosing double quotes.
uint32_t GetPrivateProfileStringA(std::string_view section, std::optional<std::string_view> key,
                                  std::string_view default_value, char* buffer, uint32_t size,
                                  const std::string& path);

// While a snapshot of a profile lives, the lookups of that path read the file
// as it was when the snapshot was taken, without looking at the file again:
// for a reader that asks dozens of values of one profile in a row (the
// gateway reading its request). One snapshot at a time; a file that could not
// be read when it was taken is looked at again at every lookup.
class ProfileSnapshot {
 public:
  explicit ProfileSnapshot(const std::string& path);
  ~ProfileSnapshot();
  ProfileSnapshot(const ProfileSnapshot&) = delete;
  ProfileSnapshot& operator=(const ProfileSnapshot&) = delete;
};

}  // namespace quillow

#endif  // QUILLOW_PLATFORM_PROFILE_H_
