// Reading files whole and the errors of those that cannot be read.
#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/errors.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace quillow {
namespace {

// Each case either reads c.bytes or raises c.error. A case that should raise but reads instead
// fails on c.error not being 0. ReadFileBytesIfReadable must then succeed exactly when no error is
// expected; in "nothing asked" it still reads the whole file.
TEST(ReadFileBytesTest, ReadsUpToTheLengthOrRaisesTheErrorOfItsKind) {
  testing::TempFolder folder;
  const std::string file = folder.path() + "/value.txt";
  testing::WriteWholeFile(file, "0123456789");
  // A name this long makes the opening fail as too long, which maps to bad file name or number.
  std::string long_name(5000, 'x');
  struct Case {
    const char* label;
    std::string path;
    std::size_t max_bytes;
    std::string bytes;
    int32_t error;  // 0: read
  };
  // "missing folder" is path not found because none/ is not a directory. "a folder" fails either
  // at the opening or at the first read, and both give path/file access error.
  const Case cases[] = {
      {"whole file", file, kWholeFile, "0123456789", 0},
      {"first bytes", file, 4, "0123", 0},
      {"longer than the file", file, 50, "0123456789", 0},
      {"nothing asked", file, 0, "", 0},
      {"missing file", folder.path() + "/none.txt", kWholeFile, "", kFileNotFound},
      {"missing folder", folder.path() + "/none/value.txt", kWholeFile, "", kPathNotFound},
      {"a folder", folder.path(), kWholeFile, "", kPathFileAccessError},
      {"a name too long", folder.path() + "/" + long_name, kWholeFile, "", kBadFileNameOrNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      EXPECT_EQ(ReadFileBytes(c.path, c.max_bytes), c.bytes);
      EXPECT_EQ(c.error, 0);
    } catch (const RuntimeError& error) {
      EXPECT_EQ(error.number(), c.error);
    }
    EXPECT_EQ(ReadFileBytesIfReadable(c.path).has_value(), c.error == 0);
  }
}

TEST(FileDescriptorTest, ClosesWhatItOwnsOnceWhenItGoes) {
  testing::TempFolder folder;
  const std::string file = folder.path() + "/a.txt";
  testing::WriteWholeFile(file, "a");
  int descriptor = -1;
  {
    FileDescriptor owner(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    descriptor = owner.get();
    ASSERT_TRUE(owner.valid());
    // Moving leaves owner at -1, so when the scope ends only moved closes the descriptor, and
    // owner's destructor does nothing.
    FileDescriptor moved = std::move(owner);
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(moved.get(), descriptor);
    EXPECT_NE(::fcntl(descriptor, F_GETFD), -1);
  }
  // F_GETFD fails on a number that is no longer open, so -1 here shows the close happened when
  // moved went.
  EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);  // closed with its last owner
}

}  // namespace
}  // namespace quillow
