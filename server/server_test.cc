// The server end to end: the real quillow-server on a free loopback port,
// fixture programs behind /cgi-win/, a small site with links out of it, and
// after every request no request folder left behind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "server/test_client.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace quillow::server::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr char kHtml[] = "text/html; charset=windows-1252";

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The lines of an echoed profile page that begin with prefix, prefix removed.
std::vector<std::string> LinesAfter(const std::string& page, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream lines(page);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<quillow::testing::TempFolder>("quillow-server-test");
    root_ = folder_->path();
    const fs::path site = root_ / "site";
    WriteFile(site / "index.html", "<html>home</html>");
    WriteFile(site / "page.htm", "<html>caf\xE9</html>");
    WriteFile(site / "style.css", "body{}");
    WriteFile(site / "pic.GIF", "GIF89a");
    WriteFile(site / "withindex" / "index.html", "inner");
    fs::create_directories(site / "empty");
    // Drive C lies inside the document folder here, to show it is never served.
    WriteFile(site / "driveC" / "siteLedger.dat", "ledger");
    WriteFile(root_ / "outside" / "secret.txt", "top secret");
    fs::create_symlink(root_ / "outside" / "secret.txt", site / "escape");
    fs::create_symlink(root_ / "outside", site / "escapedir");
    fs::create_directories(root_ / "requests");

    // The run-time limit is roomy: a loaded machine still runs every fixture
    // well within it.
    std::vector<std::string> args = {QUILLOW_SERVER_BINARY,
                                     "--programs",
                                     QUILLOW_SERVER_FIXTURE_DIR,
                                     "--docroot",
                                     site.string(),
                                     "--tmpdir",
                                     (root_ / "requests").string(),
                                     "--port",
                                     "0",
                                     "--drive",
                                     "C=" + (site / "driveC").string(),
                                     "--timeout-ms",
                                     "5000",
                                     "--max-output",
                                     "1048576",
                                     "--max-body",
                                     "300000",
                                     "--max-header",
                                     "8192",
                                     "--max-programs",
                                     "2",
                                     "--server-admin",
                                     "admin@example.org"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_addopen(&files, 2, (root_ / "server.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(::posix_spawn(&server_pid_, argv[0], &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    ASSERT_THAT(line, StartsWith(prefix)) << ReadFile(root_ / "server.log");
    port_ = std::stoi(line.substr(prefix.size()));
  }

  static void TearDownTestSuite() {
    if (server_pid_ > 0) {
      ::kill(server_pid_, SIGTERM);
      ::waitpid(server_pid_, nullptr, 0);
    }
    folder_.reset();
  }

  static HttpResponse Send(const std::string& request) { return SendRaw(port_, request); }

  // What is left in the parent of the request folders.
  static std::vector<std::string> LeftBehind() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_ / "requests")) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  static inline std::unique_ptr<quillow::testing::TempFolder> folder_;
  static inline fs::path root_;
  static inline pid_t server_pid_ = -1;
  static inline int port_ = 0;
};

TEST_F(ServerTest, ProgramRepliesBecomeResponses) {
  struct Case {
    const char* label;
    std::string request;
    int code;
    std::string status_line_start;
    std::string body_part;
    std::string header;
    std::string header_value;
  };
  const Case cases[] = {
      {"parsed header gets status 200 and the charset",
       BuildRequest("GET", "/cgi-win/echoProfile.exe?a=1&b=%41"), 200, "HTTP/1.1 200",
       "Query String=a=1&b=%41\r\n", "Content-Type", kHtml},
      {"empty output is no content", BuildRequest("GET", "/cgi-win/writeNothing.exe"), 204,
       "HTTP/1.1 204", "", "", ""},
      {"direct reply passes through", BuildRequest("GET", "/cgi-win/directReply.exe"), 500,
       "HTTP/1.0 500", "<HTML><BODY>failed</BODY></HTML>\r\nsurplus", "X-Fixture", "direct"},
      {"non-zero exit without output", BuildRequest("GET", "/cgi-win/failSilently.exe"), 502,
       "HTTP/1.1 502", "failSilently.exe", "", ""},
      {"death by a signal", BuildRequest("GET", "/cgi-win/dieBySignal.exe"), 502, "HTTP/1.1 502",
       "signal", "", ""},
      {"output without a header", BuildRequest("GET", "/cgi-win/writeGarbage.exe"), 502,
       "HTTP/1.1 502", "", "", ""},
      {"output over the limit", BuildRequest("GET", "/cgi-win/writeTooMuch.exe"), 502,
       "HTTP/1.1 502", "", "", ""},
      {"unknown program", BuildRequest("GET", "/cgi-win/nothere.exe"), 404, "HTTP/1.1 404", "", "",
       ""},
      {"program name without .exe", BuildRequest("GET", "/cgi-win/echoProfile"), 404,
       "HTTP/1.1 404", "", "", ""},
      {"path in the program name", BuildRequest("GET", "/cgi-win/%2e%2e/cgi-win/echoProfile.exe"),
       404, "HTTP/1.1 404", "", "", ""},
      {"method a program does not answer", BuildRequest("DELETE", "/cgi-win/echoProfile.exe"), 405,
       "HTTP/1.1 405", "", "Allow", "GET, HEAD, POST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HttpResponse response = Send(c.request);
    EXPECT_EQ(response.code, c.code);
    EXPECT_THAT(response.status_line, StartsWith(c.status_line_start));
    EXPECT_THAT(response.body, HasSubstr(c.body_part));
    if (!c.header.empty()) {
      EXPECT_EQ(response.Header(c.header), c.header_value);
    }
    EXPECT_THAT(LeftBehind(), IsEmpty());
  }
}

TEST_F(ServerTest, StaticFilesStayInsideTheSite) {
  struct Case {
    const char* label;
    std::string request;
    int code;
    std::string body;  // the whole body of a 200
    std::string content_type;
  };
  const Case cases[] = {
      // Static pages carry no charset: their own meta element names it.
      {"index of the site", BuildRequest("GET", "/"), 200, "<html>home</html>", "text/html"},
      {"windows-1252 page", BuildRequest("GET", "/page.htm"), 200, "<html>caf\xE9</html>",
       "text/html"},
      {"style sheet", BuildRequest("GET", "/style.css"), 200, "body{}", "text/css"},
      {"picture, extension in capitals", BuildRequest("GET", "/pic.GIF"), 200, "GIF89a",
       "image/gif"},
      {"folder with an index", BuildRequest("GET", "/withindex/"), 200, "inner", "text/html"},
      {"folder without an index is not listed", BuildRequest("GET", "/empty/"), 404, "", ""},
      {"missing file", BuildRequest("GET", "/missing.htm"), 404, "", ""},
      {"dot-dot", BuildRequest("GET", "/../outside/secret.txt"), 403, "", ""},
      {"encoded dot-dot", BuildRequest("GET", "/%2e%2e/outside/secret.txt"), 403, "", ""},
      {"encoded dot-dot deeper", BuildRequest("GET", "/empty/%2E%2E/%2e%2e/outside/secret.txt"),
       403, "", ""},
      {"symbolic link to a file outside", BuildRequest("GET", "/escape"), 403, "", ""},
      {"symbolic link to a folder outside", BuildRequest("GET", "/escapedir/secret.txt"), 403, "",
       ""},
      {"drive folder", BuildRequest("GET", "/driveC/siteLedger.dat"), 403, "", ""},
      {"NUL in the path", BuildRequest("GET", "/index.html%00.gif"), 400, "", ""},
      {"post to a file", BuildRequest("POST", "/page.htm", {}, "a=1"), 405, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HttpResponse response = Send(c.request);
    EXPECT_EQ(response.code, c.code);
    if (c.code == 200) {
      EXPECT_EQ(response.body, c.body);
      EXPECT_EQ(response.Header("Content-Type"), c.content_type);
    } else {
      EXPECT_THAT(response.body, Not(HasSubstr("top secret")));
      EXPECT_THAT(response.body, Not(HasSubstr("ledger")));
    }
  }
}

TEST_F(ServerTest, ProfileDescribesTheRequest) {
  const std::string body = "methods=1&methods=2&methods=3&name=caf%E9&empty=";
  HttpResponse response = Send(BuildRequest(
      "POST", "/cgi-win/echoProfile.exe?x=%20y",
      {"Content-Type: application/x-www-form-urlencoded", "Accept: text/html, image/gif;q=0.5",
       "Authorization: Basic c2VjcmV0", "X-Custom: hello", "User-Agent: tester/1.0",
       "Referer: http://127.0.0.1/page.htm"},
      body));
  ASSERT_EQ(response.code, 200) << response.body;
  const std::string& page = response.body;
  const std::string expected_port = port_ <= 32767 ? std::to_string(port_) : "";
  for (const std::string& line : std::vector<std::string>{
           "[CGI]",
           "Server Software=Quillow-Server/1.0",
           "Server Port=" + expected_port,
           "Request Protocol=HTTP/1.1",
           "Server Admin=admin@example.org",
           "CGI Version=CGI/1.3a Win",
           "Request Method=POST",
           "Request Keep-Alive=No",
           "Executable Path=/cgi-win/echoProfile.exe",
           "Query String=x=%20y",
           "Remote Address=127.0.0.1",
           "Referer=http://127.0.0.1/page.htm",
           "User Agent=tester/1.0",
           "Authenticated Username=",
           "Content Type=application/x-www-form-urlencoded",
           "Content Length=" + std::to_string(body.size()),
           "Debug Mode=No",
           "X-Custom=hello",
           "[Accept]\r\ntext/html=Yes\r\nimage/gif=Yes\r\n",
           "[Form "
           "Literal]\r\nmethods=1\r\nmethods_1=2\r\nmethods_2=3\r\nname=caf\xE9\r\nempty=\r\n"}) {
    EXPECT_THAT(page, HasSubstr(line + "\r\n"));
  }
  EXPECT_THAT(LinesAfter(page, "GMT Offset="), Not(IsEmpty()));
  EXPECT_THAT(page, Not(HasSubstr("c2VjcmV0")));
  EXPECT_THAT(page, Not(HasSubstr("Authenticated Password")));

  // The program runs in its own request folder with a clean environment and
  // no descriptor of the server.
  std::vector<std::string> profile = LinesAfter(page, "profile=");
  ASSERT_EQ(profile.size(), 1u);
  EXPECT_EQ(LinesAfter(page, "cwd="),
            std::vector<std::string>{fs::path(profile[0]).parent_path().string()});
  EXPECT_EQ(fs::path(profile[0]).parent_path().parent_path(), root_ / "requests");
  EXPECT_EQ(LinesAfter(page, "fds:"), std::vector<std::string>{" 0 1 2"});
  for (const std::string& variable : LinesAfter(page, "env:")) {
    std::string name = variable.substr(0, variable.find('='));
    EXPECT_TRUE(name == "PATH" || name == "TZ" || name.rfind("QUILLOW_", 0) == 0) << name;
  }
  EXPECT_THAT(LinesAfter(page, "env:QUILLOW_DRIVE_C="),
              ::testing::ElementsAre((root_ / "site" / "driveC").string()));

  EXPECT_THAT(ReadFile(root_ / "server.log"),
              HasSubstr("notice: POST /cgi-win/echoProfile.exe: echoProfile was here"));
  EXPECT_THAT(LeftBehind(), IsEmpty());
}

TEST_F(ServerTest, ValuesThatDoNotFitALineLeaveTheProfile) {
  const std::string long_value(300, 'L');
  const std::string huge_value(70000, 'H');
  const std::string url_body = "long=" + long_value +
                               "&quoted=say+%22hi%22&lines=a%0D%0Ab&padded=+x+&huge=" + huge_value +
                               "&after=1";
  auto part = [](const std::string& name, const std::string& value) {
    return "--XyZzy\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
           "\r\n";
  };
  const std::string multipart_body =
      part("long", long_value) + part("quoted", "say \"hi\"") + part("lines", "a\r\nb") +
      part("padded", " x ") + part("huge", huge_value) +
      "--XyZzy\r\nContent-Disposition: form-data; name=\"f\"; filename=\"my file.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\nhello upload\r\n" +
      part("after", "1") + "--XyZzy--\r\n";
  struct Case {
    const char* label;
    std::string content_type;
    std::string body;
    bool has_upload;
  };
  const Case cases[] = {
      {"urlencoded", "application/x-www-form-urlencoded", url_body, false},
      {"multipart", "multipart/form-data; boundary=XyZzy", multipart_body, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HttpResponse response = Send(BuildRequest("POST", "/cgi-win/echoProfile.exe",
                                              {"Content-Type: " + c.content_type}, c.body));
    ASSERT_EQ(response.code, 200) << response.body;
    const std::string& page = response.body;
    EXPECT_THAT(page, HasSubstr("[Form Literal]\r\nafter=1\r\n"));
    EXPECT_THAT(LinesAfter(page, "long="), ::testing::ElementsAre(::testing::EndsWith(".val 300")));
    EXPECT_THAT(page, HasSubstr("external long=" + long_value + "\r\n"));
    EXPECT_THAT(page, HasSubstr("external quoted=say \"hi\"\r\n"));
    EXPECT_THAT(page, HasSubstr("external lines=a\r\nb\r\n"));
    EXPECT_THAT(page, HasSubstr("external padded= x \r\n"));
    EXPECT_THAT(LinesAfter(page, "huge="), ::testing::ElementsAre(::testing::EndsWith(" 70000")));
    EXPECT_THAT(page, HasSubstr("huge huge=" + huge_value + "\r\n"));
    if (c.has_upload) {
      std::vector<std::string> upload = LinesAfter(page, "f=[");
      ASSERT_EQ(upload.size(), 1u);
      EXPECT_THAT(upload[0], StartsWith((root_ / "requests").string() + "/quillow-"));
      EXPECT_THAT(upload[0], ::testing::EndsWith("] 12 text/plain binary [my file.txt]"));
      EXPECT_THAT(page, HasSubstr("upload f=hello upload\r\n"));
    }
    EXPECT_THAT(LeftBehind(), IsEmpty());
  }
}

TEST_F(ServerTest, RequestsOverTheLimitsOrWithBadFieldsAreRefused) {
  auto form = [](const std::string& body) {
    return BuildRequest("POST", "/cgi-win/echoProfile.exe",
                        {"Content-Type: application/x-www-form-urlencoded"}, body);
  };
  std::string chunked =
      "POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 2; ++i) chunked += "30d40\r\n" + std::string(200000, 'a') + "\r\n";
  chunked += "0\r\n\r\n";
  struct Case {
    const char* label;
    std::string request;
    int code;
  };
  const Case cases[] = {
      {"field name with brackets", form("a%5B0%5D=1"), 400},
      {"field name with an equals sign", form("a%3Db=1"), 400},
      {"field name with a control character", form("a%01b=1"), 400},
      {"empty field name", form("=x"), 400},
      {"form data that cannot be read", form("a=1;b=2"), 400},
      {"query field name with a bracket", BuildRequest("GET", "/cgi-win/echoProfile.exe?a]=1"),
       400},
      {"body announced over the limit",
       "POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
       "Content-Length: 400000\r\n\r\n",
       413},
      {"chunked body over the limit", chunked, 413},
      {"header fields over the limit",
       BuildRequest("GET", "/cgi-win/echoProfile.exe", {"X-Big: " + std::string(9000, 'b')}), 431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Send(c.request).code, c.code);
    EXPECT_THAT(LeftBehind(), IsEmpty());
  }
}

TEST_F(ServerTest, ProgramPastItsTimeIsKilledAndReaped) {
  const fs::path pid_file = root_ / "site" / "driveC" / "sleeper.pid";
  fs::remove(pid_file);
  HttpResponse response = Send(BuildRequest("GET", "/cgi-win/sleepPastLimit.exe"));
  EXPECT_EQ(response.code, 504);
  const std::string pid_text = ReadFile(pid_file);
  ASSERT_FALSE(pid_text.empty());
  // The program ignored SIGTERM; it is gone all the same.
  EXPECT_EQ(::kill(std::stoi(pid_text), 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_THAT(LeftBehind(), IsEmpty());
}

TEST_F(ServerTest, RequestsBeyondTheProgramBoundWaitTheirTurn) {
  std::vector<int> codes(6, 0);
  std::vector<std::thread> clients;
  for (size_t i = 0; i < codes.size(); ++i) {
    clients.emplace_back([&codes, i] {
      codes[i] = Send(BuildRequest("GET", "/cgi-win/echoProfile.exe?n=" + std::to_string(i))).code;
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_THAT(codes, ::testing::Each(200));
  EXPECT_THAT(LeftBehind(), IsEmpty());
}

}  // namespace
}  // namespace quillow::server::testing
