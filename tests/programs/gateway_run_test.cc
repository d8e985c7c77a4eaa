// Programs run as the web server runs them: the request they read from a full
// profile, the error response that replaces a failed page, failures that
// leave no response, and a start without a command line.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "tests/harness/cgi_harness.h"

namespace quillow::testing {
namespace {

namespace fs = std::filesystem;

// Programs are found in the build's test CGI folder; a test fills in form, query and profile.
CgiCall TestCall(std::string program) {
  return CgiCall{.program = std::move(program), .program_folder = QUILLOW_TEST_CGI_DIR};
}

// The "name=value" lines of the echo page after its header.
std::map<std::string, std::string> EchoValues(const CgiResult& result) {
  // Header lines are skipped by starting at 2, after "Content-type" and the blank line. Values are
  // split at the first '=', so "Cookie=session=1" keeps "session=1" as its value.
  std::map<std::string, std::string> values;
  for (std::size_t i = 2; i < result.lines.size(); ++i) {
    const std::string& line = result.lines[i];
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// Replaces the first occurrence only. Text without from comes back unchanged, which the failure
// test guards with ASSERT_NE.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(GatewayRun, ReadsEverySectionOfTheProfile) {
  SiteFixture site;
  // The accents and CR LF check both the windows-1252 conversion and the \r\n escaping of
  // EchoRequest.
  const std::string note = "première ligne\r\nseconde ligne";
  // 5000 bytes is more than the 4095 a profile value keeps but is read whole from a value file.
  const std::string long_text(5000, 'x');
  site.WriteFile("C:\\forms\\note.txt", note);
  site.WriteFile("C:\\forms\\long.txt", long_text);

  CgiCall call = TestCall("testEcho");
  call.query = "code=12";
  call.form = {{"Nom", "Crème"}, {"Long", long_text}, {"methods", "3"}, {"methods_1", "7"}};
  std::string extra = "[Accept]\r\n";
  // 150 Accept entries are written but only 100 are read: AcceptCount is 100 and AcceptList(100)
  // is absent.
  for (int i = 0; i < 150; ++i) extra += "type/k" + std::to_string(i) + "=Yes\r\n";
  extra +=
      "[Extra Headers]\r\nCookie=session=1\r\nX-Trace=été\r\n"
      "[Form External]\r\n"
      "Note=C:\\forms\\note.txt " +
      std::to_string(Utf8ToWindows1252(note).size()) +
      "\r\n"
      "LongNote=C:\\forms\\long.txt 5000\r\n"
      "[Form Huge]\r\nBig=120 70000\r\n"
      "[Form File]\r\nUpload=[C:\\uploads\\u1.tmp] 1234 text/plain binary [my old notes.txt]\r\n";
  call.extra_profile = extra;
  const CgiResult result = RunProgram(site, call);
  ASSERT_EQ(result.exit_status, 0) << result.standard_error;

  std::map<std::string, std::string> values = EchoValues(result);
  const std::map<std::string, std::string> expected = {
      {"ServerSoftware", "Quillow-test"},
      {"ServerName", "localhost"},
      {"ServerPort", "80"},
      {"RequestProtocol", "HTTP/1.0"},
      {"ServerAdmin", "webmaster@localhost"},
      {"CgiVersion", "CGI/1.3a (Win)"},
      {"RequestMethod", "POST"},
      {"KeepAlive", "False"},
      {"ExecutablePath", "/cgi-win/testEcho.exe"},
      {"QueryString", "code=12"},
      {"RefererUrl", "http://localhost/"},
      {"FromAddress", ""},
      {"UserAgent", "Quillow-test"},
      {"RemoteHost", "localhost"},
      {"RemoteAddress", "127.0.0.1"},
      {"ContentType", "application/x-www-form-urlencoded"},
      {"AcceptCount", "100"},
      {"AcceptList(0).Name", "type/k0"},
      {"AcceptList(0).Value", "Yes"},
      {"AcceptList(99).Name", "type/k99"},
      {"ExtraHeaderCount", "2"},
      {"ExtraHeaderList(0).Name", "Cookie"},
      {"ExtraHeaderList(0).Value", "session=1"},
      {"ExtraHeaderList(1).Value", "été"},
      {"FormFieldCount", "6"},
      {"FormFieldList(0).Name", "Nom"},
      {"FormFieldList(0).Value", "Crème"},
      {"FormFieldList(1).Name", "Long"},
      {"FormFieldList(1).Value", std::string(4095, 'x')},  // a profile value is cut
      {"FormFieldList(3).Name", "methods_1"},
      {"FormFieldList(4).Name", "Note"},
      {"FormFieldList(4).Value", "première ligne\\r\\nseconde ligne"},
      {"FormFieldList(5).Name", "LongNote"},
      {"FormFieldList(5).Value", long_text},  // a value file is read whole
      {"SpooledFieldCount", "1"},
      {"SpooledFieldList(0).Name", "Big"},
      {"SpooledFieldList(0).Offset", "120"},
      {"SpooledFieldList(0).Length", "70000"},
      {"UploadCount", "1"},
      {"UploadList(0).Name", "Upload"},
      {"UploadList(0).SavedPath", "C:\\uploads\\u1.tmp"},
      {"UploadList(0).Length", "1234"},
      {"UploadList(0).MimeType", "text/plain"},
      {"UploadList(0).Encoding", "binary"},
      {"UploadList(0).ClientFileName", "my old notes.txt"},
      {"GmtOffsetSeconds", "0"},
      {"DebugMode", "False"},
      {"CommandArgs(1)", ""},
  };
  // values[name] inserts an empty string for a missing line, so "" expectations such as
  // FromAddress also pass when the line is absent.
  for (const auto& [name, value] : expected) EXPECT_EQ(values[name], value) << name;
  // count is used instead of [] so the check does not insert the name it looks for.
  EXPECT_EQ(values.count("AcceptList(100).Name"), 0u);
  // The program gets the profile's path as its first command argument.
  EXPECT_EQ(values["ProfilePath"], values["CommandArgs(0)"]);
  EXPECT_TRUE(values["ProfilePath"].ends_with("/request.ini")) << values["ProfilePath"];
  EXPECT_TRUE(values["OutputFile"].ends_with("/response.out")) << values["OutputFile"];
  EXPECT_EQ(result.lines[0], "Content-type: text/html");
}

// "Date: Tue 05 Mar 2024 13:04:09 GMT": English names, two-digit day, 24-hour clock.
bool IsDateLine(const std::string& line) {
  // '9' must be a digit; 'd' and 'm' accept any character and are checked as names below; every
  // other character must match exactly.
  const std::string mask = "Date: ddd 99 mmm 9999 99:99:99 GMT";
  if (line.size() != mask.size()) return false;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (mask[i] == '9' ? !std::isdigit(static_cast<unsigned char>(line[i]))
                       : (mask[i] != 'd' && mask[i] != 'm' && line[i] != mask[i])) {
      return false;
    }
  }
  const std::string days = "Sun Mon Tue Wed Thu Fri Sat";
  const std::string months = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
  // Each name plus its space is 4 characters, so a real name is found at a multiple of 4: "Tue" at
  // 8. A miss gives npos, whose remainder by 4 is 3. The two-digit strings compare like numbers
  // because the digits were checked above.
  return days.find(line.substr(6, 3)) % 4 == 0 && months.find(line.substr(13, 3)) % 4 == 0 &&
         line.substr(22, 2) <= "23" && line.substr(25, 2) <= "59" && line.substr(28, 2) <= "59";
}

// The 19 lines of the error response, with the date line as the program wrote it.
std::vector<std::string> ErrorResponse(const std::string& date_line, const std::string& program,
                                       const std::string& error_text, const std::string& software,
                                       const std::string& admin) {
  // The same path appears in the title, the heading and the sentence.
  const std::string path = "/cgi-win/" + program + ".exe";
  return {
      "HTTP/1.0 500 Internal Error",
      "Server: " + software,
      date_line,
      "Content-type: text/html",
      "",
      "<HTML><HEAD>",
      "<TITLE>Error in " + path + "</TITLE>",
      "</HEAD><BODY>",
      "<H1>Error in " + path + "</H1>",
      "This program's run-time environment reported an internal error in " + path + ".",
      "<PRE>" + error_text + "</PRE>",
      "<I>Please</I> note what you were doing when this problem occurred,",
      "so we can identify and correct it. Write down the Web page you were using,",
      "any data you may have entered into a form or search box, and",
      "anything else that may help us duplicate the problem. Then contact the",
      "administrator of this service: ",
      "<A HREF=\"mailto:" + admin + "\">",
      "<ADDRESS>&lt;" + admin + "&gt;</ADDRESS>",
      "</A></BODY></HTML>",
  };
}

TEST(GatewayRun, FailureBecomesTheWholeErrorResponse) {
  struct Case {
    const char* label;
    const char* program;
    // (from, to) pairs applied to the standard profile before the run.
    std::vector<std::pair<std::string, std::string>> profile_edits;
    std::string extra_profile;
    const char* error_text;
    const char* software;
    const char* admin;
  };
  const Case cases[] = {
      {"missing form field after a short page head",
       "testMissingField",
       {},
       "",
       "Unknown form field (error #32757)",
       "Quillow-test",
       "webmaster@localhost"},
      // The page had written far more than the error response holds: none of
      // it may remain after the error response.
      {"failure after a long partial page",
       "testLongFailure",
       {},
       "",
       "Overflow (error #6)",
       "Quillow-test",
       "webmaster@localhost"},
      {"empty server values",
       "testMissingField",
       {{"Server Software=Quillow-test", "Server Software="},
        {"Server Admin=webmaster@localhost", "Server Admin="}},
       "",
       "Unknown form field (error #32757)",
       "",
       ""},
      {"form value file missing",
       "testEcho",
       {},
       "[Form External]\r\nNote=C:\\forms\\absent.txt 5\r\n",
       "Path not found (error #76)",
       "Quillow-test",
       "webmaster@localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SiteFixture site;
    CgiCall call = TestCall(c.program);
    call.extra_profile = c.extra_profile;
    std::string profile = StandardProfile(call);
    for (const auto& [from, to] : c.profile_edits) profile = Replaced(profile, from, to);
    // The profile is written by the test instead of RunProgram so it can carry the edits.
    const CgiResult result = RunProgramWithProfile(site, ProgramPath(call), profile);
    EXPECT_EQ(result.exit_status, 1);
    ASSERT_TRUE(result.output_exists);
    // Asserted before lines[2] is read. Only the first 2000 bytes are printed, because a long
    // partial page could remain.
    ASSERT_EQ(result.lines.size(), 19u) << result.raw.substr(0, 2000);
    // The date changes on every run, so only its shape is checked; that same line is then put into
    // the expected response.
    EXPECT_TRUE(IsDateLine(result.lines[2])) << result.lines[2];
    // Byte equality also proves that nothing of the partial page is left before or after the error
    // response.
    EXPECT_EQ(result.raw, PageBytes(ErrorResponse(result.lines[2], c.program, c.error_text,
                                                  c.software, c.admin)));
  }
}

TEST(GatewayRun, FailureBeforeTheResponseFileLeavesNoResponse) {
  struct Case {
    const char* label;
    const char* from;
    const char* to;
    const char* logged;
  };
  const Case cases[] = {
      {"server port out of range", "Server Port=80", "Server Port=70000", "Overflow (error #6)"},
      {"content length no number", "Content Length=0", "Content Length=many",
       "Type mismatch (error #13)"},
      {"output folder missing", "Output File={OUTPUT_FILE}", "Output File={OUTPUT_FILE}.d/out",
       "Path not found (error #76)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SiteFixture site;
    const CgiCall call = TestCall("testEcho");
    const std::string profile = Replaced(StandardProfile(call), c.from, c.to);
    // Fails the case if from is not in the profile, because an unedited profile would test
    // nothing.
    ASSERT_NE(profile, StandardProfile(call));
    const CgiResult result = RunProgramWithProfile(site, ProgramPath(call), profile);
    // Exit status 2 with no output file marks a failure while reading the profile, before any
    // response exists; the error goes only to standard error.
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_FALSE(result.output_exists);
    EXPECT_NE(result.standard_error.find(c.logged), std::string::npos) << result.standard_error;
  }
}

TEST(GatewayRun, StartWithoutCommandLineShowsTheStartMessages) {
  // No arguments, one blank argument, and two blank arguments.
  const std::vector<std::string> command_lines[] = {{}, {"   "}, {" ", "  "}};
  for (const auto& arguments : command_lines) {
    // The argument count, 0, 1 or 2, tells the cases apart.
    SCOPED_TRACE(arguments.size());
    SiteFixture site;
    TempFolder work;
    const ProcessResult result = RunProcess(std::string(QUILLOW_TEST_CGI_DIR) + "/testEcho.exe",
                                            arguments, site.root(), work.path());
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(result.standard_output,
              "Quillow: Ceci est un programme CGI pour le Web\n"
              "Quillow: Le programme principal n'est pas lancé\n");
    // A start without a command line writes no file in the work folder or the site root.
    EXPECT_TRUE(fs::is_empty(work.path()));
    EXPECT_TRUE(fs::is_empty(site.root()));
  }
}

}  // namespace
}  // namespace quillow::testing
