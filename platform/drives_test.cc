/*
 * Checks ResolveDrivePath against a temporary tree that QUILLOW_DRIVE_C names as drive C's folder.
 * It covers exact and case-blind matches, skipped "." and empty components, missing components
 * kept as written, and paths without a drive. It also checks DriveFolder's default and overridden
 * folders.
 */
#include "platform/drives.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/environment_setting.h"
#include "tests/support/temp_folder.h"

namespace quillow {
namespace {

namespace fs = std::filesystem;

class DrivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "configWeb");
    fs::create_directories(root_ / "VoraProj" / "AccessBase");
    // Only existence counts, so the content is arbitrary. The mixed-case names make the case-blind
    // search recover their exact case.
    std::ofstream(root_ / "configWeb" / "siteLedger.dat") << "x";
    std::ofstream(root_ / "VoraProj" / "AccessBase" / "contextes.mdb") << "x";
  }
  // Members initialise in declaration order: folder_ must exist before root_ reads its path, and
  // root_ before drive_ takes its string.
  testing::TempFolder folder_{"quillow-drives"};
  const fs::path root_ = folder_.path();
  testing::EnvironmentSetting drive_{"QUILLOW_DRIVE_C", root_.string()};
};

TEST_F(DrivesTest, ResolvesUnderTheDriveFolder) {
  const std::string r = root_.string();
  struct Case {
    const char* path;
    std::string expected;
  } cases[] = {
      {"C:\\configWeb\\siteLedger.dat", r + "/configWeb/siteLedger.dat"},
      {"c:\\VoraProj\\AccessBase\\contextes.mdb", r + "/VoraProj/AccessBase/contextes.mdb"},
      {"C:\\CONFIGWEB\\SITELEDGER.DAT", r + "/configWeb/siteLedger.dat"},
      {"c:/voraproj/accessbase/Contextes.MDB", r + "/VoraProj/AccessBase/contextes.mdb"},
      {"C:\\configWeb\\missing\\file.dat", r + "/configWeb/missing/file.dat"},
      {"C:\\.\\configWeb\\\\siteLedger.dat", r + "/configWeb/siteLedger.dat"},
      {"C:\\configWeb\\.\\SITELEDGER.DAT", r + "/configWeb/siteLedger.dat"},
      {"C:\\Nowhere\\SiteLedger.dat", r + "/Nowhere/SiteLedger.dat"},
      {"/tmp/plain/path", "/tmp/plain/path"},
      {"relative\\name", "relative\\name"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveDrivePath(c.path), c.expected) << c.path;
}

// With both spellings present, each path exists as written, and the whole-path check returns it
// before any case-blind search.
TEST_F(DrivesTest, ExactCaseWinsOverAnotherCase) {
  std::ofstream(root_ / "configWeb" / "SITELEDGER.DAT") << "y";
  EXPECT_EQ(ResolveDrivePath("C:\\configWeb\\SITELEDGER.DAT"),
            (root_ / "configWeb" / "SITELEDGER.DAT").string());
  EXPECT_EQ(ResolveDrivePath("C:\\configWeb\\siteLedger.dat"),
            (root_ / "configWeb" / "siteLedger.dat").string());
}

TEST(Drives, DefaultFolderPerLetter) {
  {
    testing::EnvironmentSetting unset("QUILLOW_DRIVE_D", std::nullopt);
    EXPECT_EQ(DriveFolder('d'), "/var/lib/quillow/d");
  }
  testing::EnvironmentSetting set("QUILLOW_DRIVE_D", "/srv/d");
  EXPECT_EQ(DriveFolder('d'), "/srv/d");
  // "/srv/d" need not exist: the whole-path check fails, the folder yields no entry "x", and the
  // component is kept as written.
  EXPECT_EQ(ResolveDrivePath("D:\\x"), "/srv/d/x");
}

}  // namespace
}  // namespace quillow
