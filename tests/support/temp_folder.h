// The one owner of a temporary folder for tests, benchmarks and their tools.
//
//   quillow::testing::TempFolder folder;        // $TMPDIR/quillow-test-XXXXXX
//   WriteWholeFile(folder.path() + "/a.ini", "...");
//   // the folder and everything in it go with `folder`
#ifndef QUILLOW_TESTS_SUPPORT_TEMP_FOLDER_H_
#define QUILLOW_TESTS_SUPPORT_TEMP_FOLDER_H_

#include <string>
#include <string_view>

namespace quillow::testing {

// A fresh folder (mode 0700) made under the system's temporary folder, named
// "<prefix>-" and six random characters. The destructor removes it with
// everything in it, ignoring errors. Making it throws std::system_error.
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "quillow-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder's absolute POSIX path, without a trailing slash.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace quillow::testing

#endif  // QUILLOW_TESTS_SUPPORT_TEMP_FOLDER_H_
