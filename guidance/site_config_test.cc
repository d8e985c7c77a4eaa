// The site configuration file read into the six values, its layouts and the
// ways it fails.
#include "guidance/site_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "tests/support/environment_setting.h"
#include "tests/support/temp_folder.h"

namespace quillow {
namespace {

namespace fs = std::filesystem;

// A fresh folder standing for drive C, removed afterwards.
class SiteConfigTest : public ::testing::Test {
 protected:
  // Resets the shared values, so that one test's reading cannot reach the next.
  ~SiteConfigTest() override { SiteConfig = {}; }

  // Writes the configuration file (bytes as given); nullopt leaves it out.
  void WriteConfig(const std::optional<std::string>& bytes, bool make_folder = true) const {
    // Clears the previous case's folder and file. With make_folder false, the folder stays
    // missing.
    fs::remove_all(drive_ + "/configWeb");
    if (make_folder) fs::create_directory(drive_ + "/configWeb");
    // Binary mode writes CR LF pairs and the byte 0xE9 unchanged.
    if (bytes) std::ofstream(drive_ + "/configWeb/siteLedger.dat", std::ios::binary) << *bytes;
  }

  // Reads it from empty values; the error number, 0 when none.
  static int32_t Read() {
    // Starts from empty values, so that an empty file shows what ReadSiteConfig leaves empty.
    SiteConfig = {};
    try {
      ReadSiteConfig();
    } catch (const RuntimeError& error) {
      return error.number();
    }
    return 0;
  }

 private:
  // Members are built in declaration order, so drive_ comes from the folder and the drive setting
  // comes from drive_. They are torn down in reverse, so the setting is undone before the folder
  // goes.
  testing::TempFolder folder_{"quillow-site"};
  const std::string drive_ = folder_.path();
  testing::EnvironmentSetting drive_setting_{"QUILLOW_DRIVE_C", drive_};  // drive C for the test
};

TEST_F(SiteConfigTest, ReadsTheLastGroupOfThreeFields) {
  struct Case {
    const char* label;
    std::string content;
    const char* database;
    const char* image;
    const char* action;
  };
  // The reader's loop overwrites all three fields for each group, so the second group wins. Empty
  // lines are skipped where a line begins, and also after the last group, because AtEnd skips
  // them. After a comma only blanks are skipped, so ",," gives an empty field. An empty file never
  // enters the loop.
  const Case cases[] = {
      {"three lines", "C:\\db\\ctx.mdb\r\n/images\r\n/cgi-win\r\n", "C:\\db\\ctx.mdb", "/images",
       "/cgi-win"},
      {"one line of three", "C:\\db\\ctx.mdb,/images,/cgi-win\r\n", "C:\\db\\ctx.mdb", "/images",
       "/cgi-win"},
      {"quoted, last line without line end", "\"C:\\db\\ctx.mdb\",\"/images\",\"/cgi-win\"",
       "C:\\db\\ctx.mdb", "/images", "/cgi-win"},
      {"quoted field holding a comma", "\"C:\\a,b\\ctx.mdb\",/images,/cgi-win\n",
       "C:\\a,b\\ctx.mdb", "/images", "/cgi-win"},
      {"blanks before fields and after unquoted ones",
       "  C:\\db\\ctx.mdb  ,   /images ,/cgi-win  \n", "C:\\db\\ctx.mdb", "/images", "/cgi-win"},
      {"six fields: the second group wins", "C:\\one.mdb,/i1,/a1\r\nC:\\two.mdb,/i2,/a2\r\n",
       "C:\\two.mdb", "/i2", "/a2"},
      {"empty lines, also after the group", "\r\nC:\\db.mdb\r\n\r\n/img\r\n/cgi\r\n\r\n\r\n",
       "C:\\db.mdb", "/img", "/cgi"},
      {"windows-1252 text",
       "C:\\Donn\xE9"
       "es\\ctx.mdb,/images,/cgi-win\r\n",
       "C:\\Données\\ctx.mdb", "/images", "/cgi-win"},
      {"an empty field between commas", "C:\\db.mdb,,/cgi-win\r\n", "C:\\db.mdb", "", "/cgi-win"},
      {"empty file", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteConfig(c.content);
    ASSERT_EQ(Read(), 0);
    EXPECT_EQ(SiteConfig.DatabasePath, c.database);
    EXPECT_EQ(SiteConfig.ImageBase, c.image);
    EXPECT_EQ(SiteConfig.ActionBase, c.action);
    // The suffixes are appended even to an empty picture address, so the empty file gives
    // "/SitImage".
    EXPECT_EQ(SiteConfig.SituationImageBase, std::string(c.image) + "/SitImage");
    EXPECT_EQ(SiteConfig.ContextImageBase, std::string(c.image) + "/CxtImage");
    EXPECT_EQ(SiteConfig.ExampleImageBase, std::string(c.image) + "/ExeImage");
  }
}

// A trailing slash in the address is kept, and the plain concatenation then gives "//".
TEST_F(SiteConfigTest, PictureAddressesKeepADoubledSlash) {
  WriteConfig("C:\\db.mdb,http://pictures/,/cgi-win\r\n");
  ASSERT_EQ(Read(), 0);
  EXPECT_EQ(SiteConfig.SituationImageBase, "http://pictures//SitImage");
  EXPECT_EQ(SiteConfig.ContextImageBase, "http://pictures//CxtImage");
  EXPECT_EQ(SiteConfig.ExampleImageBase, "http://pictures//ExeImage");
}

TEST_F(SiteConfigTest, Fails) {
  struct Case {
    const char* label;
    std::optional<std::string> content;
    bool make_folder;
    int32_t error;
  };
  // Four fields start a second group whose second read finds the end of the text. Five fields fail
  // in the same way at the sixth field, and one field fails at the second.
  const Case cases[] = {
      {"one field", "C:\\db.mdb\r\n", true, kInputPastEndOfFile},
      {"four fields", "C:\\db.mdb,/images,/cgi-win,C:\\other.mdb\r\n", true, kInputPastEndOfFile},
      {"five fields", "C:\\db.mdb\r\n/images\r\n/cgi-win\r\nC:\\x.mdb\r\n/i\r\n", true,
       kInputPastEndOfFile},
      {"file missing", std::nullopt, true, kFileNotFound},
      {"folder missing", std::nullopt, false, kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteConfig(c.content, c.make_folder);
    EXPECT_EQ(Read(), c.error);
  }
}

}  // namespace
}  // namespace quillow
