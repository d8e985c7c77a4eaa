// The harness itself: a program run with a profile of the call's form and
// query, texts carried in windows-1252 both ways, and fixtures that go away.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/harness/cgi_harness.h"

namespace quillow::testing {
namespace {

// Read in binary so CR LF bytes reach the comparison unchanged.
std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TEST(CgiHarness, RunsAProgramWithTheCallsFormAndQuery) {
  SiteFixture site;
  const CgiResult result = RunProgram(site, {.program = "testEcho",
                                             .form = {{"Nom", "Crème brûlée"}, {"methods", "3"}},
                                             .query = "42",
                                             .program_folder = QUILLOW_TEST_CGI_DIR});
  EXPECT_EQ(result.exit_status, 0) << result.standard_error;
  ASSERT_TRUE(result.output_exists);
  // The whole output is CR LF terminated windows-1252 lines, so rebuilding it from the parsed
  // lines gives the same bytes.
  EXPECT_EQ(result.raw, PageBytes(result.lines));
  for (const char* expected :
       {"QueryString=42", "ExecutablePath=/cgi-win/testEcho.exe", "ServerSoftware=Quillow-test",
        "ServerAdmin=webmaster@localhost", "RequestMethod=POST", "FormFieldCount=2",
        "FormFieldList(0).Name=Nom", "FormFieldList(0).Value=Crème brûlée",
        "FormFieldList(1).Name=methods", "FormFieldList(1).Value=3"}) {
    // Each line is searched for anywhere in the page; their order is not checked.
    EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), expected), result.lines.end())
        << expected;
  }
}

TEST(CgiHarness, WritesAndExpectsWindows1252) {
  // è is the single byte E8 in windows-1252, and every line, the empty one too, ends in CR LF.
  EXPECT_EQ(PageBytes({"Crème", ""}), "Cr\xE8me\r\n\r\n");
  // A last line without CR LF, here "tail", is still returned as a line.
  EXPECT_EQ(ResponseLines("Cr\xE8me\r\n\r\ntail"), (std::vector<std::string>{"Crème", "", "tail"}));

  std::string root;
  {
    SiteFixture site;
    root = site.root();
    site.UseStandardSiteConfig();
    EXPECT_EQ(FileBytes(site.PosixPath("C:\\configWeb\\siteLedger.dat")),
              "\"C:\\VoraProj\\AccessBase\\contextes.mdb\",\"/images\",\"/cgi-win\"\r\n");
    // With an empty name, the database is made at kDatabasePath, under the fixture's root.
    EXPECT_EQ(site.MakeDatabase(""), SiteFixture::kDatabasePath);
    EXPECT_TRUE(std::filesystem::exists(root + "/VoraProj/AccessBase/contextes.mdb"));
  }
  EXPECT_FALSE(std::filesystem::exists(root));
}

}  // namespace
}  // namespace quillow::testing
