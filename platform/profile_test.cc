/*
 * Tests the profile reader by writing a temporary file and reading it back through
 * GetPrivateProfileStringA: case-free matching, key-name lists, cutting to the buffer, missing
 * files, rereading after a change, and snapshots. The fixture makes one empty file per test and
 * removes it afterwards. Value and Keys keep only the counted characters, so the final NUL is
 * never compared.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace quillow {
namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quillow-profile-XXXXXX";
    const int fd = ::mkstemp(pattern);
    ::close(fd);
    path_ = pattern;
  }
  void TearDown() override { ::unlink(path_.c_str()); }

  // Binary mode keeps the "\r\n" as written, and each call replaces the whole file.
  void Write(const std::string& content) { std::ofstream(path_, std::ios::binary) << content; }

  std::string Value(std::string_view section, std::string_view key, uint32_t size = 4096) {
    std::vector<char> buffer(size);
    const uint32_t n = GetPrivateProfileStringA(section, key, "", buffer.data(), size, path_);
    return std::string(buffer.data(), n);
  }

  std::string Keys(std::string_view section, uint32_t size = 4096) {
    std::vector<char> buffer(size);
    const uint32_t n =
        GetPrivateProfileStringA(section, std::nullopt, "", buffer.data(), size, path_);
    return std::string(buffer.data(), n);
  }

  std::string path_;
};

TEST_F(ProfileTest, ReadsKeysWithoutCase) {
  // Covers CRLF endings, blanks around key and value, a quoted value, and a value that itself
  // holds '='.
  Write(
      "[CGI]\r\nServer Software=Quillow/1.0\r\nQuery String=57\r\n"
      "[System]\r\nOutput File = /tmp/out.htm \r\n"
      "[Form Literal]\r\nmethods=12\r\nmethods_1=\"15\"\r\nname= a = b\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"CGI", "Server Software", "Quillow/1.0"}, {"cgi", "QUERY STRING", "57"},
      {"System", "Output File", "/tmp/out.htm"}, {"Form Literal", "methods_1", "15"},
      {"Form Literal", "name", "a = b"},         {"Form Literal", "missing", ""},
      {"No Such Section", "methods", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Value(c.section, c.key), c.value) << c.key;
}

TEST_F(ProfileTest, KeyNamesInFileOrder) {
  Write("[Accept]\ntext/html=Yes\n*/*=Yes\nimage/png=Yes\n[Other]\nx=1\n");
  // 24 bytes are three names, each with its NUL; the extra closing NUL lies past the returned
  // count.
  EXPECT_EQ(Keys("accept"), std::string("text/html\0*/*\0image/png\0", 24));
  EXPECT_EQ(Keys("Empty"), "");
}

TEST_F(ProfileTest, CutsWhatDoesNotFit) {
  Write("[S]\nlong=" + std::string(5000, 'x') + "\nk1=1\nk2=2\n");
  // 4096 bytes hold 4095 characters and the NUL, and a buffer of one holds only the NUL.
  EXPECT_EQ(Value("S", "long").size(), 4095u);
  EXPECT_EQ(Value("S", "k1", 1), "");
  // The 11-byte list into 8 bytes keeps 6, splitting "k1".
  EXPECT_EQ(Keys("S", 8), std::string("long\0k1", 6).substr(0, 6));
}

TEST(Profile, MissingFileReadsEmpty) {
  char buffer[16];
  EXPECT_EQ(
      GetPrivateProfileStringA("CGI", "x", "", buffer, sizeof buffer, "/nonexistent/profile.ini"),
      0u);
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(ProfileTest, RereadsAFileThatChanged) {
  Write("[S]\nk=first\n");
  EXPECT_EQ(Value("S", "k"), "first");
  // The new content is longer, so the size changes even if the modification time does not.
  Write("[S]\nk=second value\n");
  EXPECT_EQ(Value("S", "k"), "second value");
}

TEST_F(ProfileTest, ASnapshotReadsTheFileAsItWasWhileItLives) {
  Write("[S]\nk=first\n");
  {
    const ProfileSnapshot snapshot(path_);
    Write("[S]\nk=second value\n");
    // The size changed, yet the live snapshot skips the stat.
    EXPECT_EQ(Value("S", "k"), "first");
    EXPECT_EQ(Keys("S"), std::string("k\0", 2));
  }
  EXPECT_EQ(Value("S", "k"), "second value");
  // A file that could not be read when the snapshot was taken is looked at
  // again at every lookup.
  ::unlink(path_.c_str());
  // Taken on a missing file, this snapshot never becomes live, so the write below is seen.
  const ProfileSnapshot snapshot(path_);
  EXPECT_EQ(Value("S", "k"), "");
  Write("[S]\nk=third\n");
  EXPECT_EQ(Value("S", "k"), "third");
}

}  // namespace
}  // namespace quillow
