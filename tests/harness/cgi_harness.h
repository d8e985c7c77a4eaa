// Runs the page programs the way the web server does: a folder standing for
// drive C (site configuration, guidance database, form value files), a CGI
// profile and an output file per call, the program started with the profile's
// path as its command line, and the response read back byte for byte.
//
//   SiteFixture site;
//   site.UseStandardSiteConfig();
//   site.MakeDatabase("INSERT INTO Methode ...;");
//   CgiResult result = RunProgram(site, {.program = "wayPick"});
//   EXPECT_EQ(result.raw, PageBytes({"Content-type: text/html", "", ...}));
#ifndef QUILLOW_TESTS_HARNESS_CGI_HARNESS_H_
#define QUILLOW_TESTS_HARNESS_CGI_HARNESS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/page_lines.h"
#include "tests/support/temp_folder.h"

namespace quillow::testing {

// A folder standing for drive C of the server.
class SiteFixture {
 public:
  // The Windows path of the guidance database that MakeDatabase builds.
  static constexpr char kDatabasePath[] = "C:\\VoraProj\\AccessBase\\contextes.mdb";

  SiteFixture() = default;

  // The folder that stands for drive C (QUILLOW_DRIVE_C of the programs).
  const std::string& root() const { return folder_.path(); }

  // The POSIX path of "C:\a\b" (drive letter C only, either case) or of a path
  // relative to root(), backslashes or slashes as separators.
  std::string PosixPath(std::string_view windows_or_relative_path) const;

  // Writes utf8_content in windows-1252 (the server's code page), creating
  // the folders on the way; returns the POSIX path.
  std::string WriteFile(std::string_view windows_or_relative_path,
                        std::string_view utf8_content) const;

  // Builds the guidance database at kDatabasePath: the schema, then sql.
  // Returns kDatabasePath. Throws std::runtime_error naming SQLite's message
  // on an SQL error.
  std::string MakeDatabase(std::string_view sql) const;

  // Writes C:\configWeb\siteLedger.dat with that content (windows-1252).
  void WriteSiteConfig(std::string_view utf8_content) const;

  // The usual configuration: the database of MakeDatabase, pictures under
  // "/images", programs under "/cgi-win".
  void UseStandardSiteConfig() const;

 private:
  TempFolder folder_;
};

// One request to a program.
// Members carry default initializers so that a call can name only what it
// sets: RunProgram(site, {.program = "wayPick", .query = "12"}).
struct CgiCall {
  std::string program = "";  // "wayPick": runs <program folder>/wayPick.exe
  // Fields of "Form Literal", in this order. Repeated fields are named by the
  // test itself: "methods", "methods_1", "methods_2", ...
  std::vector<std::pair<std::string, std::string>> form = {};
  std::string query = "";          // "Query String"
  std::string extra_profile = "";  // appended to the profile as it is (UTF-8)
  // The folder of the program; empty for the folder of the ten programs.
  std::string program_folder = "";
};

struct CgiResult {
  int exit_status = -1;  // the program's exit status; -N when signal N ended it
  bool output_exists = false;
  std::string raw;                 // the response file's bytes as written
  std::vector<std::string> lines;  // UTF-8, split on CR LF
  std::string standard_output;
  std::string standard_error;
};

// Runs the program with the profile of StandardProfile(call), QUILLOW_DRIVE_C
// set to the fixture's root, and waits for it to end.
CgiResult RunProgram(const SiteFixture& site, const CgiCall& call);

// The profile RunProgram writes (UTF-8; written in windows-1252). The paths
// of the output and content files stand as {OUTPUT_FILE} and {CONTENT_FILE}.
// Sections: "CGI" (Server Software "Quillow-test", Request Method "POST",
// Executable Path "/cgi-win/<program>.exe", Server Port 80, Server Admin
// "webmaster@localhost", ...), "System" (Output File, Content File, GMT Offset
// 0, Debug Mode No), "Form Literal" when the form has fields, then
// extra_profile. No "Accept" or "Extra Headers" section: extra_profile may
// bring them.
std::string StandardProfile(const CgiCall& call);

// The executable a call runs.
std::string ProgramPath(const CgiCall& call);

// The files of one request in folder: the empty content file content.dat,
// and request.ini, the profile of that text (UTF-8, {OUTPUT_FILE} and
// {CONTENT_FILE} replaced by the paths of response.out and content.dat)
// written in windows-1252. The program writes its response to output_path.
struct RequestFiles {
  std::string profile_path;
  std::string output_path;
};
RequestFiles WriteRequestFiles(const std::string& folder, std::string_view profile_text);

// Runs executable with a profile of that text, written by WriteRequestFiles
// to a temporary folder of this call.
CgiResult RunProgramWithProfile(const SiteFixture& site, const std::string& executable,
                                std::string_view profile_text);

struct ProcessResult {
  int exit_status = -1;  // -N when signal N ended the process
  std::string standard_output;
  std::string standard_error;
};

// Runs executable with these arguments in working_folder, with an environment
// of QUILLOW_DRIVE_C=drive_c alone (and the sanitizers' options when set),
// standard input empty; waits for it to end.
ProcessResult RunProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::string& drive_c, const std::string& working_folder);

}  // namespace quillow::testing

#endif  // QUILLOW_TESTS_HARNESS_CGI_HARNESS_H_
