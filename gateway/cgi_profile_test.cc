// The command line, the upload line, and the request read from a profile in
// this process.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "gateway/gateway.h"
#include "platform/value.h"
#include "tests/support/temp_folder.h"

namespace quillow {
namespace {

namespace fs = std::filesystem;

// Each case resets Request, sets only the command line and splits it into a fresh args array, so
// slots past the returned count stay empty strings. The eleven-word case assumes MaxCommandArgs is
// nine: the loop stops splitting once index reaches 8, leaving the ninth slot "w9  w10 w11" with
// its inner blanks kept. A line of blanks alone trims to empty and returns 0 with no slot written.
TEST(SplitCommandLine, SplitsAtRunsOfBlanksIntoNineSlots) {
  struct Case {
    const char* label;
    const char* line;
    int16_t count;
    // Trailing empty slots may be left out, because the comparison loop below treats any index
    // past the vector's end as expecting "".
    std::vector<std::string> slots;  // the nine slots, empty at the end left out
  };
  const Case cases[] = {
      {"empty", "", 0, {}},
      {"blanks only", "    ", 0, {}},
      {"one letter", "p", 1, {"p"}},
      {"one word", "C:\\Temp\\req.ini", 1, {"C:\\Temp\\req.ini"}},
      {"four words, runs of blanks", "  prof.ini   a  b     c  ", 4, {"prof.ini", "a", "b", "c"}},
      {"path holding a blank is cut", "C:\\My Files\\req.ini", 2, {"C:\\My", "Files\\req.ini"}},
      {"eleven words: the ninth slot takes the rest",
       "w1 w2 w3 w4 w5 w6 w7 w8 w9  w10 w11",
       9,
       {"w1", "w2", "w3", "w4", "w5", "w6", "w7", "w8", "w9  w10 w11"}},
      {"nine words", "1 2 3 4 5 6 7 8 9", 9, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ResetCgiRequest();
    Request.CommandLine = c.line;
    BoundedArray<std::string, 0, MaxCommandArgs - 1> args;
    EXPECT_EQ(SplitCommandLine(args), c.count);
    for (int i = 0; i < MaxCommandArgs; ++i) {
      const std::string expected = i < static_cast<int>(c.slots.size()) ? c.slots[i] : "";
      EXPECT_EQ(args[i], expected) << "slot " << i;
    }
  }
  // Clears the last case's command line so later tests in this process start from an empty
  // Request.
  ResetCgiRequest();
}

// Only the first four blanks divide the value, so blanks inside the client name survive. In "[] 0
// a b []" the first blank is at 2 and the fourth at 8 of 11 bytes, so both bracketed pieces are
// exactly two bytes long and pass the size check as empty strings. A length of 3000000000 exceeds
// a 32-bit signed value and raises overflow.
TEST(SplitUploadLine, DividesAtTheFirstFourBlanks) {
  struct Case {
    const char* label;
    const char* value;
    int32_t error;  // 0: no error
    // The name given here is never compared; the check below expects the name set before the call
    // instead.
    UploadField expected;
  };
  const Case cases[] = {
      {"usual line",
       "[C:\\up\\a.tmp] 1234 text/plain binary [notes.txt]",
       0,
       {"", "C:\\up\\a.tmp", 1234, "text/plain", "binary", "notes.txt"}},
      {"client name with blanks",
       "[C:\\up\\b.tmp] 7 image/gif 8bit [my old  notes.gif]",
       0,
       {"", "C:\\up\\b.tmp", 7, "image/gif", "8bit", "my old  notes.gif"}},
      {"empty brackets", "[] 0 a b []", 0, {"", "", 0, "a", "b", ""}},
      {"three blanks only", "[C:\\up\\a.tmp] 12 text/plain binary", kInvalidProcedureCall, {}},
      {"no blank", "[C:\\up\\a.tmp]", kInvalidProcedureCall, {}},
      {"length no number", "[a] twelve text/plain binary [b]", kTypeMismatch, {}},
      {"length beyond 32 bits", "[a] 3000000000 text/plain binary [b]", kOverflow, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UploadField entry;
    // Set beforehand so the success checks can show SplitUploadLine leaves the name untouched.
    entry.Name = "Upload";
    if (c.error != 0) {
      try {
        SplitUploadLine(c.value, entry);
        ADD_FAILURE() << "no error";
      } catch (const RuntimeError& error) {
        EXPECT_EQ(error.number(), c.error);
      }
      // An error case has no fields to compare, whether or not the expected error was raised.
      continue;
    }
    SplitUploadLine(c.value, entry);
    EXPECT_EQ(entry.Name, "Upload");
    EXPECT_EQ(entry.SavedPath, c.expected.SavedPath);
    EXPECT_EQ(entry.Length, c.expected.Length);
    EXPECT_EQ(entry.MimeType, c.expected.MimeType);
    EXPECT_EQ(entry.Encoding, c.expected.Encoding);
    EXPECT_EQ(entry.ClientFileName, c.expected.ClientFileName);
  }
}

// A folder for profiles, output and value files; each profile gets a name of
// its own so that no reader mistakes it for an earlier one.
class ProfileTest : public ::testing::Test {
 protected:
  ProfileTest() : folder_("quillow-profile") {}
  // Resetting on teardown drops the Request state this fixture leaves behind, including an open
  // response file, before the next test runs.
  ~ProfileTest() override { ResetCgiRequest(); }

  std::string Path(const std::string& name) const { return folder_.path() + "/" + name; }

  // Binary mode writes the bytes exactly as given, so CRLF pairs and windows-1252 bytes reach the
  // reader unchanged.
  void WriteBytes(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }

  // Writes a profile with the output file in this folder and the given
  // sections, and reads it as a program would. Returns the error number, 0
  // when the reading succeeded.
  int32_t Read(const std::string& cgi, const std::string& system, const std::string& rest = "") {
    // Without this reset a value or response file from the previous Read would survive wherever
    // the new profile omits its key.
    ResetCgiRequest();
    const std::string profile = Path("p" + std::to_string(++profiles_) + ".ini");
    // Every profile names out.htm in this folder as its output file, so reading gets past the
    // response-file step unless a conversion before it raises. Lines end in CRLF, and the rest
    // argument adds whole sections after [System].
    std::ofstream(profile, std::ios::binary)
        << "[CGI]\r\n"
        << cgi << "\r\n[System]\r\nOutput File=" << Path("out.htm") << "\r\n"
        << system << "\r\n"
        << rest;
    // The profile path becomes the command line's first word, which ReadCgiProfile takes as the
    // profile path. A folder path holding a blank would be cut at it.
    Request.CommandLine = profile;
    try {
      ReadCgiProfile();
    } catch (const RuntimeError& error) {
      return error.number();
    }
    return 0;
  }

 private:
  quillow::testing::TempFolder folder_;
  int profiles_ = 0;
};

TEST_F(ProfileTest, ConvertsTheServerValues) {
  struct Case {
    const char* label;
    const char* cgi;
    const char* system;
    std::function<double()> field;
    double expected;
    int32_t error;
  };
  // Each accessor returns its field as a double so that cases for different fields share one Case
  // type and one EXPECT_NEAR.
  auto port = [] { return static_cast<double>(Request.ServerPort); };
  auto length = [] { return static_cast<double>(Request.ContentLength); };
  auto keep_alive = [] { return Request.KeepAlive ? 1.0 : 0.0; };
  // Converts the stored day fraction back to seconds. For example, -18000 is stored as about
  // -0.2083 of a day and comes back as -18000 within the 1e-6 tolerance.
  auto offset_seconds = [] { return Request.GmtOffset * 86400.0; };
  auto debug = [] { return Request.DebugMode ? 1.0 : 0.0; };
  const Case cases[] = {
      {"port empty", "Server Port=", "", port, -1, 0},
      {"port missing", "", "", port, -1, 0},
      {"port 80", "Server Port=80", "", port, 80, 0},
      {"port half to even", "Server Port=80.5", "", port, 80, 0},
      {"port 70000", "Server Port=70000", "", port, 0, kOverflow},
      {"port no number", "Server Port=http", "", port, 0, kTypeMismatch},
      {"length empty", "Content Length=", "", length, 0, 0},
      {"length 1234", "Content Length=1234", "", length, 1234, 0},
      {"length beyond 32 bits", "Content Length=3000000000", "", length, 0, kOverflow},
      {"keep-alive capital Y", "Request Keep-Alive=Yes", "", keep_alive, 1, 0},
      {"keep-alive small y", "Request Keep-Alive=yes", "", keep_alive, 0, 0},
      {"keep-alive empty", "Request Keep-Alive=", "", keep_alive, 0, 0},
      {"GMT offset west", "", "GMT Offset=-18000", offset_seconds, -18000, 0},
      {"GMT offset with a word", "", "GMT Offset=3600 seconds", offset_seconds, 3600, 0},
      {"GMT offset letters", "", "GMT Offset=EST", offset_seconds, 0, 0},
      {"GMT offset missing", "", "", offset_seconds, 0, 0},
      {"debug mode missing", "", "", debug, 0, 0},
      {"debug mode Yes", "", "Debug Mode=Yes", debug, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Removing the output first lets a failing case prove the file was never created.
    fs::remove(Path("out.htm"));
    EXPECT_EQ(Read(c.cgi, c.system), c.error);
    if (c.error == 0) {
      EXPECT_NEAR(c.field(), c.expected, 1e-6);
      EXPECT_NE(Request.ResponseFile, nullptr);
    } else {
      // These fail before the response file is opened.
      EXPECT_EQ(Request.ResponseFile, nullptr);
      // Content Length and Server Port are converted before the output file is created, so a
      // failed conversion leaves no out.htm on disk.
      EXPECT_FALSE(fs::exists(Path("out.htm")));
    }
  }
}

TEST_F(ProfileTest, EmptiesAnExistingResponseFile) {
  WriteBytes("out.htm", "an earlier response");
  // Empty CGI and System sections still carry the Output File line, so reading succeeds and the
  // old contents are truncated to zero bytes.
  ASSERT_EQ(Read("", ""), 0);
  EXPECT_EQ(fs::file_size(Path("out.htm")), 0u);
}

// A missing profile makes every value read back empty, so "Output File" resolves to an empty path
// and raises bad file name or number.
TEST_F(ProfileTest, MissingProfileFailsAtTheEmptyOutputFile) {
  ResetCgiRequest();
  Request.CommandLine = Path("absent.ini");
  try {
    ReadCgiProfile();
    ADD_FAILURE() << "no error";
  } catch (const RuntimeError& error) {
    EXPECT_EQ(error.number(), kBadFileNameOrNumber);
  }
  // The CGI values were all read first, as empty, which leaves the missing port at -1 before the
  // failure.
  EXPECT_EQ(Request.ServerPort, -1);
  EXPECT_EQ(Request.ResponseFile, nullptr);
}

// The 80 literal fields take indexes 0 to 79, so the external section starts at 80 and only ext0
// to ext19 fit under the shared bound of 100. Form Huge and Form File each stop at 16 entries, and
// the 101st extra header is dropped.
TEST_F(ProfileTest, KeepsTheBoundsOfTheFormTables) {
  std::string sections = "[Form Literal]\r\n";
  for (int i = 0; i < 80; ++i)
    sections += "lit" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  WriteBytes("v.txt", "value");
  sections += "[Form External]\r\n";
  for (int i = 0; i < 40; ++i)
    sections += "ext" + std::to_string(i) + "=" + Path("v.txt") + " 5\r\n";
  sections += "[Form Huge]\r\n";
  for (int i = 0; i < 20; ++i)
    sections += "huge" + std::to_string(i) + "=" + std::to_string(i) + " 10\r\n";
  sections += "[Form File]\r\n";
  for (int i = 0; i < 20; ++i) sections += "file" + std::to_string(i) + "=[a] 1 t/p b [c]\r\n";
  sections += "[Extra Headers]\r\n";
  for (int i = 0; i < 101; ++i) sections += "h" + std::to_string(i) + "=x\r\n";

  ASSERT_EQ(Read("", "", sections), 0);
  EXPECT_EQ(Request.FormFieldCount, 100);
  EXPECT_EQ(Request.FormFieldList[79].Name, "lit79");
  EXPECT_EQ(Request.FormFieldList[80].Name, "ext0");
  EXPECT_EQ(Request.FormFieldList[99].Name, "ext19");
  EXPECT_EQ(Request.FormFieldList[99].Value, "value");
  EXPECT_EQ(Request.FormFieldList[100].Name, "");
  EXPECT_EQ(Request.SpooledFieldCount, 16);
  // "huge15=15 10" splits at its blank into offset 15 and length 10.
  EXPECT_EQ(Request.SpooledFieldList[15].Offset, 15);
  EXPECT_EQ(Request.SpooledFieldList[15].Length, 10);
  EXPECT_EQ(Request.UploadCount, 16);
  EXPECT_EQ(Request.UploadList[15].Name, "file15");
  EXPECT_EQ(Request.ExtraHeaderCount, 100);
  EXPECT_EQ(Request.ExtraHeaderList[99].Name, "h99");
}

TEST_F(ProfileTest, ReadsFormValueFiles) {
  // The literal is split so that the escape for the accented byte does not swallow the following
  // "e" as another hex digit. The length counts file bytes before conversion to UTF-8, so 5 bytes
  // yield "Crème".
  WriteBytes("note.txt",
             "Cr\xE8me br\xFBl\xE9"
             "e\r\nsecond line");
  struct Case {
    const char* label;
    std::string value;
    int32_t error;
    std::string expected;
  };
  const Case cases[] = {
      {"first bytes as the length says", Path("note.txt") + " 5", 0, "Crème"},
      {"whole file, windows-1252", Path("note.txt") + " 25", 0, "Crème brûlée\r\nsecond line"},
      {"length 0", Path("note.txt") + " 0", 0, ""},
      {"file shorter than the length", Path("note.txt") + " 400", 0, "Crème brûlée\r\nsecond line"},
      {"no blank", Path("note.txt"), kInvalidProcedureCall, ""},
      {"negative length", Path("note.txt") + " -1", kInvalidProcedureCall, ""},
      {"length no number", Path("note.txt") + " five", kTypeMismatch, ""},
      {"file missing", Path("absent.txt") + " 5", kFileNotFound, ""},
      {"folder missing", Path("absent/note.txt") + " 5", kPathNotFound, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A literal Note comes before the external one and an external After follows it. A count of 3
    // and After's two-byte "Cr" show that each external entry uses its own length and continues
    // the literal indexes.
    EXPECT_EQ(Read("", "",
                   "[Form Literal]\r\nNote=literal\r\n[Form External]\r\nNote=" + c.value +
                       "\r\nAfter=" + Path("note.txt") + " 2\r\n"),
              c.error);
    // An error raises partway through the section, so the field table holds nothing worth
    // checking.
    if (c.error != 0) continue;
    EXPECT_EQ(Request.FormFieldCount, 3);
    EXPECT_EQ(Request.FormFieldList[0].Value, "literal");
    EXPECT_EQ(Request.FormFieldList[1].Name, "Note");
    EXPECT_EQ(Request.FormFieldList[1].Value, c.expected);
    EXPECT_EQ(Request.FormFieldList[2].Value, "Cr");
  }
}

// The form sections are read only after the response file is created, so even a failing value
// leaves Request.ResponseFile set.
TEST_F(ProfileTest, FormHugeAndFormFileFailuresComeAfterTheResponseFileOpens) {
  struct Case {
    const char* label;
    const char* sections;
    int32_t error;
  };
  const Case cases[] = {
      {"huge value without a blank", "[Form Huge]\r\nBig=120\r\n", kInvalidProcedureCall},
      {"huge offset no number", "[Form Huge]\r\nBig=start 10\r\n", kTypeMismatch},
      {"file value with three blanks", "[Form File]\r\nUp=[a] 1 t/p b\r\n", kInvalidProcedureCall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Read("", "", c.sections), c.error);
    EXPECT_NE(Request.ResponseFile, nullptr);
  }
}

}  // namespace
}  // namespace quillow
