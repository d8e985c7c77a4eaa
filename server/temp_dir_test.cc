// The private folders without the server: what a path is found to name, the
// folder made again or anew for what lies at its path, request folders made
// at once by many, files made only through the folders' descriptors, and
// removal whatever a program left and whatever the descriptors left.
#include "server/temp_dir.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace quillow::server {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Tests the private folders on their own: each test builds a PrivateFolder or HeldFolder under the
// fixture's fresh root_, changes what lies at its paths behind its back, and checks what it
// reports, where it makes request folders and what it removes. IsRoot decides whether another
// user's folder can be planted; without root such cases are skipped or expect different log text.
// FewDescriptors lowers the open-file limit so a descriptor shortage can be forced in the middle
// of a test and then lifted. Stderr is captured around calls that log, so tests can match and
// count the lines written.
bool IsRoot() { return ::geteuid() == 0; }

// Says, once per test, what a test run without root cannot do.
void NoteNotRoot(const char* what) {
  if (!IsRoot()) std::printf("[   NOTE   ] not root: %s\n", what);
}

// A folder of another user where the test can make one (as root), else one
// of the test's own; open to everybody either way.
void MakeOthersOpenFolder(const fs::path& path) {
  // Makes any missing parents too; perms::all gives mode 0777, so a run without root still gets a
  // folder others may write to, only owned by the test itself.
  fs::create_directories(path);
  fs::permissions(path, fs::perms::all);
  if (IsRoot()) {
    // A failing ASSERT in this void helper returns from the helper alone; the caller goes on.
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  }
}

// Lists every path below folder; the error_code overloads end the walk quietly on a missing or
// unreadable folder instead of throwing, which lets tests inspect an other folder that was never
// made.
std::vector<std::string> Everything(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(folder, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    found.push_back(entry->path().string());
  }
  return found;
}

// Only the direct entries; unlike Everything it throws when folder is missing, so it is used only
// on folders that must still exist.
std::vector<fs::path> Entries(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) found.push_back(entry.path());
  return found;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  quillow::testing::WriteWholeFile(path.string(), bytes);
}

std::string ReadFile(const fs::path& path) {
  return quillow::testing::ReadWholeFile(path.string());
}

// Lowers the soft descriptor limit of the test process to what is open now
// (and `spare` more) while it lives.
class FewDescriptors {
 public:
  // Takes the highest descriptor number listed under /proc/self/fd, so the limit follows whatever
  // the test runner already has open rather than a fixed count.
  explicit FewDescriptors(int spare) {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    int highest = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
      highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    // The directory iterator's own descriptor is closed again by now; one
    // slot below it may be free, and is counted as spare.
    rlimit lowered = saved_;
    // With descriptors up to 9 open and spare 4, the soft limit becomes 14, leaving numbers 10 to
    // 13 free to open.
    lowered.rlim_cur = static_cast<rlim_t>(highest + 1 + spare);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
  }
  // Puts back the limit read at construction, so later tests run with the full limit again.
  ~FewDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }
  FewDescriptors(const FewDescriptors&) = delete;
  FewDescriptors& operator=(const FewDescriptors&) = delete;

  // Takes every descriptor left (kept until it goes).
  void TakeTheRest() {
    // Opens /dev/null until an open fails at the lowered limit; each descriptor is kept in taken_
    // so its slot stays used, lower gaps included.
    for (;;) {
      UniqueFd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
      if (!fd.valid()) return;
      taken_.push_back(std::move(fd));
    }
  }
  // Empties taken_, which the tests count on to make the taken slots usable again while the
  // lowered limit stays.
  void GiveBack() { taken_.clear(); }

 private:
  rlimit saved_{};
  std::vector<UniqueFd> taken_;
};

// root_ is declared after folder_ and so initialised after it; swapping the two would read the
// path of a folder not yet made.
class TempDirTest : public ::testing::Test {
 protected:
  quillow::testing::TempFolder folder_{"quillow-temp-dir-test"};
  fs::path root_ = folder_.path();
};

// Each case makes a fresh HeldFolder at root_/held, changes what the path names, then expects
// Examine to give the matching PathState and, for kTaken, the phrase in what.
TEST_F(TempDirTest, APathIsFoundToNameTheHeldFolderOrSaidWhatElse) {
  NoteNotRoot("no folder of another user can be made; its case is left out");
  struct Case {
    const char* label;
    std::function<void(const fs::path& path)> put;  // what is put at the path
    PathState state;
    std::string what;
    // Cases that need a folder owned by someone else; a run without root skips them in the loop
    // below.
    bool needs_root = false;
  };
  const Case cases[] = {
      {"the folder held", [](const fs::path&) {}, PathState::kHeld, ""},
      {"nothing", [](const fs::path& path) { fs::remove(path); }, PathState::kGone, ""},
      {"a link to the folder held",
       [this](const fs::path& path) {
         // The held folder still exists under another name, so only what the path names differs: a
         // link that resolves to the held folder still counts as taken.
         fs::rename(path, root_ / "moved");
         fs::create_directory_symlink(root_ / "moved", path);
       },
       PathState::kTaken, "a symbolic link"},
      {"a file",
       [](const fs::path& path) {
         fs::remove(path);
         WriteFile(path, "x");
       },
       PathState::kTaken, "something that is no folder"},
      {"the folder held, opened to others",
       [](const fs::path& path) { fs::permissions(path, fs::perms::all); }, PathState::kTaken,
       "a folder open to others"},
      {"another folder of the same user",
       [](const fs::path& path) {
         // fs::remove deletes only an empty folder, and the held folder was just made empty; the
         // new folder has the same owner and mode, so Examine must tell it apart by identity.
         fs::remove(path);
         fs::create_directory(path);
         fs::permissions(path, fs::perms::owner_all);
       },
       PathState::kTaken, "another folder"},
      {"a folder of another user",
       [](const fs::path& path) {
         fs::remove(path);
         MakeOthersOpenFolder(path);
         // Rights are narrowed back to 0700 after the open helper, so the owner is what sets this
         // case apart from the previous one.
         fs::permissions(path, fs::perms::owner_all);
       },
       PathState::kTaken, "a folder of another user", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.needs_root && !IsRoot()) continue;
    // Clears the renamed folder the link case leaves, so a later rename to moved finds the name
    // free.
    fs::remove_all(root_ / "moved");
    const fs::path path = root_ / "held";
    fs::remove_all(path);
    Result<std::shared_ptr<HeldFolder>> held = HeldFolder::MakeAt(path.string());
    ASSERT_TRUE(held) << held.failure().detail;
    // Changes come only after MakeAt succeeded, so the HeldFolder has the original folder before
    // anything replaces it.
    c.put(path);
    PathFinding found = (*held)->Examine();
    EXPECT_EQ(found.state, c.state);
    EXPECT_EQ(found.what, c.what);
    // Drops the test's reference before the path is cleared for the next case.
    held->reset();
    fs::remove_all(path);
  }
}

// Removes the private folder, plants something at its old path, then asks for two request folders:
// the first must log one line and make the folder again at the same path only when that path is
// free, else under a new name beside it; the second must reuse that result without logging.
TEST_F(TempDirTest, AFolderIsMadeAgainUnderItsPathWhenFreeAndAnewWhenTaken) {
  NoteNotRoot("the planted folders are the test's own, open to others, not another user's");
  struct Case {
    const char* label;
    // What is put at the path once the folder is gone; other is a folder
    // outside the temporary folder.
    std::function<void(const fs::path& path, const fs::path& other)> put;
    bool same_path;
    std::string logged;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&, const fs::path&) {}, true, "was gone; made again"},
      {"a link to another user's open folder",
       [](const fs::path& path, const fs::path& other) {
         MakeOthersOpenFolder(other);
         fs::create_directory_symlink(other, path);
       },
       false, "is taken by a symbolic link; using "},
      {"another user's open folder",
       [](const fs::path& path, const fs::path&) { MakeOthersOpenFolder(path); }, false,
       IsRoot() ? "is taken by a folder of another user; using "
                : "is taken by a folder open to others; using "},
      {"a link to nowhere",
       [](const fs::path& path, const fs::path& other) { fs::create_symlink(other / "x", path); },
       false, "is taken by a symbolic link; using "},
      {"a file", [](const fs::path& path, const fs::path&) { WriteFile(path, "x"); }, false,
       "is taken by something that is no folder; using "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case starts from an empty tmpdir; other lies outside it, so writes through a link out
    // of tmpdir can be checked.
    const fs::path tmpdir = root_ / "tmp";
    const fs::path other = root_ / "other";
    fs::remove_all(tmpdir);
    fs::remove_all(other);
    fs::create_directories(tmpdir);
    Result<std::unique_ptr<PrivateFolder>> created =
        PrivateFolder::Create(tmpdir.string(), "quillow-server-");
    ASSERT_TRUE(created) << created.failure().detail;
    PrivateFolder& folder = **created;
    const fs::path first = folder.paths()->back();
    EXPECT_EQ(fs::status(first).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::remove_all(first);
    c.put(first, other);
    ::testing::internal::CaptureStderr();
    fs::path now;
    {
      Result<TempDir> request = folder.NewRequestFolder();
      Result<TempDir> second = folder.NewRequestFolder();
      // Capture ends before any ASSERT, so a failed assertion cannot leave stderr captured for
      // later cases.
      const std::string logged = ::testing::internal::GetCapturedStderr();
      ASSERT_TRUE(request) << request.failure().detail;
      ASSERT_TRUE(second) << second.failure().detail;
      now = fs::path(request->path()).parent_path();
      EXPECT_EQ(fs::path(second->path()).parent_path(), now);
      EXPECT_EQ(now == first, c.same_path) << now;
      EXPECT_EQ(now.parent_path(), tmpdir);
      // symlink_status, so a link to a folder does not pass as the folder itself.
      EXPECT_TRUE(fs::is_directory(fs::symlink_status(now)));
      EXPECT_EQ(fs::symlink_status(now).permissions() & fs::perms::all, fs::perms::owner_all);
      EXPECT_THAT(logged, HasSubstr("the private folder " + first.string() + " " + c.logged));
      EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << "[" << logged << "]";
      // Nothing may be written through a planted link into other.
      EXPECT_THAT(Everything(other), IsEmpty());
      EXPECT_TRUE(request->CheckPath());
    }
    // Every name it has had stays refused.
    std::vector<std::string> expected = {first.string()};
    // paths() grows only when a new name was chosen, in order of use: first, then now.
    if (!c.same_path) expected.push_back(now.string());
    EXPECT_EQ(*folder.paths(), expected);
    // The server's own folder goes with it; what lies at the old path stays.
    created->reset();
    EXPECT_FALSE(fs::exists(fs::symlink_status(now)));
    if (!c.same_path) {
      // The planted link, file or folder at the first path is left alone.
      EXPECT_TRUE(fs::exists(fs::symlink_status(first)));
    }
    EXPECT_THAT(Everything(other), IsEmpty());
  }
}

// Sixteen threads per round race to find the same removed folder; all must succeed and all must
// land in the one folder made again at the original path, never under a new name.
TEST_F(TempDirTest, ManyRequestsFindingTheFolderGoneAtOnceAllGetOneFolderMadeAgain) {
  Result<std::unique_ptr<PrivateFolder>> created =
      PrivateFolder::Create(root_.string(), "quillow-server-");
  ASSERT_TRUE(created) << created.failure().detail;
  PrivateFolder& folder = **created;
  const std::string path = folder.paths()->back();
  ::testing::internal::CaptureStderr();
  for (int round = 0; round < 100; ++round) {
    fs::remove_all(path);
    std::vector<std::string> failures(16);
    std::vector<std::string> parents(16);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < failures.size(); ++i) {
      // Each thread writes only its own slot of failures and parents, so no lock is needed; the
      // vectors are read only after every join.
      threads.emplace_back([&, i] {
        Result<TempDir> request = folder.NewRequestFolder();
        if (!request) {
          failures[i] = request.failure().detail;
          return;
        }
        parents[i] = fs::path(request->path()).parent_path().string();
        Result<void> written = request->WriteNewFile("request.ini", "[CGI]");
        if (!written) failures[i] = written.failure().detail;
      });
    }
    for (std::thread& thread : threads) thread.join();
    ASSERT_THAT(failures, ::testing::Each("")) << "round " << round;
    ASSERT_THAT(parents, ::testing::Each(path)) << "round " << round;
  }
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(folder.paths()->size(), 1u);
  // The test expects each request folder to be gone once its TempDir left its thread's scope.
  EXPECT_THAT(Entries(path), IsEmpty());
}

// Case order matters: the second write and the reads rely on new.val made by the first, and
// request.content is expected to be made only once.
TEST_F(TempDirTest, FilesAreMadeAndReadThroughTheFolderNeverThroughALink) {
  Result<std::unique_ptr<PrivateFolder>> created =
      PrivateFolder::Create(root_.string(), "quillow-server-");
  ASSERT_TRUE(created);
  Result<TempDir> request = (*created)->NewRequestFolder();
  ASSERT_TRUE(request);
  const fs::path folder = request->path();
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  WriteFile(root_ / "outside.txt", "outside");
  fs::create_symlink(root_ / "outside.txt", folder / "planted");
  struct Case {
    const char* label;
    std::function<bool()> act;
    bool works;
  };
  const Case cases[] = {
      {"a new file", [&] { return request->WriteNewFile("new.val", "value").ok(); }, true},
      {"a file that is there", [&] { return request->WriteNewFile("new.val", "again").ok(); },
       false},
      {"a new file through a link", [&] { return request->WriteNewFile("planted", "x").ok(); },
       false},
      {"the content file", [&] { return request->CreateFile("request.content").ok(); }, true},
      {"the content file again", [&] { return request->CreateFile("request.content").ok(); },
       false},
      {"reading a file", [&] { return request->OpenSmallFile("new.val", 100).ok(); }, true},
      {"reading through a link", [&] { return request->OpenSmallFile("planted", 100).ok(); },
       false},
      {"reading one too large",
       [&] {
         Result<OpenFile> opened = request->OpenSmallFile("new.val", 2);
         // Counts as working unless it fails with kOutputTooLarge, so a success or any other
         // failure breaks the expected false.
         return opened.ok() || opened.failure().status != RequestStatus::kOutputTooLarge;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.act(), c.works);
  }
  // The refused second write must not have replaced the first content, and the link's target must
  // be untouched.
  EXPECT_EQ(ReadFile(folder / "new.val"), "value");
  EXPECT_EQ(ReadFile(root_ / "outside.txt"), "outside");
}

// Each case changes a path after the request folder was made; CheckPath must pass only when both
// paths still name the very folders made.
TEST_F(TempDirTest, APathNoLongerNamingTheFoldersIsCaughtBeforeAProgramIsGivenIt) {
  struct Case {
    const char* label;
    std::function<void(const fs::path& parent, const fs::path& request)> change;
    bool still;
  };
  const Case cases[] = {
      {"nothing changed", [](const fs::path&, const fs::path&) {}, true},
      {"the private folder moved and a link put in its place",
       [this](const fs::path& parent, const fs::path&) {
         fs::rename(parent, root_ / "moved");
         fs::create_directory_symlink(root_ / "moved", parent);
       },
       false},
      {"the private folder replaced by another",
       [this](const fs::path& parent, const fs::path&) {
         fs::rename(parent, root_ / "moved");
         fs::create_directory(parent);
         fs::permissions(parent, fs::perms::owner_all);
       },
       false},
      {"the request folder replaced by a link",
       [this](const fs::path&, const fs::path& request) {
         fs::rename(request, root_ / "moved");
         fs::create_directory_symlink(root_ / "moved", request);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(root_ / "moved");
    fs::remove_all(root_ / "tmp");
    fs::create_directories(root_ / "tmp");
    Result<std::unique_ptr<PrivateFolder>> created =
        PrivateFolder::Create((root_ / "tmp").string(), "quillow-server-");
    ASSERT_TRUE(created);
    Result<TempDir> request = (*created)->NewRequestFolder();
    ASSERT_TRUE(request);
    c.change(fs::path(request->path()).parent_path(), request->path());
    EXPECT_EQ(request->CheckPath().ok(), c.still);
  }
}

// Each case leaves something in a request folder and lets its TempDir go; the private folder must
// then be empty with no leftovers recorded.
TEST_F(TempDirTest, ARequestFolderGoesWithWhateverAProgramLeftInIt) {
  Result<std::unique_ptr<PrivateFolder>> created =
      PrivateFolder::Create(root_.string(), "quillow-server-");
  ASSERT_TRUE(created);
  const fs::path parent = (*created)->paths()->back();
  WriteFile(root_ / "outside.txt", "outside");
  fs::create_directories(root_ / "outside-folder");
  WriteFile(root_ / "outside-folder" / "kept.txt", "kept");
  struct Case {
    const char* label;
    std::function<void(const fs::path& folder)> leave;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}},
      {"files",
       [](const fs::path& folder) {
         WriteFile(folder / "response.out", "page");
         WriteFile(folder / "other.tmp", "x");
       }},
      {"folders in folders",
       [](const fs::path& folder) {
         fs::create_directories(folder / "a" / "b" / "c");
         WriteFile(folder / "a" / "b" / "c" / "deep.txt", "x");
       }},
      {"rights taken away",
       [](const fs::path& folder) {
         fs::create_directories(folder / "locked" / "inner");
         WriteFile(folder / "locked" / "inner" / "file", "x");
         fs::permissions(folder / "locked" / "inner", fs::perms::none);
         fs::permissions(folder / "locked", fs::perms::none);
         // The request folder keeps no write right and the inner folders none at all, so removal
         // has to restore rights before it can unlink anything.
         fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
       }},
      {"links out of it",
       [this](const fs::path& folder) {
         fs::create_symlink(root_ / "outside.txt", folder / "file-link");
         // Removal must unlink these links without emptying their targets, checked after the loop.
         fs::create_directory_symlink(root_ / "outside-folder", folder / "folder-link");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    {
      Result<TempDir> request = (*created)->NewRequestFolder();
      ASSERT_TRUE(request);
      c.leave(request->path());
    }
    EXPECT_THAT(Entries(parent), IsEmpty());
    EXPECT_EQ((*created)->leftovers(), 0u);
  }
  EXPECT_EQ(ReadFile(root_ / "outside.txt"), "outside");
  EXPECT_EQ(ReadFile(root_ / "outside-folder" / "kept.txt"), "kept");
  created->reset();
  EXPECT_FALSE(fs::exists(parent));
}

// A request folder that cannot be removed for want of descriptors must count as a leftover, stay
// while the shortage lasts, go with a sweep once descriptors are back, and be reported once.
TEST_F(TempDirTest, AShortageOfDescriptorsIsSaidAsSuchAndLeavesNothingForGood) {
  Result<std::unique_ptr<PrivateFolder>> created =
      PrivateFolder::Create(root_.string(), "quillow-server-");
  ASSERT_TRUE(created);
  PrivateFolder& folder = **created;
  const fs::path parent = folder.paths()->back();
  // One request folder made and removed while descriptors are plenty: what
  // is done once for the first (the undefined-behaviour sanitizer checks a
  // type once, through a pipe) is not what the shortage below is about.
  ASSERT_TRUE(folder.NewRequestFolder());
  ::testing::internal::CaptureStderr();
  {
    // No descriptor for a request folder, for a file of one, nor for the
    // subfolder a program made in it when it is removed; a few to spare
    // between, for the folder and the files the test makes itself.
    FewDescriptors few(4);
    few.TakeTheRest();
    Result<TempDir> none = folder.NewRequestFolder();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.failure().status, RequestStatus::kOutOfDescriptors);
    few.GiveBack();
    // The failed attempt left nothing behind in the private folder.
    EXPECT_THAT(Entries(parent), IsEmpty());
    {
      Result<TempDir> request = folder.NewRequestFolder();
      ASSERT_TRUE(request) << request.failure().detail;
      fs::create_directories(fs::path(request->path()) / "sub");
      WriteFile(fs::path(request->path()) / "sub" / "file", "x");
      few.TakeTheRest();
      Result<UniqueFd> content = request->CreateFile("request.content");
      ASSERT_FALSE(content);
      EXPECT_EQ(content.failure().status, RequestStatus::kOutOfDescriptors);
    }
    // Removing the request folder at scope end needed a descriptor for sub and could not get one.
    EXPECT_EQ(folder.leftovers(), 1u);
    // Tried again while still short: kept.
    folder.SweepLeftovers();
    EXPECT_EQ(folder.leftovers(), 1u);
    few.GiveBack();
    EXPECT_EQ(Entries(parent).size(), 1u);
  }
  folder.SweepLeftovers();
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(folder.leftovers(), 0u);
  EXPECT_THAT(Entries(parent), IsEmpty());
  EXPECT_THAT(logged, HasSubstr("could not be removed"));
  EXPECT_THAT(logged, HasSubstr("is removed at last"));
  // Said once for the folder, however often it is tried.
  size_t said = 0;
  // Counts each occurrence; removal failed at scope end and again at the first sweep, yet only one
  // line may say so.
  for (size_t at = logged.find("could not be removed"); at != std::string::npos;
       at = logged.find("could not be removed", at + 1)) {
    ++said;
  }
  EXPECT_EQ(said, 1u);
}

}  // namespace
}  // namespace quillow::server
