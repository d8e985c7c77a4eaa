// The server end to end: the real quillow-server on a free loopback port,
// fixture programs behind /cgi-win/, a small site with links out of it, and
// after every request no request folder left behind.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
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

using Clock = std::chrono::steady_clock;

// How long a server may take to say it listens, and to end when told to or
// when it refuses to start: many times what it takes on a loaded machine,
// and what a sanitized server takes to end (its leak check at exit).
constexpr std::chrono::seconds kServerPatience(20);

int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

// The pid of a child of the test once it has ended, waited for until the
// deadline; -1 while it still runs then.
pid_t WaitForChild(pid_t pid, Clock::time_point deadline, int* status) {
  for (;;) {
    pid_t ended = ::waitpid(pid, status, WNOHANG);
    if (ended != 0 && !(ended < 0 && errno == EINTR)) return ended;
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Kills and reaps the programs a server killed by force left running. They
// lead groups of their own, and the test, their subreaper, takes them in
// when the server is gone.
void KillProgramsLeftBehind() {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // "pid (command) state parent group ...": the command may hold anything.
    const std::string stat = ReadFile(entry.path() / "stat");
    const size_t command_end = stat.rfind(')');
    if (command_end == std::string::npos) continue;
    std::istringstream fields(stat.substr(command_end + 1));
    char state = 0;
    pid_t parent = 0;
    pid_t group = 0;
    if (!(fields >> state >> parent >> group) || parent != ::getpid() || group == ::getpgrp()) {
      continue;
    }
    ::kill(-group, SIGKILL);
    ::waitpid(std::stoi(name), nullptr, 0);
  }
}

// The status lines in bytes received: those at their start and after a
// line end.
size_t StatusLines(std::string_view received) {
  size_t count = received.substr(0, 7) == "HTTP/1." ? 1 : 0;
  for (size_t at = received.find("\r\nHTTP/1."); at != std::string_view::npos;
       at = received.find("\r\nHTTP/1.", at + 1)) {
    ++count;
  }
  return count;
}

// A quillow-server of the tests' own, started with the given arguments (and
// environment), stopped and reaped when it goes away. Every wait on it is
// bounded: a server that does not say it listens leaves port() 0, and one
// that does not end in time fails the test and is killed with its programs.
class ServerProcess {
 public:
  ServerProcess(std::vector<std::string> args, const fs::path& log,
                std::vector<std::string> environment = {}) {
    // The programs of a server killed by force come to the test, which ends
    // them, instead of running on after it.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (environment.empty()) {
      for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
    }
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_addopen(&files, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (::posix_spawn(&pid_, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    const Clock::time_point deadline = Clock::now() + kServerPatience;
    pollfd listening{out[0], POLLIN, 0};
    char c = 0;
    while (pid_ > 0 && Clock::now() < deadline &&
           ::poll(&listening, 1, MillisecondsUntil(deadline)) > 0 && ::read(out[0], &c, 1) == 1 &&
           c != '\n') {
      first_line_ += c;
    }
    ::close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    if (first_line_.rfind(prefix, 0) == 0) port_ = std::stoi(first_line_.substr(prefix.size()));
  }
  ~ServerProcess() { Stop(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Stops the server; its exit status.
  int Stop() { return StopBy(SIGTERM); }
  // Sends the server a signal and waits for its end: its exit status, or
  // 128 + the signal that ended it.
  int StopBy(int signal) {
    if (pid_ > 0) ::kill(pid_, signal);
    return WaitForEnd();
  }
  // The exit status of a server that ends by itself (refusing to start). A
  // server that is still there after kServerPatience is killed, and the status is -1.
  int WaitForEnd() {
    if (pid_ <= 0) return exit_status_;  // never started, or already reaped
    int status = 0;
    if (WaitForChild(pid_, Clock::now() + kServerPatience, &status) != pid_) {
      ADD_FAILURE() << "quillow-server (pid " << pid_ << ") did not end within "
                    << kServerPatience.count() << " s; killed with the programs it ran";
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
      KillProgramsLeftBehind();
    }
    pid_ = -1;
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return exit_status_;
  }

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& first_line() const { return first_line_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int exit_status_ = -1;
  std::string first_line_;
};

// Whether a process has ended: gone, or a zombie that its new parent has
// not reaped yet (a program whose server died, or a child of a program).
bool ProcessGone(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  size_t end_of_name = stat.rfind(") ");
  return end_of_name != std::string::npos && end_of_name + 2 < stat.size() &&
         (stat[end_of_name + 2] == 'Z' || stat[end_of_name + 2] == 'X');
}

bool GoneWithin(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!ProcessGone(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// The contents of a file a fixture program writes (a pid), once it is there
// (within 10 s); "" when it never comes.
std::string WaitForFile(const fs::path& path) {
  for (int i = 0; i < 500; ++i) {
    std::string text = ReadFile(path);
    if (!text.empty()) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "";
}

// Whether the log shows text within 5 s (a request's line comes once its
// answer has gone).
bool LogShows(const fs::path& log, const std::string& text, size_t from = 0) {
  for (int i = 0; i < 500; ++i) {
    std::string logged = ReadFile(log);
    if (logged.size() > from && logged.find(text, from) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The folders of requests in flight: the server keeps them in a private
// folder of its own under its --tmpdir.
std::vector<std::string> RequestFoldersUnder(const fs::path& tmpdir) {
  std::vector<std::string> names;
  for (const auto& parent : fs::directory_iterator(tmpdir)) {
    for (const auto& entry : fs::directory_iterator(parent.path())) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

std::vector<std::string> ServerArgs(const fs::path& site, const fs::path& tmpdir,
                                    std::vector<std::string> more) {
  std::vector<std::string> args = {QUILLOW_SERVER_BINARY, "--programs",  QUILLOW_SERVER_FIXTURE_DIR,
                                   "--docroot",           site.string(), "--tmpdir",
                                   tmpdir.string(),       "--port",      "0"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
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
    // The document folder is a checkout.
    WriteFile(site / ".git" / "config", "[core] top secret");
    WriteFile(root_ / "outside" / "secret.txt", "top secret");
    fs::create_symlink(root_ / "outside" / "secret.txt", site / "escape");
    fs::create_symlink(root_ / "outside", site / "escapedir");
    fs::create_directories(root_ / "requests");

    // The run-time limit is roomy: a loaded machine still runs every fixture
    // well within it.
    server_ = new ServerProcess(
        ServerArgs(site, root_ / "requests",
                   {"--drive", "C=" + (site / "driveC").string(), "--timeout-ms", "5000",
                    "--max-output", "1048576", "--max-body", "300000", "--max-header", "8192",
                    "--max-programs", "2", "--server-admin", "admin@example.org"}),
        root_ / "server.log");
    ASSERT_NE(server_->port(), 0) << server_->first_line() << ReadFile(root_ / "server.log");
    port_ = server_->port();
  }

  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
    folder_.reset();
  }

  static HttpResponse Send(const std::string& request) { return SendRaw(port_, request); }

  // What is left of request folders.
  static std::vector<std::string> LeftBehind() { return RequestFoldersUnder(root_ / "requests"); }

  static inline std::unique_ptr<quillow::testing::TempFolder> folder_;
  static inline fs::path root_;
  static inline ServerProcess* server_ = nullptr;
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
      // Refused folders answer as missing paths do.
      {"drive folder", BuildRequest("GET", "/driveC/siteLedger.dat"), 404, "", ""},
      // Names that begin with a dot too, however spelt.
      {"a checkout's own folder", BuildRequest("GET", "/.git/config"), 404, "", ""},
      {"a dot name encoded", BuildRequest("GET", "/%2egit/config"), 404, "", ""},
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
  // Request folders lie in the server's own private folder under --tmpdir.
  const fs::path parent = fs::path(profile[0]).parent_path().parent_path();
  EXPECT_EQ(parent.parent_path(), root_ / "requests");
  EXPECT_EQ(fs::status(parent).permissions() & fs::perms::all, fs::perms::owner_all);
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
      EXPECT_THAT(upload[0], StartsWith((root_ / "requests").string() + "/quillow-server-"));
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
      {"form data that cannot be read",
       BuildRequest("POST", "/cgi-win/echoProfile.exe",
                    {"Content-Type: multipart/form-data; boundary=B"},
                    "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno end"),
       400},
      {"query field name with a bracket", BuildRequest("GET", "/cgi-win/echoProfile.exe?a]=1"),
       400},
      {"body announced over the limit",
       "POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
       "Content-Length: 400000\r\n\r\n",
       413},
      {"chunked body over the limit", chunked, 413},
      {"header fields over the limit",
       BuildRequest("GET", "/cgi-win/echoProfile.exe", {"X-Big: " + std::string(9000, 'b')}), 431},
      // The profile would point at bytes the content file does not hold
      // (the same value in a body is passed).
      {"query field too long for the profile",
       BuildRequest("GET", "/cgi-win/echoProfile.exe?a=1&big=" + std::string(66000, 'q')), 414},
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

// Whatever a client sends, one request adds a few hundred bytes to the log:
// long texts are cut, saying how long they were.
TEST_F(ServerTest, ALogLineCarriesAFewHundredBytesWhateverTheClientSends) {
  const fs::path log = root_ / "server.log";
  struct Case {
    const char* label;
    std::string request;
    int code;
    std::string logged;  // in the log once the request is through
  };
  const Case cases[] = {
      {"a long target", BuildRequest("GET", "/" + std::string(50000, 't')), 404,
       "... (50001 bytes) 404 "},
      {"a long method", BuildRequest(std::string(5000, 'M'), "/index.html"), 405,
       "... (5000 bytes) /index.html 405 "},
      {"a long field name refused",
       BuildRequest("POST", "/cgi-win/echoProfile.exe",
                    {"Content-Type: application/x-www-form-urlencoded"},
                    "a[" + std::string(100000, 'n') + "]=1"),
       400, "POST /cgi-win/echoProfile.exe 400 "},
      {"a program echoing a long query on its standard error",
       BuildRequest("GET", "/cgi-win/noisyError.exe?q=" + std::string(3000, 'e')), 200,
       "GET /cgi-win/noisyError.exe 200 "},
      {"a program writing many short lines on its standard error",
       BuildRequest("GET", "/cgi-win/noisyError.exe?q=e"), 200, "GET /cgi-win/noisyError.exe 200 "},
      // A line of its own to a reader that splits lines as Unicode does.
      {"a target that would forge a line",
       BuildRequest("GET", "/x\u2028127.0.0.9 GET /cgi-win/wayPick.exe 200 811 7ms"), 400,
       "GET /x???127.0.0.9 GET /cgi-win/wayPick.exe 200 811 7ms 400 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t before = ReadFile(log).size();
    EXPECT_EQ(Send(c.request).code, c.code);
    EXPECT_TRUE(LogShows(log, c.logged, before));
    const std::string added = ReadFile(log).substr(before);
    EXPECT_LE(added.size(), 1024u) << added;
  }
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

// The program's whole process group is killed when the program ends, before
// the answer: a child it leaves behind (which would live 30 s) does not
// outlive its request. The kernel may finish the child off just after the
// answer has reached the client, so its end is awaited a little.
TEST_F(ServerTest, AChildAProgramLeavesBehindIsKilledWithTheProgram) {
  const fs::path pid_file = root_ / "site" / "driveC" / "child.pid";
  fs::remove(pid_file);
  HttpResponse response = Send(BuildRequest("GET", "/cgi-win/leaveChild.exe"));
  EXPECT_EQ(response.code, 200);
  EXPECT_EQ(response.body, "left a child");
  const std::string pid_text = ReadFile(pid_file);
  ASSERT_FALSE(pid_text.empty());
  EXPECT_TRUE(GoneWithin(std::stoi(pid_text), std::chrono::seconds(5)));
  EXPECT_THAT(LeftBehind(), IsEmpty());
}

// A client that shuts its sending side after its request is taken as gone,
// as the common proxies take it: its program is stopped and nothing
// answers. A static file is answered all the same.
TEST_F(ServerTest, AClientThatHalfClosesGetsNoProgramPage) {
  const fs::path pid_file = root_ / "site" / "driveC" / "sleeper.pid";
  fs::remove(pid_file);
  struct Case {
    const char* label;
    std::string target;
    int code;  // 0: no answer
  };
  const Case cases[] = {
      {"a program", "/cgi-win/sleepPastLimit.exe", 0},
      {"a static file", "/index.html", 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UniqueFd connection = ConnectTo(port_);
    const std::string request = "GET " + c.target + " HTTP/1.0\r\n\r\n";
    ASSERT_EQ(::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    ::shutdown(connection.get(), SHUT_WR);
    EXPECT_EQ(Exchange(connection, "").code, c.code);
  }
  const std::string pid_text = ReadFile(pid_file);
  // (The program may be stopped before it writes its pid.)
  if (!pid_text.empty()) {
    EXPECT_TRUE(GoneWithin(std::stoi(pid_text), std::chrono::seconds(5)));
  }
  EXPECT_TRUE(LogShows(root_ / "server.log", "GET /cgi-win/sleepPastLimit.exe 499"));
  EXPECT_THAT(LeftBehind(), IsEmpty());
}

TEST_F(ServerTest, RequestsThatCouldBeReadTwoWaysAreRefused) {
  using std::string_literals::operator""s;
  auto raw = [](const std::string& head, const std::string& rest = "") {
    return head + "\r\n" + rest;
  };
  const std::string close = "Connection: close\r\n";
  struct Case {
    const char* label;
    std::string request;
    int code;
  };
  const Case cases[] = {
      {"NUL in the target", raw("GET /index.html\0.gif HTTP/1.1\r\nHost: a\r\n"s + close), 400},
      {"NUL in the query",
       raw("GET /cgi-win/echoProfile.exe?a=1\0 HTTP/1.1\r\nHost: a\r\n"s + close), 400},
      {"control byte in the target", raw("GET /index.html\x01 HTTP/1.1\r\nHost: a\r\n" + close),
       400},
      {"HTTP/1.1 without Host", raw("GET /index.html HTTP/1.1\r\n" + close), 400},
      {"Content-Length beside Transfer-Encoding",
       raw("POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n" + close +
               "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n",
           "0\r\n\r\n"),
       400},
      {"two Content-Lengths",
       raw("POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n" + close +
               "Content-Length: 3\r\nContent-Length: 4\r\n",
           "a=12"),
       400},
      // Answered at once, not when the connection times out.
      {"unknown transfer coding",
       raw("POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n" + close +
           "Transfer-Encoding: gzip, chunked\r\n"),
       501},
      {"HTTP/1.0 without Host", raw("GET /index.html HTTP/1.0\r\n"), 200},
      // The library does not take it as the body's length; a proxy may.
      {"a blank before a header's colon",
       raw("POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n" + close +
               "Content-Length : 5\r\n",
           "a=123"),
       400},
      // An obsolete folded line, which a proxy in front may read otherwise.
      {"header line folded with a blank",
       raw("GET /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n" + close +
           "User-Agent: one\r\n two\r\n"),
       400},
      {"header line folded with a tab",
       raw("GET /index.html HTTP/1.1\r\nHost: a\r\nX-A: one\r\n\ttwo\r\n" + close), 400},
      {"empty and blank header values",
       raw("GET /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n" + close +
           "X-Empty:\r\nX-Blank:   \r\nUser-Agent:\tagent\r\n"),
       200},
      {"chunked body",
       raw("POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n" + close +
               "Content-Type: application/x-www-form-urlencoded\r\n"
               "Transfer-Encoding: chunked\r\n",
           "3\r\na=1\r\n0\r\n\r\n"),
       200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UniqueFd connection = ConnectTo(port_);
    const std::string received = ExchangeRaw(connection, c.request);
    // One answer: one status line, one header.
    EXPECT_EQ(StatusLines(received), 1u) << received;
    std::vector<HttpResponse> responses = ParseResponses(received);
    ASSERT_FALSE(responses.empty());
    EXPECT_EQ(responses[0].code, c.code);
  }
  EXPECT_THAT(LeftBehind(), IsEmpty());
}

// A request read whole, with or without a body, has its answer and the
// connection stays for the next one; a refusal that comes before a body is
// read closes it, the body never read.
TEST_F(ServerTest, AnswersKeepTheConnectionWhereTheRequestWasReadWhole) {
  auto kept = [](const std::string& method, const std::string& target,
                 const std::string& more = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: a\r\n" + more + "\r\n";
  };
  const std::string form = "a=1";
  const std::string post_with_body =
      kept("POST", "/cgi-win/echoProfile.exe",
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n") +
      form;
  struct Case {
    const char* label;
    std::string requests;  // pipelined on one connection
    std::vector<int> codes;
  };
  const Case cases[] = {
      {"files, refusals and programs, one after the other",
       kept("GET", "/index.html") + kept("GET", "/missing.htm") + kept("GET", "/.git/config") +
           kept("DELETE", "/page.htm") + kept("GET", "/cgi-win/nothere.exe") +
           kept("GET", "/cgi-win/echoProfile.exe?n=1") + kept("GET", "/index.html%00") +
           post_with_body + kept("GET", "/style.css", "Connection: close\r\n"),
       {200, 404, 404, 405, 404, 200, 400, 200, 200}},
      {"a refusal before a body is read",
       kept("POST", "/page.htm", "Content-Length: 3\r\n") + form + kept("GET", "/index.html"),
       {405}},
      {"a body announced over the limit",
       kept("POST", "/cgi-win/echoProfile.exe", "Content-Length: 400000\r\n") +
           kept("GET", "/index.html"),
       {413}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UniqueFd connection = ConnectTo(port_);
    std::vector<int> codes;
    for (const HttpResponse& response : ParseResponses(ExchangeRaw(connection, c.requests))) {
      codes.push_back(response.code);
    }
    EXPECT_EQ(codes, c.codes);
  }
  EXPECT_THAT(LeftBehind(), IsEmpty());
}

TEST_F(ServerTest, FormsAreReadAsBrowsersSendThem) {
  auto multipart = [](const std::string& boundary) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"methods\"\r\n\r\n1\r\n" +
           "--" + boundary + "\r\nContent-Disposition: form-data; name=\"flag\"\r\n\r\non\r\n" +
           "--" + boundary + "--\r\n";
  };
  const std::string long_value(300, 'v');
  struct Case {
    const char* label;
    std::string content_type;
    std::string body;
    std::string literal;  // the [Form Literal] section expected
  };
  const Case cases[] = {
      {"field without = last", "application/x-www-form-urlencoded", "methods=1&flag",
       "methods=1\r\nflag=\r\n"},
      {"field without = first", "application/x-www-form-urlencoded", "flag&methods=1",
       "flag=\r\nmethods=1\r\n"},
      {"newline after a long last value", "application/x-www-form-urlencoded",
       "methods=1&long=" + long_value + "\r\n", "methods=1\r\n"},
      {"one-character boundary", "multipart/form-data; boundary=B", multipart("B"),
       "methods=1\r\nflag=on\r\n"},
      {"quoted boundary with a parameter after it",
       "multipart/form-data; boundary=\"b-1\"; charset=windows-1252", multipart("b-1"),
       "methods=1\r\nflag=on\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HttpResponse response = Send(BuildRequest("POST", "/cgi-win/echoProfile.exe",
                                              {"Content-Type: " + c.content_type}, c.body));
    ASSERT_EQ(response.code, 200) << response.body;
    EXPECT_THAT(response.body, HasSubstr("[Form Literal]\r\n" + c.literal + "\r\n"));
  }
  HttpResponse response = Send(BuildRequest("POST", "/cgi-win/echoProfile.exe",
                                            {"Content-Type: application/x-www-form-urlencoded"},
                                            "long=" + long_value + "\r\n"));
  EXPECT_THAT(response.body, HasSubstr("external long=" + long_value + "\r\n"));
  EXPECT_THAT(LeftBehind(), IsEmpty());
}

TEST_F(ServerTest, FormsOverTheFieldAndFileLimitsAreRefusedBeforeAnythingIsWritten) {
  auto files = [](int count) {
    std::string body;
    for (int i = 0; i < count; ++i) {
      body += "--B\r\nContent-Disposition: form-data; name=\"f" + std::to_string(i) +
              "\"; filename=\"a.txt\"\r\n\r\nx\r\n";
    }
    return body + "--B--\r\n";
  };
  auto fields = [](int count) {
    std::string text = "f=0";
    for (int i = 1; i < count; ++i) text += "&f" + std::to_string(i) + "=1";
    return text;
  };
  struct Case {
    const char* label;
    std::string request;
    int code;
    std::string message;
  };
  const Case cases[] = {
      {"1,000 query fields", BuildRequest("GET", "/cgi-win/echoProfile.exe?" + fields(1000)), 200,
       ""},
      {"1,001 query fields", BuildRequest("GET", "/cgi-win/echoProfile.exe?" + fields(1001)), 413,
       "more than 1000 fields"},
      {"1,001 body fields",
       BuildRequest("POST", "/cgi-win/echoProfile.exe",
                    {"Content-Type: application/x-www-form-urlencoded"}, fields(1001)),
       413, "more than 1000 fields"},
      {"16 files",
       BuildRequest("POST", "/cgi-win/echoProfile.exe",
                    {"Content-Type: multipart/form-data; boundary=B"}, files(16)),
       200, "upload f15=x"},
      {"17 files",
       BuildRequest("POST", "/cgi-win/echoProfile.exe",
                    {"Content-Type: multipart/form-data; boundary=B"}, files(17)),
       413, "more than 16 files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HttpResponse response = Send(c.request);
    EXPECT_EQ(response.code, c.code);
    EXPECT_THAT(response.body, HasSubstr(c.message));
    EXPECT_THAT(LeftBehind(), IsEmpty());
  }
}

TEST_F(ServerTest, RequestsTheLibraryDropsLeaveNothingBehind) {
  // A request line longer than the server's buffers, and one whose query
  // holds so many fields that the library runs out of room for them.
  EXPECT_EQ(
      Send(BuildRequest("GET", "/cgi-win/echoProfile.exe?a=" + std::string(200000, 'x'))).code,
      414);
  std::string query = "f0=1";
  for (int i = 1; i < 8000; ++i) query += "&f" + std::to_string(i) + "=1";
  for (int i = 0; i < 20; ++i) {
    HttpResponse response = Send(BuildRequest("GET", "/cgi-win/echoProfile.exe?" + query));
    EXPECT_THAT(response.code, ::testing::AnyOf(0, 414, 431));
  }
  // A body left halfway: its request folder goes with its connection.
  {
    UniqueFd connection = ConnectTo(port_);
    ASSERT_TRUE(connection.valid());
    std::string head =
        "POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n"
        "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\na=";
    ASSERT_EQ(::send(connection.get(), head.data(), head.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(head.size()));
    for (int i = 0; i < 100 && LeftBehind().empty(); ++i) ::usleep(20000);
    EXPECT_THAT(LeftBehind(), Not(IsEmpty()));
  }
  for (int i = 0; i < 500 && !LeftBehind().empty(); ++i) ::usleep(20000);
  EXPECT_THAT(LeftBehind(), IsEmpty());
  EXPECT_EQ(Send(BuildRequest("GET", "/index.html")).code, 200);
}

// Sends bytes on every connection each quarter of a second, for 15 s at
// most, until it goes.
class Trickle {
 public:
  Trickle(std::vector<UniqueFd>* connections, std::string bytes)
      : thread_([this, connections, bytes = std::move(bytes)] {
          for (int round = 0; round < 60 && !stop_; ++round) {
            for (UniqueFd& connection : *connections) {
              ::send(connection.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
          }
        }) {}
  ~Trickle() {
    stop_ = true;
    thread_.join();
  }
  Trickle(const Trickle&) = delete;
  Trickle& operator=(const Trickle&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Servers of their own for the limits on connections and clients.
class HardenedServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(root_ / "site" / "index.html", "<html>home</html>");
    fs::create_directories(root_ / "requests");
    fs::create_directories(root_ / "drive");
  }
  void Start(std::vector<std::string> more) {
    // Drive C is always named: the tests never lean on a site laid out
    // beside the server.
    if (std::find(more.begin(), more.end(), "--drive") == more.end()) {
      more.insert(more.end(), {"--drive", "C=" + (root_ / "drive").string()});
    }
    server_.reset();  // a test may start a second one; one log at a time
    server_ = std::make_unique<ServerProcess>(ServerArgs(root_ / "site", root_ / "requests", more),
                                              root_ / "server.log");
    ASSERT_NE(server_->port(), 0) << ReadFile(root_ / "server.log");
  }
  int port() const { return server_->port(); }

  // per_address connections from each of the addresses 127.0.<network>.1,
  // .2, ..., each of which has sent start; those that cannot be made are
  // left out.
  std::vector<UniqueFd> OpenConnections(int network, int addresses, int per_address,
                                        const std::string& start, int receive_buffer = 0) const {
    std::vector<UniqueFd> connections;
    for (int address = 1; address <= addresses; ++address) {
      for (int i = 0; i < per_address; ++i) {
        UniqueFd connection =
            ConnectTo(port(), "127.0." + std::to_string(network) + "." + std::to_string(address),
                      receive_buffer);
        if (!connection.valid()) continue;
        ::send(connection.get(), start.data(), start.size(), MSG_NOSIGNAL);
        connections.push_back(std::move(connection));
      }
    }
    return connections;
  }

  // The status another client (127.0.0.2) gets for a program page within
  // 15 s, trying again while it is refused.
  int StatusForAnotherClient() const {
    int code = 0;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (code != 200 && std::chrono::steady_clock::now() < give_up) {
      code = SendRaw(port(), BuildRequest("GET", "/cgi-win/echoProfile.exe"), "127.0.0.2").code;
      if (code != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return code;
  }

  // Whether the server's log has a line matching pattern within seconds.
  bool LogMatches(const std::string& pattern, int seconds) const {
    const std::regex line(pattern);
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      if (std::regex_search(ReadFile(root_ / "server.log"), line)) return true;
      if (std::chrono::steady_clock::now() > give_up) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The server stops before its folder goes.
  quillow::testing::TempFolder folder_{"quillow-hardened-test"};
  fs::path root_ = folder_.path();
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(HardenedServerTest, IdleConnectionsOfOneAddressKeepNoOtherClientOut) {
  // A header deadline longer than the test: only the per-address limit lets
  // the other client in.
  Start({"--header-timeout-ms", "600000"});
  std::vector<UniqueFd> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(ConnectTo(port(), "127.0.0.1"));
  HttpResponse response =
      SendRaw(port(), BuildRequest("GET", "/cgi-win/echoProfile.exe"), "127.0.0.2");
  EXPECT_EQ(response.code, 200);
  // Beyond 32 connections of one address the server closes them at once.
  EXPECT_TRUE(ClosedByServer(idle.back(), 15));
}

TEST_F(HardenedServerTest, ClientsTricklingTheirHeaderAreCutAtTheDeadline) {
  Start({"--header-timeout-ms", "2000"});
  // 260 clients of 26 addresses, more than the server's connections: each
  // sends a header line now and then, never the end of its header.
  std::vector<UniqueFd> slow = OpenConnections(1, 26, 10, "GET /index.html HTTP/1.1\r\n");
  {
    Trickle trickle(&slow, "X: 1\r\n");
    EXPECT_EQ(StatusForAnotherClient(), 200);
    ASSERT_FALSE(slow.empty());
    EXPECT_TRUE(ClosedByServer(slow.front(), 15));
  }
  EXPECT_THAT(ReadFile(root_ / "server.log"),
              HasSubstr("quillow-server: a connection from 127.0.1.1 sent no whole request header "
                        "within 2000 ms; closed"));
}

TEST_F(HardenedServerTest, ClientsTooSlowWithTheirBodyOrTheirReplyAreCutForOthers) {
  // Far more than the kernel's buffers take for a client that reads nothing.
  const std::string big(8 << 20, 'b');
  WriteFile(root_ / "site" / "big.bin", big);
  struct Case {
    const char* label;
    std::string request;   // sent whole at once
    std::string trickled;  // then sent each quarter of a second
    int receive_buffer;
    std::string logged;  // what the log says of the connections cut
    // Once it is cut, what the client sends to finish its request, and the
    // fewest bytes a whole answer to it has.
    std::string finish;
    size_t whole_answer;
  };
  const std::string status_line = "HTTP/1.1 200 OK\r\n";
  const Case cases[] = {
      {"a body of a byte now and then",
       "POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 1000000\r\n\r\na=",
       "a", 0, " bytes of its body in ", std::string(1000000, 'a'), status_line.size()},
      {"a reply nobody reads", BuildRequest("GET", "/big.bin"), "", 4096, " of its reply ", "",
       big.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Start({"--body-timeout-ms", "1000", "--send-timeout-ms", "1000", "--min-rate", "500",
           "--max-spool", "1000000000"});
    // 8 addresses of 32 connections each, all that each may hold.
    std::vector<UniqueFd> slow = OpenConnections(5, 8, 32, c.request, c.receive_buffer);
    ASSERT_FALSE(slow.empty());
    const std::string cut_line =
        "quillow-server: a connection from 127\\.0\\.5\\.1 [^\n]*" + c.logged + "[^\n]*; closed";
    {
      Trickle trickle(&slow, c.trickled);
      EXPECT_EQ(StatusForAnotherClient(), 200);
      EXPECT_TRUE(LogMatches(cut_line, 15));
    }
    // A connection of the first address that the server has cut. Each one's
    // time runs from when the server read its header, and a loaded server
    // reads them in any order over a few of its checks: the first one made
    // may be cut a check later than the one the log speaks of.
    const size_t first_address = std::min<size_t>(slow.size(), 32);
    const UniqueFd* cut = nullptr;
    for (const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(15);
         cut == nullptr && std::chrono::steady_clock::now() < give_up;) {
      std::vector<pollfd> watched;
      for (size_t i = 0; i < first_address; ++i) watched.push_back({slow[i].get(), POLLRDHUP, 0});
      ::poll(watched.data(), watched.size(), 100);
      for (size_t i = 0; i < watched.size() && cut == nullptr; ++i) {
        if ((watched[i].revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) cut = &slow[i];
      }
    }
    ASSERT_NE(cut, nullptr) << "no connection of 127.0.5.1 was closed by the server";
    // It gets no whole answer however it goes on: its body sent whole now,
    // or its reply read on, is too late.
    ::send(cut->get(), c.finish.data(), c.finish.size(), MSG_NOSIGNAL);
    size_t received = 0;
    char chunk[65536];
    while (received < c.whole_answer) {
      const ssize_t n = ::recv(cut->get(), chunk, sizeof chunk, 0);
      if (n <= 0) break;
      received += static_cast<size_t>(n);
    }
    EXPECT_LT(received, c.whole_answer);
  }
}

TEST_F(HardenedServerTest, ClientsThatKeepTheMinimumRateAreServedHoweverLongTheyTake) {
  // A page the client reads in pieces, and a body it sends in pieces, over
  // about three seconds: three times the first allowance, at ten times the
  // minimum rate.
  std::string page;
  for (int i = 0; i < 60000; ++i) page += static_cast<char>(i % 251);
  WriteFile(root_ / "drive" / "page.out", "Content-type: application/octet-stream\r\n\r\n" + page);
  const std::string body = "a=" + std::string(59998, 'x');
  Start({"--body-timeout-ms", "1000", "--send-timeout-ms", "1000", "--min-rate", "2000"});
  struct Case {
    const char* label;
    std::string head;   // sent at once
    std::string paced;  // sent in 2,000-byte pieces, a tenth of a second apart
    int receive_buffer;
    size_t read_piece;  // bytes read each tenth of a second (0: all at once)
    std::string in_reply;
  };
  const Case cases[] = {
      {"a body in pieces",
       "POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\nConnection: close\r\n"
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n",
       body, 0, 0, "Content Length=60000\r\n"},
      {"a reply read in pieces", BuildRequest("GET", "/cgi-win/replayOutput.exe?page"), "", 4096,
       2000, "\r\n\r\n" + page},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    UniqueFd connection = ConnectTo(port(), "", c.receive_buffer);
    ASSERT_TRUE(connection.valid());
    ASSERT_EQ(::send(connection.get(), c.head.data(), c.head.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.head.size()));
    for (size_t at = 0; at < c.paced.size(); at += 2000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      std::string_view piece = std::string_view(c.paced).substr(at, 2000);
      ASSERT_EQ(::send(connection.get(), piece.data(), piece.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(piece.size()));
    }
    std::string reply;
    std::vector<char> chunk(c.read_piece > 0 ? c.read_piece : 65536);
    for (;;) {
      if (c.read_piece > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      ssize_t n = ::recv(connection.get(), chunk.data(), chunk.size(), 0);
      if (n <= 0) break;
      reply.append(chunk.data(), static_cast<size_t>(n));
    }
    EXPECT_THAT(reply, StartsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_THAT(reply, HasSubstr(c.in_reply));
  }
  EXPECT_THAT(ReadFile(root_ / "server.log"), Not(HasSubstr("; closed")));
}

TEST_F(HardenedServerTest, ProgramPagesAreSentFromTheirOutputFileByteForByte) {
  std::string binary;
  for (int i = 0; i < (3 << 20); ++i) binary += static_cast<char>((i * 31 + i / 4096) % 251);
  struct Case {
    const char* label;
    std::string output;  // what the program writes
    std::string status_line;
    std::vector<std::pair<std::string, std::string>> headers;  // among those sent
    std::string body;
  };
  const Case cases[] = {
      {"a parsed header and a large body",
       "Content-type: image/gif\r\n\r\n" + binary,
       "HTTP/1.1 200 OK",
       {{"Content-type", "image/gif"}, {"Content-Length", std::to_string(binary.size())}},
       binary},
      {"bare line feeds and a status",
       "Status: 404 Not Found\nContent-type: text/html\n\nmissing\n",
       "HTTP/1.1 404 Not Found",
       {{"Content-type", kHtml}, {"Content-Length", "8"}},
       "missing\n"},
      {"a direct reply",
       "HTTP/1.0 200 OK\r\nX-Fixture: direct\r\n\r\n" + binary.substr(0, 70000),
       "HTTP/1.0 200 OK",
       {{"X-Fixture", "direct"}, {"Content-Length", "70000"}},
       binary.substr(0, 70000)},
      {"a header alone",
       "Location: /next.htm\r\n\r\n",
       "HTTP/1.1 302 Found",
       {{"Location", "/next.htm"}, {"Content-Length", "0"}},
       ""},
  };
  Start({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile(root_ / "drive" / "case.out", c.output);
    HttpResponse response = SendRaw(port(), BuildRequest("GET", "/cgi-win/replayOutput.exe?case"));
    EXPECT_EQ(response.status_line, c.status_line);
    for (const auto& [name, value] : c.headers) EXPECT_EQ(response.Header(name), value) << name;
    EXPECT_TRUE(response.body == c.body) << response.body.size() << " bytes";
  }

  // A client that reads slowly: its request folder is gone, the server
  // holds the output file open and sends the page from there.
  WriteFile(root_ / "drive" / "case.out", cases[0].output);
  UniqueFd slow = ConnectTo(port(), "", 4096);
  const std::string request = BuildRequest("GET", "/cgi-win/replayOutput.exe?case");
  ASSERT_EQ(::send(slow.get(), request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  auto held_output = [this] {
    const fs::path fds = "/proc/" + std::to_string(server_->pid()) + "/fd";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fds, error)) {
      std::string target = fs::read_symlink(entry.path(), error).string();
      if (target.find("/response.out (deleted)") != std::string::npos) return true;
    }
    return false;
  };
  bool held = false;
  for (int i = 0; i < 250 && !held; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held = held_output();
  }
  EXPECT_TRUE(held);
  EXPECT_THAT(RequestFoldersUnder(root_ / "requests"), IsEmpty());
  HttpResponse response = Exchange(slow, "");
  EXPECT_EQ(response.code, 200);
  EXPECT_TRUE(response.body == binary) << response.body.size() << " bytes";
}

TEST_F(HardenedServerTest, BodiesOverTheSpoolBudgetAreRefusedWhileTheSiteAnswers) {
  // 400,000 bytes on disk at once, counted in blocks of 4096 bytes and an
  // entry of 64 for each file: big requests take 300,000 of them at most,
  // and one client 110,784, a request with a body of --max-body (its
  // folder, its body and its profile).
  Start({"--max-spool", "400000", "--max-body", "100000"});
  auto post = [](size_t length) {
    return BuildRequest("POST", "/cgi-win/echoProfile.exe",
                        {"Content-Type: application/x-www-form-urlencoded"},
                        "a=" + std::string(length - 2, 'x'));
  };
  std::string chunked =
      "POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\nConnection: close\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (int i = 0; i < 3; ++i) chunked += "2710\r\n" + std::string(10000, 'x') + "\r\n";
  chunked += "0\r\n\r\n";
  // Three clients hold bodies that take the big requests' part of the
  // budget (106,624, 102,528 and 86,144 bytes of it with their folders),
  // announced, one byte short, on kept connections; the test goes on once
  // the server has taken them.
  std::vector<UniqueFd> held;
  for (auto [source, length] :
       {std::pair{"127.0.0.3", 100000}, {"127.0.0.4", 95000}, {"127.0.0.5", 80000}}) {
    held.push_back(ConnectTo(port(), source));
    std::string head = post(length);
    head.erase(head.find("Connection: close\r\n"), 19);
    head.pop_back();
    ASSERT_EQ(::send(held.back().get(), head.data(), head.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(head.size()));
  }
  for (int i = 0; i < 300 && RequestFoldersUnder(root_ / "requests").size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(RequestFoldersUnder(root_ / "requests").size(), 3u);
  struct Case {
    const char* label;
    const char* source;
    std::string request;
    int code;
  };
  const Case cases[] = {
      {"a second big body of a client that holds its share", "127.0.0.3", post(20000), 503},
      {"an announced body over what is left", "127.0.0.6", post(20000), 503},
      {"a chunked body over what is left", "127.0.0.6", chunked, 503},
      // A client is held to its share whatever the shape of its requests.
      {"a form of a client that holds its share", "127.0.0.3", post(200), 503},
      {"a program page of a client that holds its share", "127.0.0.3",
       BuildRequest("GET", "/cgi-win/echoProfile.exe"), 503},
      // The last quarter of the budget is kept for small requests.
      {"a form of another client", "127.0.0.6", post(200), 200},
      {"a program page of a client that holds a big body within its share", "127.0.0.5",
       BuildRequest("GET", "/cgi-win/echoProfile.exe"), 200},
      {"a static page", "127.0.0.6", BuildRequest("GET", "/index.html"), 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HttpResponse response = SendRaw(port(), c.request, c.source);
    EXPECT_EQ(response.code, c.code);
    if (c.code == 503) {
      EXPECT_EQ(response.Header("Retry-After"), "10");
      EXPECT_THAT(response.body, HasSubstr("try again later"));
    }
  }
  // The held bodies' shares come back when their clients leave.
  held.clear();
  int code = 0;
  for (int i = 0; i < 100 && code != 200; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    code = SendRaw(port(), post(31000), "127.0.0.6").code;
  }
  EXPECT_EQ(code, 200);
  EXPECT_THAT(RequestFoldersUnder(root_ / "requests"), IsEmpty());
}

// What the request folders under tmpdir take on disk: their blocks, and
// their files and folders, an inode each.
struct DiskUse {
  uint64_t bytes = 0;
  uint64_t inodes = 0;
};

DiskUse DiskUseUnder(const fs::path& tmpdir) {
  DiskUse use;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(tmpdir, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    struct stat info {};
    if (::lstat(entry->path().c_str(), &info) != 0 || entry.depth() == 0) continue;
    use.bytes += static_cast<uint64_t>(info.st_blocks) * 512;
    ++use.inodes;
  }
  return use;
}

// The program requests under tmpdir whose profile is written: each waits
// for a slot, or runs.
int ProfilesUnder(const fs::path& tmpdir) {
  int count = 0;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(tmpdir, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    count += entry->path().filename() == "request.ini";
  }
  return count;
}

// The status of the answer a connection has (its first line read), 0 for
// one closed without an answer, -1 while none has come.
int AnswerCode(const UniqueFd& connection) {
  std::string received;
  for (;;) {
    pollfd ready{connection.get(), POLLIN, 0};
    if (::poll(&ready, 1, received.empty() ? 0 : 1000) <= 0) break;
    char chunk[4096];
    const ssize_t n = ::recv(connection.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n <= 0) break;
    received.append(chunk, static_cast<size_t>(n));
    if (received.find("\r\n") != std::string::npos) break;
  }
  if (received.empty()) {
    pollfd ready{connection.get(), POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0 ? 0 : -1;
  }
  return received.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(received.c_str() + 9) : 0;
}

// A form of many small values fans out into as many files, each a block
// and an inode. What a request puts on disk is held at that size against
// its client's share of --max-spool before it is written, so one client's
// connections full of such forms hold no more than its share, whatever the
// shape of its bodies; and the quarter of the budget kept for small
// requests still takes another client's form once others' fields have
// filled what they may.
TEST_F(HardenedServerTest, FormsThatFanOutIntoFilesHoldNoMoreThanTheirClientsShareOfTheDisk) {
  // 128 MiB on disk at once: a client's share is 16 MiB, and big requests
  // take 96 MiB at most.
  constexpr uint64_t kShare = 16 << 20;
  Start({"--max-spool", "134217728", "--max-body", "1048576", "--max-programs", "1", "--timeout-ms",
         "600000"});
  const fs::path requests = root_ / "requests";
  // A program holds the only slot: every program request after it waits
  // for it with its files written.
  const fs::path pid_file = root_ / "drive" / "sleeper.pid";
  UniqueFd sleeper = ConnectTo(port(), "127.0.0.9");
  const std::string sleep = BuildRequest("GET", "/cgi-win/sleepPastLimit.exe");
  ASSERT_EQ(::send(sleeper.get(), sleep.data(), sleep.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(sleep.size()));
  const std::string pid_text = WaitForFile(pid_file);
  ASSERT_FALSE(pid_text.empty());
  struct KillSleeper {
    pid_t pid;
    ~KillSleeper() {
      if (pid > 0) ::kill(pid, SIGKILL);
    }
  } kill_sleeper{std::stoi(pid_text)};
  const DiskUse before = DiskUseUnder(requests);

  // 1,000 values of one blank each, each a file of its own (a value with a
  // blank at its end leaves the profile): a body of 3,999 bytes, on a kept
  // connection.
  std::string body;
  for (int i = 0; i < 1000; ++i) body += "a=+&";
  body.pop_back();
  std::string fan_out = BuildRequest("POST", "/cgi-win/echoProfile.exe",
                                     {"Content-Type: application/x-www-form-urlencoded"}, body);
  fan_out.erase(fan_out.find("Connection: close\r\n"), 19);
  // Sends fan_out on per_address connections of each address
  // 127.0.7.<first>, ..., until each connection has its answer or its
  // request waits for the slot; the answers' codes (-1: waiting).
  std::vector<UniqueFd> connections;
  std::vector<int> codes;
  auto send_from = [&](int first, int addresses, int per_address) {
    const int waiting_before = ProfilesUnder(requests);
    const size_t from = connections.size();
    for (int address = first; address < first + addresses; ++address) {
      for (int i = 0; i < per_address; ++i) {
        connections.push_back(ConnectTo(port(), "127.0.7." + std::to_string(address)));
        ::send(connections.back().get(), fan_out.data(), fan_out.size(), MSG_NOSIGNAL);
        codes.push_back(-1);
      }
    }
    const auto give_up = Clock::now() + std::chrono::seconds(60);
    for (;;) {
      int answered = 0;
      for (size_t i = from; i < connections.size(); ++i) {
        if (codes[i] == -1) codes[i] = AnswerCode(connections[i]);
        answered += codes[i] != -1;
      }
      const int waiting = ProfilesUnder(requests) - waiting_before;
      if (answered + waiting >= static_cast<int>(connections.size() - from)) return;
      if (Clock::now() > give_up) {
        ADD_FAILURE() << answered << " answered and " << waiting << " waiting of "
                      << connections.size() - from;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  };
  auto waiting = [&] { return std::count(codes.begin(), codes.end(), -1); };

  // One address's 32 connections, each with such a form, waiting.
  send_from(1, 1, 32);
  const DiskUse after = DiskUseUnder(requests);
  const uint64_t held_bytes = after.bytes - before.bytes;
  const uint64_t held_inodes = after.inodes - before.inodes;
  ASSERT_LE(held_bytes, kShare) << held_inodes << " inodes, " << waiting() << " forms waiting";
  EXPECT_LE(held_inodes, kShare / 4096);
  EXPECT_GE(waiting(), 2) << "a client's share takes a few such forms";
  EXPECT_GT(held_bytes, kShare / 2);
  for (int code : codes) EXPECT_THAT(code, ::testing::AnyOf(-1, 503));

  // Ten more addresses fill what big requests may take: a form of many
  // files of another address is refused then, but a small form of another
  // client still fits.
  send_from(2, 10, 4);
  EXPECT_EQ(SendRaw(port(),
                    BuildRequest("POST", "/cgi-win/echoProfile.exe",
                                 {"Content-Type: application/x-www-form-urlencoded"}, body),
                    "127.0.7.20")
                .code,
            503);
  // A query's fields fan out the same way, and are held the same way.
  const HttpResponse query =
      SendRaw(port(), BuildRequest("GET", "/cgi-win/echoProfile.exe?" + body), "127.0.7.21");
  EXPECT_EQ(query.code, 503);
  EXPECT_EQ(query.Header("Retry-After"), "10");
  const int waiting_before = ProfilesUnder(requests);
  std::atomic<bool> answered{false};
  HttpResponse form;
  std::thread bystander([&] {
    form = SendRaw(port(),
                   BuildRequest("POST", "/cgi-win/echoProfile.exe",
                                {"Content-Type: application/x-www-form-urlencoded"}, "a=1&b=2&c"),
                   "127.0.0.2");
    answered = true;
  });
  // The form is taken: it waits for the slot with the others' forms.
  for (int i = 0; i < 500 && !answered && ProfilesUnder(requests) == waiting_before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(answered) << "the form was answered before the slot came free";
  // The others leave, their requests with them; then the slot goes.
  connections.clear();
  for (int i = 0; i < 1500 && RequestFoldersUnder(requests).size() > 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(kill_sleeper.pid, SIGKILL);
  kill_sleeper.pid = 0;
  bystander.join();
  EXPECT_EQ(form.code, 200) << form.body;
  EXPECT_THAT(LinesAfter(form.body, "a="), ::testing::ElementsAre("1"));
  for (int i = 0; i < 1500 && !RequestFoldersUnder(requests).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_THAT(RequestFoldersUnder(requests), IsEmpty());
}

TEST_F(HardenedServerTest, AClientThatLeavesFreesItsProgramAndItsSlot) {
  Start({"--timeout-ms", "600000", "--max-programs", "1", "--drive",
         "C=" + (root_ / "drive").string()});
  const fs::path pid_file = root_ / "drive" / "sleeper.pid";
  const std::string sleeper = BuildRequest("GET", "/cgi-win/sleepPastLimit.exe");
  UniqueFd running = ConnectTo(port());
  ASSERT_EQ(::send(running.get(), sleeper.data(), sleeper.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(sleeper.size()));
  for (int i = 0; i < 500 && ReadFile(pid_file).empty(); ++i) ::usleep(20000);
  const std::string pid_text = ReadFile(pid_file);
  ASSERT_FALSE(pid_text.empty());
  fs::remove(pid_file);
  // A second one waits for the only slot.
  UniqueFd waiting = ConnectTo(port());
  ASSERT_EQ(::send(waiting.get(), sleeper.data(), sleeper.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(sleeper.size()));
  ::usleep(300000);
  running.Reset();
  waiting.Reset();
  // The slot is free again well before the run-time limit: a second of
  // grace for the program to end, and room for a loaded sanitized run. The
  // waiting request never started its program.
  HttpResponse response =
      SendRaw(port(), BuildRequest("GET", "/cgi-win/echoProfile.exe"), "", std::chrono::seconds(8));
  EXPECT_EQ(response.code, 200) << "0: no reply, the slot of the program whose client left "
                                   "still taken";
  EXPECT_EQ(::kill(std::stoi(pid_text), 0), -1);
  EXPECT_FALSE(fs::exists(pid_file));
  EXPECT_THAT(RequestFoldersUnder(root_ / "requests"), IsEmpty());
  EXPECT_THAT(ReadFile(root_ / "server.log"), HasSubstr("GET /cgi-win/sleepPastLimit.exe 499"));
}

TEST_F(HardenedServerTest, OnlyTheServersOwnTemporaryFolderAndTheDrivesAreRefused) {
  // The site lies in the temporary folder itself; drive C is named with a
  // trailing slash and made after the start.
  const fs::path site = root_ / "site";
  Start({"--tmpdir", site.string(), "--drive", "C=" + (site / "later").string() + "/"});
  WriteFile(site / "later" / "siteLedger.dat", "ledger");
  std::vector<fs::path> private_folders;
  for (const auto& entry : fs::directory_iterator(site)) {
    if (entry.path().filename().string().rfind("quillow-server-", 0) == 0) {
      private_folders.push_back(entry.path());
    }
  }
  ASSERT_EQ(private_folders.size(), 1u);
  const fs::path private_folder = private_folders[0];
  EXPECT_EQ(fs::status(private_folder).permissions() & fs::perms::all, fs::perms::owner_all);
  WriteFile(private_folder / "probe.txt", "request data");
  struct Case {
    const char* label;
    std::string path;
    int code;
  };
  const Case cases[] = {
      {"the site under the temporary folder", "/", 200},
      {"the server's own request folders", "/" + private_folder.filename().string() + "/probe.txt",
       404},
      {"a drive made after the start", "/later/siteLedger.dat", 404},
      {"a missing file", "/nothing.txt", 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    HttpResponse response = SendRaw(port(), BuildRequest("GET", c.path));
    EXPECT_EQ(response.code, c.code);
    EXPECT_THAT(response.body, Not(HasSubstr("request data")));
    EXPECT_THAT(response.body, Not(HasSubstr("ledger")));
  }
  // The private folder goes with the server.
  fs::remove(private_folder / "probe.txt");
  EXPECT_EQ(server_->Stop(), 0);
  EXPECT_FALSE(fs::exists(private_folder));
}

// Every signal that would end the server stops it as SIGTERM does: the
// program it runs is stopped and reaped, its client's connection closed,
// every folder of the server removed, and the exit is clean. (Closing the
// terminal of ./run sends SIGHUP.)
TEST_F(HardenedServerTest, TerminatingSignalsStopTheServerAndItsProgramsCleanly) {
  const fs::path pid_file = root_ / "drive" / "sleeper.pid";
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGRTMIN + 1}) {
    SCOPED_TRACE(::sigabbrev_np(signal) != nullptr ? ::sigabbrev_np(signal) : "a real-time one");
    fs::remove(pid_file);
    Start({"--timeout-ms", "600000"});
    UniqueFd client = ConnectTo(port());
    const std::string request = BuildRequest("GET", "/cgi-win/sleepPastLimit.exe");
    ASSERT_EQ(::send(client.get(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    const std::string pid_text = WaitForFile(pid_file);
    ASSERT_FALSE(pid_text.empty());
    EXPECT_EQ(server_->StopBy(signal), 0);
    EXPECT_TRUE(ProcessGone(std::stoi(pid_text)));
    EXPECT_TRUE(ClosedByServer(client, 5));
    // Not even the server's private folder is left.
    EXPECT_TRUE(fs::is_empty(root_ / "requests"));
    EXPECT_THAT(ReadFile(root_ / "server.log"),
                HasSubstr("stopping on signal " + std::to_string(signal)));
  }
}

// A server killed outright cleans nothing up, but its programs die with it.
TEST_F(HardenedServerTest, AProgramDiesWithAServerKilledOutright) {
  Start({"--timeout-ms", "600000"});
  const std::string request = BuildRequest("GET", "/cgi-win/sleepPastLimit.exe");
  UniqueFd client = ConnectTo(port());
  ASSERT_EQ(::send(client.get(), request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  const std::string pid_text = WaitForFile(root_ / "drive" / "sleeper.pid");
  ASSERT_FALSE(pid_text.empty());
  EXPECT_EQ(server_->StopBy(SIGKILL), 128 + SIGKILL);
  EXPECT_TRUE(GoneWithin(std::stoi(pid_text), std::chrono::seconds(5)));
}

// Temp cleaners remove folders of /tmp that look idle: the server's private
// folder is made again by the next program request, with the same rights,
// and is still never served.
TEST_F(HardenedServerTest, APrivateFolderRemovedWhileRunningIsMadeAgain) {
  const fs::path site = root_ / "site";
  Start({"--tmpdir", site.string()});
  fs::path private_folder;
  for (const auto& entry : fs::directory_iterator(site)) {
    if (entry.path().filename().string().rfind("quillow-server-", 0) == 0) {
      private_folder = entry.path();
    }
  }
  ASSERT_FALSE(private_folder.empty());
  EXPECT_EQ(SendRaw(port(), BuildRequest("GET", "/cgi-win/echoProfile.exe")).code, 200);
  fs::remove_all(private_folder);
  // Many requests find it gone at once.
  std::vector<int> codes(8, 0);
  std::vector<std::thread> clients;
  for (size_t i = 0; i < codes.size(); ++i) {
    clients.emplace_back([this, &codes, i] {
      codes[i] = SendRaw(port(), BuildRequest("GET", "/cgi-win/echoProfile.exe")).code;
    });
  }
  for (std::thread& client : clients) client.join();
  EXPECT_THAT(codes, ::testing::Each(200));
  EXPECT_EQ(fs::status(private_folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_THAT(ReadFile(root_ / "server.log"),
              HasSubstr("the private folder " + private_folder.string() + " was gone; made again"));
  WriteFile(private_folder / "probe.txt", "request data");
  HttpResponse probe =
      SendRaw(port(), BuildRequest("GET", "/" + private_folder.filename().string() + "/probe.txt"));
  EXPECT_EQ(probe.code, 404);
  EXPECT_THAT(probe.body, Not(HasSubstr("request data")));
  fs::remove(private_folder / "probe.txt");
  EXPECT_EQ(server_->Stop(), 0);
  EXPECT_FALSE(fs::exists(private_folder));
}

// Started without folder options, the server serves the site laid out
// beside it, or refuses to start saying which option is missing.
// Reads one whole reply (its body as long as its Content-Length says) from a
// kept connection, piece bytes every pause at most; the bytes read.
std::string ReadOneReply(const UniqueFd& connection, size_t piece,
                         std::chrono::milliseconds pause) {
  std::string reply;
  std::vector<char> chunk(piece);
  size_t whole = std::string::npos;
  while (reply.size() < whole) {
    ssize_t n = ::recv(connection.get(), chunk.data(), chunk.size(), 0);
    if (n <= 0) break;
    reply.append(chunk.data(), static_cast<size_t>(n));
    size_t end = reply.find("\r\n\r\n");
    if (whole == std::string::npos && end != std::string::npos) {
      std::vector<HttpResponse> parsed = ParseResponses(reply.substr(0, end + 4));
      if (!parsed.empty()) whole = end + 4 + std::stoull(parsed[0].Header("Content-Length"));
    }
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
  return reply;
}

// A kept connection, as a browser keeps it: the request without
// "Connection: close".
std::string KeptRequest(std::string_view method, std::string_view target,
                        const std::vector<std::string>& extra_headers = {},
                        std::string_view body = {}) {
  std::string request = BuildRequest(method, target, extra_headers, body);
  request.erase(request.find("Connection: close\r\n"), 19);
  return request;
}

TEST_F(HardenedServerTest, AReplyTheClientStillReadsIsNotCutAsAnIdleConnection) {
  // More than the system holds for a client with a small window: the last
  // megabytes are still on their way long after the server handed them on.
  std::string big(4 << 20, 'r');
  WriteFile(root_ / "site" / "big.bin", big);
  Start({"--header-timeout-ms", "1000", "--idle-timeout-ms", "5000", "--send-timeout-ms", "1000",
         "--min-rate", "500"});
  UniqueFd connection = ConnectTo(port(), "", 16384);
  ASSERT_TRUE(connection.valid());
  const std::string request = KeptRequest("GET", "/big.bin");
  ASSERT_EQ(::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  // About a megabyte a second: thousands of times the minimum rate.
  std::string reply = ReadOneReply(connection, 32768, std::chrono::milliseconds(30));
  EXPECT_EQ(reply.size() >= big.size() ? reply.substr(reply.size() - big.size()) : "", big);
  // The same connection serves the next request.
  const std::string next = KeptRequest("GET", "/index.html");
  ASSERT_EQ(::send(connection.get(), next.data(), next.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(next.size()));
  EXPECT_THAT(ReadOneReply(connection, 65536, std::chrono::milliseconds(0)),
              ::testing::EndsWith("<html>home</html>"));
  // Then, idle, it is closed quietly: no client did anything wrong.
  EXPECT_TRUE(ClosedByServer(connection, 15));
  EXPECT_THAT(ReadFile(root_ / "server.log"), Not(HasSubstr("; closed")));
}

// Whether a kept connection is served a page: the reply read whole.
bool ServedOn(const UniqueFd& connection) {
  const std::string request = KeptRequest("GET", "/index.html");
  return ::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL) ==
             static_cast<ssize_t>(request.size()) &&
         ReadOneReply(connection, 65536, std::chrono::milliseconds(0))
                 .find("\r\n\r\n<html>home</html>") != std::string::npos;
}

// A client at its limit that closes a kept connection and opens another at
// once is let in: the one it closed stops counting then, not when the
// library reports its close, a little later.
TEST_F(HardenedServerTest, AClientAtItsLimitThatClosesAConnectionMayOpenAnotherAtOnce) {
  Start({"--max-per-address", "4"});
  const std::string client = "127.0.9.1";
  std::deque<UniqueFd> kept;
  for (int i = 0; i < 4; ++i) {
    kept.push_back(ConnectTo(port(), client));
    ASSERT_TRUE(ServedOn(kept.back())) << i;
  }
  int admitted = 0;
  for (int round = 0; round < 20; ++round) {
    kept.pop_front();  // closed
    kept.push_back(ConnectTo(port(), client));
    admitted += ServedOn(kept.back());
  }
  EXPECT_EQ(admitted, 20);
}

// A client that shuts its side of a connection whose reply it has not taken
// yet still has that connection, and its thread: it counts, and the client
// at its limit gets none more.
TEST_F(HardenedServerTest, AConnectionHalfClosedWithARequestInProgressStillCounts) {
  WriteFile(root_ / "site" / "big.bin", std::string(8 << 20, 'b'));
  Start({"--max-per-address", "2"});
  const std::string client = "127.0.9.2";
  UniqueFd idle = ConnectTo(port(), client);
  ASSERT_TRUE(ServedOn(idle));
  UniqueFd reading = ConnectTo(port(), client, 16384);
  const std::string request = KeptRequest("GET", "/big.bin");
  ASSERT_EQ(::send(reading.get(), request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  pollfd replying{reading.get(), POLLIN, 0};
  ASSERT_EQ(::poll(&replying, 1, 10000), 1) << "the reply has begun";
  ASSERT_EQ(::shutdown(reading.get(), SHUT_WR), 0);
  UniqueFd more = ConnectTo(port(), client);
  EXPECT_TRUE(ClosedByServer(more, 5));
  // The idle one, whose client has closed nothing, was never counted out.
  EXPECT_TRUE(ServedOn(idle));
}

TEST_F(HardenedServerTest, BytesSentEarlyBuyNoLongStall) {
  Start({"--body-timeout-ms", "1000", "--min-rate", "500"});
  // Half the body at once, then a byte every quarter of a second: over the
  // whole wait it is far ahead of the minimum rate, in every second behind.
  UniqueFd connection = ConnectTo(port());
  ASSERT_TRUE(connection.valid());
  std::string head =
      "POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 100000\r\n\r\na=" +
      std::string(49998, 'x');
  ASSERT_EQ(::send(connection.get(), head.data(), head.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(head.size()));
  std::vector<UniqueFd> one;
  one.push_back(std::move(connection));
  {
    Trickle trickle(&one, "x");
    EXPECT_TRUE(
        LogMatches("a connection from 127\\.0\\.0\\.1 sent only [0-9]+ bytes of its body "
                   "in the last [0-9]+ ms, slower than 500 bytes a second; closed",
                   15));
  }
  EXPECT_TRUE(ClosedByServer(one.front(), 15));
}

TEST_F(HardenedServerTest, TimeTheServerWasStoppedIsNoClientsFault) {
  Start({"--header-timeout-ms", "1000"});
  // A header begun before the server is stopped for three seconds and
  // finished while it is stopped.
  UniqueFd connection = ConnectTo(port());
  ASSERT_TRUE(connection.valid());
  const std::string request = KeptRequest("GET", "/index.html");
  const size_t half = request.size() / 2;
  ASSERT_EQ(::send(connection.get(), request.data(), half, MSG_NOSIGNAL),
            static_cast<ssize_t>(half));
  // The server has seen the first bytes (its checks run each quarter of a
  // second) before it stops.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  ASSERT_EQ(::kill(server_->pid(), SIGSTOP), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_EQ(::send(connection.get(), request.data() + half, request.size() - half, MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size() - half));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  ASSERT_EQ(::kill(server_->pid(), SIGCONT), 0);
  EXPECT_THAT(ReadOneReply(connection, 65536, std::chrono::milliseconds(0)),
              ::testing::EndsWith("<html>home</html>"));
  // The watchdog says what it found once it has run again, maybe after the
  // answer went out.
  EXPECT_TRUE(LogMatches("quillow-server: the server did not run for [0-9]+ ms", 15));
  EXPECT_THAT(ReadFile(root_ / "server.log"), Not(HasSubstr("; closed")));
}

TEST_F(HardenedServerTest, ADeadlineLaterThanHalfAMinuteIsKept) {
  // libmicrohttpd's own idle timer, once set to the idle time and half a
  // minute more, closed a connection by that time whatever its deadline
  // said: so this test waits past it, the one test that takes so long.
  Start({"--body-timeout-ms", "100000", "--idle-timeout-ms", "1000"});
  UniqueFd connection = ConnectTo(port());
  ASSERT_TRUE(connection.valid());
  const std::string request =
      BuildRequest("POST", "/cgi-win/echoProfile.exe",
                   {"Content-Type: application/x-www-form-urlencoded"}, "a=1");
  const size_t header = request.size() - 3;
  ASSERT_EQ(::send(connection.get(), request.data(), header, MSG_NOSIGNAL),
            static_cast<ssize_t>(header));
  std::this_thread::sleep_for(std::chrono::seconds(34));
  HttpResponse response = Exchange(connection, std::string_view(request).substr(header));
  EXPECT_EQ(response.code, 200);
  EXPECT_THAT(response.body, HasSubstr("Content Length=3\r\n"));
  EXPECT_THAT(ReadFile(root_ / "server.log"), Not(HasSubstr("; closed")));
}

TEST_F(HardenedServerTest, AClientThatTakesTooLittleOfItsRepliesIsCutWhateverItSendsMeanwhile) {
  WriteFile(root_ / "site" / "ten.bin", std::string(10 * 1024, 't'));
  struct Case {
    const char* label;
    std::vector<std::string> options;
    size_t piece;  // bytes read each quarter of a second
    std::string logged;
  };
  const Case cases[] = {
      {"a client that takes nothing",
       {"--send-timeout-ms", "1000", "--min-rate", "500"},
       0,
       "took nothing of its reply for 1000 ms"},
      {"a client that takes less than the minimum rate",
       {"--send-timeout-ms", "2000", "--min-rate", "40000"},
       2048,
       "took [0-9]+ bytes of its reply in [0-9]+ ms, slower than 40000 bytes a second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Start(c.options);
    // As an attacker would: a small window, a hundred GETs pipelined on a
    // kept connection, and a request sent each quarter of a second, more
    // often than any deadline of a client that takes too little.
    UniqueFd connection = ConnectTo(port(), "", 4096);
    ASSERT_TRUE(connection.valid());
    std::string pipelined;
    for (int i = 0; i < 100; ++i) pipelined += KeptRequest("GET", "/ten.bin");
    ASSERT_EQ(::send(connection.get(), pipelined.data(), pipelined.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(pipelined.size()));
    const std::string head = KeptRequest("HEAD", "/index.html");
    const std::regex cut_line("a connection from 127\\.0\\.0\\.1 " + c.logged + "; closed");
    std::vector<char> piece(std::max<size_t>(c.piece, 1));
    bool cut = false;
    for (int round = 0; round < 60 && !cut; ++round) {  // 15 s at most
      ::send(connection.get(), head.data(), head.size(), MSG_NOSIGNAL);
      if (c.piece > 0) ::recv(connection.get(), piece.data(), c.piece, MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      cut = std::regex_search(ReadFile(root_ / "server.log"), cut_line);
    }
    EXPECT_TRUE(cut) << ReadFile(root_ / "server.log");
    EXPECT_TRUE(ClosedByServer(connection, 15));
  }
}

TEST_F(HardenedServerTest, AHeaderHasItsTimeFromItsFirstBytePipelinedOrNot) {
  Start({"--header-timeout-ms", "1000", "--idle-timeout-ms", "8000"});
  // From one client, a request and half of the next one behind it.
  UniqueFd pipelined = ConnectTo(port(), "127.0.0.3");
  ASSERT_TRUE(pipelined.valid());
  const std::string request =
      KeptRequest("GET", "/index.html") + "GET /index.html HTTP/1.1\r\nHost: 127";
  ASSERT_EQ(::send(pipelined.get(), request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  EXPECT_THAT(ReadOneReply(pipelined, 65536, std::chrono::milliseconds(0)),
              ::testing::EndsWith("<html>home</html>"));
  // From another, two forms on a kept connection, each body followed by a
  // CR LF, as browsers once sent them: line ends between requests, which
  // begin none.
  UniqueFd forms = ConnectTo(port(), "127.0.0.4");
  ASSERT_TRUE(forms.valid());
  for (int i = 0; i < 2; ++i) {
    const std::string form =
        KeptRequest("POST", "/cgi-win/echoProfile.exe",
                    {"Content-Type: application/x-www-form-urlencoded"}, "a=1") +
        "\r\n";
    ASSERT_EQ(::send(forms.get(), form.data(), form.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(form.size()));
    EXPECT_THAT(ReadOneReply(forms, 65536, std::chrono::milliseconds(0)),
                HasSubstr("Content Length=3\r\n"))
        << i;
  }
  // From a third, two requests on a kept connection, each after an empty
  // line, which HTTP has a server skip before a request line (and the
  // library's header size leaves out): it begins no request either.
  UniqueFd blank_first = ConnectTo(port(), "127.0.0.5");
  ASSERT_TRUE(blank_first.valid());
  for (int i = 0; i < 2; ++i) {
    const std::string request = "\r\n" + KeptRequest("GET", "/index.html");
    ASSERT_EQ(::send(blank_first.get(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    EXPECT_THAT(ReadOneReply(blank_first, 65536, std::chrono::milliseconds(0)),
                ::testing::EndsWith("<html>home</html>"))
        << i;
  }
  // The half header is cut at its deadline, counted from the end of the
  // request before it, and the log says so; the forms' connection and the
  // third, idle, are closed quietly at their idle time.
  EXPECT_TRUE(
      LogMatches("a connection from 127\\.0\\.0\\.3 sent no whole request header within 1000 ms; "
                 "closed",
                 15));
  EXPECT_TRUE(ClosedByServer(pipelined, 15));
  EXPECT_TRUE(ClosedByServer(forms, 15));
  EXPECT_TRUE(ClosedByServer(blank_first, 15));
  EXPECT_THAT(ReadFile(root_ / "server.log"), Not(HasSubstr("from 127.0.0.4")));
  EXPECT_THAT(ReadFile(root_ / "server.log"), Not(HasSubstr("from 127.0.0.5")));
}

// The connections the server still holds open on its loopback port (IPv4),
// from /proc/net/tcp.
int OpenConnectionsOf(int port) {
  std::ifstream table("/proc/net/tcp");
  std::string line;
  std::getline(table, line);  // the column names
  int open = 0;
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    // Established, or closed by the client and not yet by the server.
    if (local.size() >= 5 && local.substr(local.size() - 5) == wanted &&
        (state == "01" || state == "08")) {
      ++open;
    }
  }
  return open;
}

TEST_F(HardenedServerTest, AHandfulOfAddressesCannotHoldEveryConnection) {
  Start({"--idle-timeout-ms", "600000"});
  // Ten addresses holding all the connections each may have: 320 in all,
  // more than the 256 the server once kept.
  std::vector<UniqueFd> idle = OpenConnections(7, 10, 32, "");
  ASSERT_EQ(idle.size(), 320u);
  EXPECT_EQ(StatusForAnotherClient(), 200);
  // None of them was closed for want of room.
  EXPECT_FALSE(ClosedByServer(idle.back(), 1));
  EXPECT_FALSE(ClosedByServer(idle.front(), 1));
  // Gone before the server is stopped, which then has no connection to
  // close on a loaded machine.
  idle.clear();
  for (int i = 0; i < 200 && OpenConnectionsOf(port()) > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

TEST(ServerDefaults, ServeTheLaidOutSiteOrRefuseToStart) {
  quillow::testing::TempFolder folder("quillow-defaults-test");
  const fs::path root = folder.path();
  struct Case {
    const char* label;
    bool docroot;
    bool drive_c;
    int exit_status;  // 0: it serves
    std::string message;
  };
  const Case cases[] = {
      {"the whole layout", true, true, 0, ""},
      {"no drive C", true, false, 2, "--drive C=DIR is missing"},
      {"no document folder", false, true, 2, "--docroot"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path layout = root / ("layout-" + std::to_string(&c - cases));
    fs::create_directories(layout / "cgi-win");
    fs::copy_file(QUILLOW_SERVER_BINARY, layout / "quillow-server");
    fs::copy_file(fs::path(QUILLOW_SERVER_FIXTURE_DIR) / "echoProfile.exe",
                  layout / "cgi-win" / "echoProfile.exe");
    if (c.docroot) WriteFile(layout / "site" / "docroot" / "index.html", "<html>home</html>");
    if (c.drive_c) {
      WriteFile(layout / "site" / "drive-c" / "VoraProj" / "AccessBase" / "contextes.mdb", "db");
    }
    fs::create_directories(layout / "requests");
    ServerProcess server({(layout / "quillow-server").string(), "--port", "0", "--tmpdir",
                          (layout / "requests").string()},
                         layout / "server.log", {"PATH=/usr/bin:/bin"});
    if (c.exit_status != 0) {
      EXPECT_EQ(server.WaitForEnd(), c.exit_status);
      EXPECT_THAT(ReadFile(layout / "server.log"), HasSubstr(c.message));
      continue;
    }
    ASSERT_NE(server.port(), 0) << ReadFile(layout / "server.log");
    EXPECT_EQ(SendRaw(server.port(), BuildRequest("GET", "/")).body, "<html>home</html>");
    for (const char* path : {"/drive-c/VoraProj/AccessBase/contextes.mdb",
                             "/site/drive-c/VoraProj/AccessBase/contextes.mdb",
                             "/../drive-c/VoraProj/AccessBase/contextes.mdb"}) {
      HttpResponse response = SendRaw(server.port(), BuildRequest("GET", path));
      EXPECT_NE(response.code, 200) << path;
      EXPECT_THAT(response.body, Not(HasSubstr("db"))) << path;
    }
    HttpResponse page = SendRaw(server.port(), BuildRequest("GET", "/cgi-win/echoProfile.exe"));
    EXPECT_EQ(page.code, 200);
    EXPECT_THAT(LinesAfter(page.body, "env:QUILLOW_DRIVE_C="),
                ::testing::ElementsAre(fs::canonical(layout / "site" / "drive-c").string()));
  }
}

// A command line the server cannot serve by is refused before it starts,
// saying what the option takes.
TEST(ServerDefaults, ACommandLineItCannotServeByIsRefusedSayingWhatIsTaken) {
  quillow::testing::TempFolder folder("quillow-options-test");
  const fs::path root = folder.path();
  fs::create_directories(root / "site");
  fs::create_directories(root / "drive");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"--max-body", "300000000"},
       "--max-spool 268435456 cannot hold a request with a body of --max-body 300000000"},
      {{"--port", "70000"}, "--port: bad value \"70000\": a whole number from 0 to 65535"},
      {{"--trusted-proxy", "10.0.0.0/8"},
       "--trusted-proxy: bad value \"10.0.0.0/8\": a numeric IPv4 or IPv6 address of one proxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> more = {"--drive", "C=" + (root / "drive").string()};
    more.insert(more.end(), c.args.begin(), c.args.end());
    ServerProcess server(ServerArgs(root / "site", root, more), root / "server.log");
    EXPECT_EQ(server.WaitForEnd(), 2);
    const std::string logged = ReadFile(root / "server.log");
    EXPECT_THAT(logged, HasSubstr("quillow-server: " + c.says)) << logged;
    EXPECT_THAT(logged, HasSubstr("usage: quillow-server"));
  }
}

// The private folder and the request folders, held open: never another's, remade once, cleaned up.
class PrivateFolderTest : public HardenedServerTest {
 protected:
  // A server started through the shell with its limits lowered first
  // (shell_limits: the arguments of ulimit, which sets the soft and the
  // hard limit); the site lies in its temporary folder.
  void StartLimited(const std::string& shell_limits, std::vector<std::string> more) {
    more.insert(more.end(), {"--drive", "C=" + (root_ / "drive").string()});
    std::vector<std::string> args = {"/bin/sh", "-c", "ulimit " + shell_limits + " && exec \"$@\"",
                                     "sh"};
    for (const std::string& arg : ServerArgs(site(), site(), more)) args.push_back(arg);
    server_.reset();
    server_ = std::make_unique<ServerProcess>(args, log());
    ASSERT_NE(server_->port(), 0) << ReadFile(log());
  }
  void StartInSite(std::vector<std::string> more = {}) {
    more.insert(more.end(), {"--tmpdir", site().string()});
    Start(more);
  }
  fs::path site() const { return root_ / "site"; }
  fs::path log() const { return root_ / "server.log"; }

  // The server's private folders in the site (its temporary folder).
  std::vector<fs::path> PrivateFolders() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(site())) {
      if (entry.path().filename().string().rfind("quillow-server-", 0) == 0) {
        found.push_back(entry.path());
      }
    }
    return found;
  }
  // What lies under a folder, at any depth.
  static std::vector<std::string> Everything(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
      found.push_back(entry->path().string());
    }
    return found;
  }
  // The request folders in a private folder.
  static std::vector<std::string> RequestFoldersIn(const fs::path& private_folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (auto entry = fs::directory_iterator(private_folder, error);
         !error && entry != fs::directory_iterator(); entry.increment(error)) {
      names.push_back(entry->path().filename().string());
    }
    return names;
  }
  // The new private folder the log names ("...; using NEW instead").
  std::string NewFolderInLog() const {
    const std::string logged = ReadFile(log());
    const std::string marker = "; using ";
    size_t at = logged.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    size_t end = logged.find(" instead", at);
    return end == std::string::npos ? "" : logged.substr(at, end - at);
  }

  static bool IsRoot() { return ::geteuid() == 0; }
};

// Requests that write into the request folder in every way: a body, a value
// that leaves the profile, an upload.
std::vector<std::string> RequestsOfEveryKind() {
  const std::string boundary = "b0undary";
  const std::string upload =
      "--" + boundary +
      "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"a.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\nuploaded bytes\r\n--" +
      boundary + "--\r\n";
  return {
      BuildRequest("GET", "/cgi-win/echoProfile.exe?a=1"),
      BuildRequest("POST", "/cgi-win/echoProfile.exe",
                   {"Content-Type: application/x-www-form-urlencoded"},
                   "short=1&long=" + std::string(300, 'v') + "&line=a%0Db"),
      BuildRequest("POST", "/cgi-win/echoProfile.exe",
                   {"Content-Type: multipart/form-data; boundary=" + boundary}, upload),
  };
}

TEST_F(PrivateFolderTest, APrivateFolderPathTakenByAnotherIsLeftForAFreshFolderOfItsOwn) {
  if (!IsRoot()) {
    std::printf(
        "[   NOTE   ] not root: the planted folder is the test's own, open to others "
        "(0777), not another user's\n");
  }
  struct Case {
    const char* label;
    bool link;  // a link at the path to the other folder, or the folder itself there
  };
  const Case cases[] = {
      {"a link to another user's open folder", true},
      {"another user's open folder in its place", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StartInSite();
    std::vector<fs::path> before = PrivateFolders();
    ASSERT_EQ(before.size(), 1u);
    const fs::path old_path = before[0];
    EXPECT_EQ(SendRaw(port(), RequestsOfEveryKind()[0]).code, 200);
    // A temp cleaner removes the folder; another user takes its path.
    fs::remove_all(old_path);
    const fs::path other = c.link ? root_ / "other" : old_path;
    fs::remove_all(root_ / "other");
    fs::create_directories(other);
    fs::permissions(other, fs::perms::all);
    if (IsRoot()) {
      ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    }
    if (c.link) fs::create_directory_symlink(other, old_path);
    // Whatever is made in the other folder, however briefly, is seen.
    UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch.valid());
    ASSERT_GE(::inotify_add_watch(watch.get(), other.c_str(), IN_CREATE | IN_MOVED_TO | IN_ATTRIB),
              0);
    for (int round = 0; round < 2; ++round) {
      for (const std::string& request : RequestsOfEveryKind()) {
        HttpResponse response = SendRaw(port(), request);
        EXPECT_EQ(response.code, 200) << response.body;
        EXPECT_THAT(response.body, Not(HasSubstr(old_path.string() + "/")));
      }
    }
    char events[4096];
    EXPECT_EQ(::read(watch.get(), events, sizeof events), -1) << "something was made there";
    EXPECT_THAT(Everything(other), IsEmpty());
    const fs::path fresh = NewFolderInLog();
    ASSERT_FALSE(fresh.empty()) << ReadFile(log());
    EXPECT_NE(fresh, old_path);
    EXPECT_EQ(fresh.parent_path(), site());
    EXPECT_EQ(fresh.filename().string().rfind("quillow-server-", 0), 0u);
    EXPECT_THAT(ReadFile(log()),
                HasSubstr("quillow-server: the private folder " + old_path.string()));
    EXPECT_EQ(fs::symlink_status(fresh).permissions() & fs::perms::all, fs::perms::owner_all);
    // The fresh folder is never served, nor what lies at the old path.
    WriteFile(fresh / "probe.txt", "request data");
    HttpResponse probe =
        SendRaw(port(), BuildRequest("GET", "/" + fresh.filename().string() + "/probe.txt"));
    EXPECT_EQ(probe.code, 404);
    EXPECT_THAT(probe.body, Not(HasSubstr("request data")));
    fs::remove(fresh / "probe.txt");
    EXPECT_EQ(server_->Stop(), 0);
    // Nothing of the other user's is touched; the server's own goes.
    EXPECT_TRUE(fs::is_directory(other));
    EXPECT_THAT(Everything(other), IsEmpty());
    EXPECT_FALSE(fs::exists(fresh));
    fs::remove(old_path);
    fs::remove_all(other);
  }
}

TEST_F(PrivateFolderTest, APrivateFolderRemovedUnderManyRequestsIsMadeAgainOnceForAll) {
  StartInSite({"--max-per-address", "100", "--max-programs", "32"});
  const fs::path private_folder = PrivateFolders().at(0);
  int failures = 0;
  for (int round = 0; round < 25 && failures == 0; ++round) {
    fs::remove_all(private_folder);
    std::vector<int> codes(32, 0);
    std::vector<std::thread> clients;
    for (size_t i = 0; i < codes.size(); ++i) {
      clients.emplace_back([this, &codes, i] {
        codes[i] = SendRaw(port(), BuildRequest("GET", "/cgi-win/writeNothing.exe")).code;
      });
    }
    for (std::thread& client : clients) client.join();
    for (int code : codes) failures += code != 204;
    EXPECT_THAT(codes, ::testing::Each(204)) << "round " << round;
  }
  EXPECT_EQ(PrivateFolders(), std::vector<fs::path>{private_folder});
  EXPECT_EQ(fs::symlink_status(private_folder).permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_THAT(ReadFile(log()), Not(HasSubstr("; using ")));
  EXPECT_THAT(RequestFoldersIn(private_folder), IsEmpty());
}

TEST_F(PrivateFolderTest, AHardFileSizeLimitBelowTheOutputLimitIsSaidAndProgramsStillAnswer) {
  // 8192 blocks: 4 MiB (dash) or 8 MiB (bash), below --max-output either way.
  StartLimited("-f 8192", {"--max-output", "67108864"});
  EXPECT_EQ(SendRaw(port(), BuildRequest("GET", "/cgi-win/echoProfile.exe")).code, 200);
  // A page of 2 MiB fits under the hard limit.
  HttpResponse large = SendRaw(port(), BuildRequest("GET", "/cgi-win/writeTooMuch.exe"));
  EXPECT_EQ(large.code, 200);
  EXPECT_EQ(large.body.size(), size_t{2} << 20);
  EXPECT_TRUE(LogShows(log(), "below --max-output")) << ReadFile(log());
}

// The soft limit of a resource as /proc says it for a process ("Max open
// files"): "" when it cannot be read.
std::string SoftLimitOf(pid_t pid, const std::string& resource) {
  std::istringstream lines(ReadFile("/proc/" + std::to_string(pid) + "/limits"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind(resource, 0) != 0) continue;
    std::istringstream fields(line.substr(resource.size()));
    std::string soft;
    fields >> soft;
    return soft;
  }
  return "";
}

// The server raises its own descriptor limit to the hard one for its
// connections; its programs get the limit it was started with.
TEST_F(PrivateFolderTest, ProgramsGetTheDescriptorLimitTheServerWasStartedWith) {
  rlimit descriptors{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &descriptors), 0);
  if (descriptors.rlim_max != RLIM_INFINITY && descriptors.rlim_max <= 256) {
    GTEST_SKIP() << "the hard descriptor limit is 256 or less: nothing to raise";
  }
  StartLimited("-S -n 256", {});
  EXPECT_NE(SoftLimitOf(server_->pid(), "Max open files"), "256") << "the server kept 256";
  HttpResponse page = SendRaw(port(), BuildRequest("GET", "/cgi-win/echoProfile.exe"));
  ASSERT_EQ(page.code, 200);
  EXPECT_EQ(LinesAfter(page.body, "nofile="), std::vector<std::string>{"256"});
}

TEST_F(PrivateFolderTest, ABodyPastTheFileSizeLimitIsRefusedAndTheServerGoesOn) {
  // 1024 blocks: 512 KiB or 1 MiB, below the body of 2 MiB.
  StartLimited("-f 1024", {});
  const std::string body = "a=" + std::string((2 << 20) - 2, 'x');
  HttpResponse refused =
      SendRaw(port(), BuildRequest("POST", "/cgi-win/echoProfile.exe",
                                   {"Content-Type: application/x-www-form-urlencoded"}, body));
  EXPECT_EQ(refused.code, 500);
  EXPECT_EQ(SendRaw(port(), BuildRequest("GET", "/cgi-win/echoProfile.exe")).code, 200);
  EXPECT_THAT(ReadFile(log()), Not(HasSubstr("stopping on signal")));
}

TEST_F(PrivateFolderTest, AProgramThatWroteNoWholeResponseIsABadGateway) {
  StartInSite();
  HttpResponse response = SendRaw(port(), BuildRequest("GET", "/cgi-win/writeHalfAndFail.exe"));
  EXPECT_EQ(response.code, 502);
  EXPECT_THAT(response.body, Not(HasSubstr("half a page")));
  EXPECT_TRUE(LogShows(log(), "writeHalfAndFail.exe wrote no whole response (exit status 2)"))
      << ReadFile(log());
  EXPECT_THAT(RequestFoldersIn(PrivateFolders().at(0)), IsEmpty());
}

TEST_F(PrivateFolderTest, RunningShortOfDescriptorsLeavesNoFolderAndBlamesNoProgram) {
  StartLimited("-n 96", {"--max-per-address", "200"});
  const fs::path private_folder = PrivateFolders().at(0);
  const std::string post = BuildRequest(
      "POST", "/cgi-win/echoProfile.exe", {"Content-Type: application/x-www-form-urlencoded"},
      "a=" + std::string(150000, 'x') + "&b=" + std::string(300, 'y'));
  std::vector<HttpResponse> responses(96);
  std::vector<std::thread> clients;
  for (size_t i = 0; i < responses.size(); ++i) {
    clients.emplace_back([&, i] { responses[i] = SendRaw(port(), post); });
  }
  for (std::thread& client : clients) client.join();
  int served = 0;
  for (const HttpResponse& response : responses) {
    EXPECT_NE(response.code, 502) << response.body;
    EXPECT_NE(response.code, 500) << response.body;
    if (response.code == 503) {
      EXPECT_NE(response.Header("Retry-After"), "");
    }
    served += response.code == 200;
  }
  EXPECT_GT(served, 0);
  // Folders whose removal failed go at the next sweep.
  for (int i = 0; i < 250 && !RequestFoldersIn(private_folder).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_THAT(RequestFoldersIn(private_folder), IsEmpty());
  EXPECT_EQ(SendRaw(port(), post).code, 200);
}

// Sends request on a connection of its own that does not ask to close, and
// expects one answer of status code with Connection: close, and the close.
void ExpectOneAnswerThenClose(int port, const std::string& request, int code) {
  UniqueFd connection = ConnectTo(port);
  ASSERT_TRUE(connection.valid());
  // A connection kept open fails the case here, long before it idles out.
  const std::string received = ExchangeRaw(connection, request, std::chrono::seconds(10));
  EXPECT_EQ(StatusLines(received), 1u) << received;
  std::vector<HttpResponse> responses = ParseResponses(received);
  if (responses.empty()) return;
  EXPECT_EQ(responses[0].code, code);
  EXPECT_EQ(responses[0].Header("Connection"), "close");
}

// Requests whose framing is in doubt, sent on connections kept for more.

// Behind each request, on a connection it does not ask to close, lies a whole
// request that a proxy in front would have sent as its body: the refusal is
// the one answer, and the connection is closed after it.
TEST_F(ServerTest, ARefusalForFramingInDoubtClosesTheConnectionUnreadBehindIt) {
  using std::string_literals::operator""s;
  const size_t log_from = ReadFile(root_ / "server.log").size();
  const std::string hidden = "GET /index.html HTTP/1.1\r\nHost: a\r\n\r\n";
  const std::string length = std::to_string(hidden.size());
  const std::string post = "POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n";
  struct Case {
    const char* label;
    std::string request;
    int code;
  };
  const Case cases[] = {
      {"a blank before a length's colon", post + "Content-Length : " + length + "\r\n\r\n" + hidden,
       400},
      {"a tab before a length's colon", post + "Content-Length\t: " + length + "\r\n\r\n" + hidden,
       400},
      {"a blank before a coding's colon", post + "Transfer-Encoding : chunked\r\n\r\n" + hidden,
       400},
      {"a length, then a folded line",
       post + "Content-Length: " + length + "\r\n x\r\n\r\n" + hidden, 400},
      {"a coding, then a folded line", post + "Transfer-Encoding: chunked\r\n\tx\r\n\r\n" + hidden,
       400},
      // The library takes such a line for the header's end.
      {"a line with an empty name", post + ": x\r\n" + hidden, 400},
      {"a line of a colon alone, LF lines", "GET /index.html HTTP/1.1\nHost: a\n:\n" + hidden, 400},
      {"a bare CR inside a line", post + "X: a\rContent-Length: " + length + "\r\n\r\n" + hidden,
       400},
      {"a NUL inside a value", post + "X: a\0Content-Length: "s + length + "\r\n\r\n" + hidden,
       400},
      {"a LF line among CR LF lines", "GET /index.html HTTP/1.1\r\nHost: a\nX: b\r\n\r\n" + hidden,
       400},
      {"lengths that differ, the first 0",
       post + "Content-Length: 0\r\nContent-Length: " + length + "\r\n\r\n" + hidden, 400},
      {"a NUL in the target", "GET /index.html\0.gif HTTP/1.1\r\nHost: a\r\n\r\n"s + hidden, 400},
      // Refused by the library before the server sees the header, and
      // answered by the server, once.
      {"a blank after a length", post + "Content-Length: " + length + " \r\n\r\n" + hidden, 400},
      {"a tab after a length, LF lines",
       "POST /cgi-win/echoProfile.exe HTTP/1.1\nHost: a\nContent-Length: " + length + "\t\n\n" +
           hidden,
       400},
      {"a length that is no number", post + "Content-Length: 1x\r\n\r\n" + hidden, 400},
      {"a length past 2^64", post + "Content-Length: 18446744073709551616\r\n\r\n" + hidden, 413},
      // Answered at once: the library would read its body until the
      // connection ends.
      {"chunked with a blank after it",
       post + "Transfer-Encoding: chunked \r\n\r\n3\r\na=1\r\n0\r\n\r\n" + hidden, 501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectOneAnswerThenClose(port_, c.request, c.code);
  }
  // A request the library refused has its line in the log, without a method.
  EXPECT_TRUE(LogShows(root_ / "server.log", " - /cgi-win/echoProfile.exe 413 ", log_from));
  // A refusal that leaves the framing in no doubt keeps the connection, as
  // an answer to a request read whole does: the request behind is answered.
  struct Kept {
    const char* label;
    std::string request;
    int code;
  };
  const Kept kept[] = {
      {"HTTP/1.1 without Host", "GET /index.html HTTP/1.1\r\n\r\n", 400},
      {"LF lines, blanks after a value", "GET /index.html HTTP/1.1\nHost: a\nX: b  \n\n", 200},
      // The library skips them, as a proxy in front does.
      {"blanks before a length", post + "Content-Length: \t 3\r\n\r\na=1", 200},
  };
  for (const Kept& k : kept) {
    SCOPED_TRACE(k.label);
    UniqueFd connection = ConnectTo(port_);
    ASSERT_TRUE(connection.valid());
    std::vector<int> codes;
    for (const HttpResponse& response :
         ParseResponses(ExchangeRaw(connection, k.request + hidden + BuildRequest("GET", "/"),
                                    std::chrono::seconds(10)))) {
      codes.push_back(response.code);
    }
    EXPECT_EQ(codes, std::vector<int>({k.code, 200, 200}));
  }
  EXPECT_THAT(LeftBehind(), IsEmpty());
}

// A body in chunks that goes on past --max-body (300,000 bytes here) is
// refused as soon as it passes it, on a connection it did not ask to close,
// and the connection is closed: the body is not read on to its end.
TEST_F(ServerTest, AChunkedBodyIsRefusedAsSoonAsItPassesTheLimit) {
  const size_t log_from = ReadFile(root_ / "server.log").size();
  UniqueFd connection = ConnectTo(port_);
  ASSERT_TRUE(connection.valid());
  const std::string head =
      "POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
  ASSERT_EQ(::send(connection.get(), head.data(), head.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(head.size()));
  // 10,000 bytes every 20 ms: past the limit within a second or so, and 30 s
  // to send them all.
  constexpr int kChunks = 1500;
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread sender([&] {
    const std::string chunk = "2710\r\n" + std::string(10000, 'a') + "\r\n";
    for (int i = 0; i < kChunks && !stop; ++i) {
      if (::send(connection.get(), chunk.data(), chunk.size(), MSG_NOSIGNAL) !=
          static_cast<ssize_t>(chunk.size())) {
        return;  // the server has closed the connection
      }
      ++sent;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const std::string received = ExchangeRaw(connection, "", std::chrono::seconds(20));
  const int sent_by_then = sent;
  stop = true;
  sender.join();
  EXPECT_LT(sent_by_then, kChunks) << "the answer came once the whole body was sent";
  EXPECT_EQ(StatusLines(received), 1u) << received;
  std::vector<HttpResponse> responses = ParseResponses(received);
  ASSERT_EQ(responses.size(), 1u) << received;
  EXPECT_EQ(responses[0].code, 413);
  EXPECT_EQ(responses[0].Header("Connection"), "close");
  EXPECT_EQ(responses[0].Header("Content-Type"), kHtml);
  EXPECT_THAT(responses[0].body, HasSubstr("the request body is larger than 300000 bytes"));
  EXPECT_TRUE(LogShows(root_ / "server.log", "POST /cgi-win/echoProfile.exe 413 ", log_from));
  EXPECT_THAT(LeftBehind(), IsEmpty());
}

// Requests and bodies whose lines the server could not see, and descriptors run short.

// A method that is no token, and a body in chunks (whose chunk lines and
// trailer the library reads without the server seeing them), are answered
// once and the connection closed, on a connection they do not ask to close:
// the request behind them is never read.
TEST_F(ServerTest, AMethodThatIsNoTokenOrABodyInChunksClosesTheConnectionAfterItsAnswer) {
  using std::string_literals::operator""s;
  const std::string hidden = "GET /index.html HTTP/1.1\r\nHost: a\r\n\r\n";
  const std::string chunked =
      "POST /cgi-win/echoProfile.exe HTTP/1.1\r\nHost: a\r\n"
      "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* label;
    std::string request;
    int code;
  };
  const Case cases[] = {
      {"a CR inside the method", "GE\rT /index.html HTTP/1.1\r\nHost: a\r\n\r\n" + hidden, 400},
      {"a control byte inside the method",
       "GE\x01T /index.html HTTP/1.1\r\nHost: a\r\n\r\n" + hidden, 400},
      {"a NUL inside the method", "GE\0T /index.html HTTP/1.1\r\nHost: a\r\n\r\n"s + hidden, 400},
      {"a body in chunks", chunked + "3\r\na=1\r\n0\r\n\r\n" + hidden, 200},
      {"chunk lines of two kinds", chunked + "3\r\na=1\n0\r\n\r\n" + hidden, 200},
      {"the last chunk's line and the end of two kinds", chunked + "3\r\na=1\r\n0\r\n\n" + hidden,
       200},
      {"a bare CR in a chunk extension", chunked + "3;x\ry\r\na=1\r\n0\r\n\r\n" + hidden, 200},
      {"a folded trailer line", chunked + "3\r\na=1\r\n0\r\nX: y\r\n z\r\n\r\n" + hidden, 200},
      {"a bare CR in a trailer line", chunked + "3\r\na=1\r\n0\r\nX: y\rZ: 1\r\n\r\n" + hidden,
       200},
      {"a NUL in a trailer line", chunked + "3\r\na=1\r\n0\r\nX: y\0z\r\n\r\n"s + hidden, 200},
      {"trailer lines of two kinds", chunked + "3\r\na=1\r\n0\r\nX: y\nZ: 1\r\n\r\n" + hidden, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectOneAnswerThenClose(port_, c.request, c.code);
  }
  EXPECT_THAT(LeftBehind(), IsEmpty());
}

// Kept connections to the server at port, each holding its socket alone,
// until the server can take no more: the answer that says so (a 503, or
// whatever it gives instead) in *refusal. A test that fails stops it.
std::vector<UniqueFd> TakeEveryDescriptor(int port, HttpResponse* refusal) {
  std::vector<UniqueFd> kept;
  for (int i = 0; i < 100; ++i) {
    UniqueFd connection = ConnectTo(port);
    EXPECT_TRUE(connection.valid());
    const std::string page = KeptRequest("GET", "/index.html");
    EXPECT_EQ(::send(connection.get(), page.data(), page.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(page.size()));
    std::vector<HttpResponse> replies =
        ParseResponses(ReadOneReply(connection, 65536, std::chrono::milliseconds(0)));
    if (replies.size() != 1 || replies[0].code != 200) {
      if (!replies.empty()) *refusal = replies[0];
      kept.push_back(std::move(connection));
      return kept;
    }
    // A request that opens nothing: its answer comes once the page's file
    // has been closed, so that each connection holds its socket alone.
    const std::string missing = KeptRequest("GET", "/missing.htm");
    EXPECT_EQ(::send(connection.get(), missing.data(), missing.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(missing.size()));
    replies = ParseResponses(ReadOneReply(connection, 65536, std::chrono::milliseconds(0)));
    EXPECT_EQ(replies.size(), 1u);
    kept.push_back(std::move(connection));
  }
  ADD_FAILURE() << "the server took 100 connections with 20 descriptors";
  return kept;
}

// The times the log says libmicrohttpd could not accept a connection for
// want of a descriptor, lines folded into "... and N more like it" counted.
int AcceptShortagesIn(const std::string& logged) {
  const std::regex folded(R"(\.\.\. and ([0-9]+) more like it$)");
  int count = 0;
  std::istringstream lines(logged);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find("microhttpd: Hit process or system resource limit") == std::string::npos) {
      continue;
    }
    std::smatch more;
    count += std::regex_search(line, more, folded) ? std::stoi(more[1]) : 1;
  }
  return count;
}

// Kept connections take the server's descriptors one by one, each its
// socket, until the last one left: a page that is there, which the server
// cannot open for want of one, is not answered as missing. (The server
// takes at least 16 connections, as many as it has descriptors here: it
// lowers --max-connections to that, and says so.)
TEST_F(PrivateFolderTest, APageTheServerCannotOpenForWantOfDescriptorsIsNotMissing) {
  StartLimited("-n 20", {"--max-per-address", "200", "--max-connections", "200"});
  EXPECT_TRUE(LogShows(
      log(),
      "--max-connections 200 lowered to 16: the descriptor limit (20) leaves room for no more"))
      << ReadFile(log());
  HttpResponse refusal;
  std::vector<UniqueFd> kept = TakeEveryDescriptor(port(), &refusal);
  EXPECT_NE(refusal.code, 404) << "the page was answered as missing";
  EXPECT_EQ(refusal.code, 503) << refusal.body;
  EXPECT_EQ(refusal.Header("Retry-After"), "2");
  EXPECT_TRUE(LogShows(log(), "Too many open files")) << ReadFile(log());
}

// With every descriptor taken, clients that come wait to be accepted, and
// the server tries again a few times a second, not in a loop that takes a
// processor's whole time (thousands of tries a second).
TEST_F(PrivateFolderTest, AServerOutOfDescriptorsWaitsBetweenItsTriesToAcceptMore) {
  StartLimited("-n 20", {"--max-per-address", "200"});
  HttpResponse refusal;
  std::vector<UniqueFd> kept = TakeEveryDescriptor(port(), &refusal);
  ASSERT_EQ(refusal.code, 503) << refusal.body;
  std::vector<UniqueFd> waiting;
  for (int i = 0; i < 3; ++i) waiting.push_back(ConnectTo(port()));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // The log is whole once the server has stopped.
  EXPECT_EQ(server_->Stop(), 0);
  const int tries = AcceptShortagesIn(ReadFile(log()));
  EXPECT_GT(tries, 0) << ReadFile(log());
  EXPECT_LT(tries, 200) << "tries to accept in a little more than a second";
}

// The processes and threads of a user now, as the system counts them
// against its process limit (by their real user).
int ProcessesOfUser(uid_t user) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::istringstream lines(ReadFile(entry.path() / "status"));
    std::string line;
    bool ours = false;
    while (std::getline(lines, line)) {
      if (line.rfind("Uid:", 0) == 0) ours = std::stoul(line.substr(4)) == user;
      if (ours && line.rfind("Threads:", 0) == 0) count += std::stoi(line.substr(8));
    }
  }
  return count;
}

// Every process the user may still have, taken by sleeping children of a
// process of that user under the same process limit, until the test lets
// them go: a child of the test that becomes the user, makes children until
// the system refuses one, and says how many it made. It calls only what a
// child of a test with threads may call.
class ProcessHog {
 public:
  ProcessHog(uid_t user, rlim_t limit) : children_(limit + 1, 0) {
    int made[2];
    int release[2];
    if (::pipe2(made, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(made[0]);
      ::close(release[1]);
      const rlimit processes{limit, limit};
      const gid_t group = static_cast<gid_t>(user);
      if (::setrlimit(RLIMIT_NPROC, &processes) != 0 || ::setgroups(0, nullptr) != 0 ||
          ::setresgid(group, group, group) != 0 || ::setresuid(user, user, user) != 0) {
        ::_exit(1);
      }
      int count = 0;
      while (count < static_cast<int>(children_.size())) {
        const pid_t child = ::fork();
        if (child == 0) {
          for (;;) ::pause();
        }
        if (child < 0) break;
        children_[count++] = child;
      }
      if (::write(made[1], &count, sizeof count) != sizeof count) ::_exit(1);
      char c = 0;
      while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
      }
      for (int i = 0; i < count; ++i) {
        ::kill(children_[i], SIGKILL);
        ::waitpid(children_[i], nullptr, 0);
      }
      ::_exit(0);
    }
    ::close(made[1]);
    ::close(release[0]);
    release_ = release[1];
    pollfd said{made[0], POLLIN, 0};
    if (pid_ > 0 && ::poll(&said, 1, 10000) > 0 &&
        ::read(made[0], &made_, sizeof made_) != sizeof made_) {
      made_ = 0;
    }
    ::close(made[0]);
  }
  ~ProcessHog() {
    if (release_ >= 0) ::close(release_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  ProcessHog(const ProcessHog&) = delete;
  ProcessHog& operator=(const ProcessHog&) = delete;

  int made() const { return made_; }

 private:
  std::vector<pid_t> children_;
  pid_t pid_ = -1;
  int release_ = -1;
  int made_ = 0;
};

// Each connection a thread, each program a process: under a process limit
// the server takes as many connections as leave room for its programs, and
// says so; a program that cannot start for want of a process is the
// server's shortage, answered 503 with Retry-After, as one for want of a
// descriptor is. The system holds no process of root to the limit, so the
// server runs as a user of its own (a user id no process has).
TEST_F(PrivateFolderTest, UnderAProcessLimitProgramsKeepTheirRoomAndAShortageIsTriedAgain) {
  const char* prlimit = "/usr/bin/prlimit";
  const char* setpriv = "/usr/bin/setpriv";
  if (!IsRoot() || !fs::exists(prlimit) || !fs::exists(setpriv)) {
    GTEST_SKIP() << "needs root, prlimit and setpriv to start the server as a user of its own; "
                    "StartFailure and SizeConnections show the same rules without them";
  }
  uid_t user = 50000 + static_cast<uid_t>(::getpid() % 10000);
  while (ProcessesOfUser(user) != 0) ++user;
  // The server and its program run from the test's folder, which the user owns.
  fs::create_directories(root_ / "cgi-win");
  fs::copy_file(QUILLOW_SERVER_BINARY, root_ / "quillow-server");
  fs::copy_file(fs::path(QUILLOW_SERVER_FIXTURE_DIR) / "echoProfile.exe",
                root_ / "cgi-win" / "echoProfile.exe");
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0) << entry.path();
  }
  ASSERT_EQ(::chown(root_.c_str(), user, user), 0);
  const int limit = 40;
  std::vector<std::string> args = {prlimit,
                                   "--nproc=" + std::to_string(limit),
                                   setpriv,
                                   "--reuid=" + std::to_string(user),
                                   "--regid=" + std::to_string(user),
                                   "--clear-groups",
                                   (root_ / "quillow-server").string(),
                                   "--programs",
                                   (root_ / "cgi-win").string(),
                                   "--docroot",
                                   site().string(),
                                   "--tmpdir",
                                   (root_ / "requests").string(),
                                   "--drive",
                                   "C=" + (root_ / "drive").string(),
                                   "--port",
                                   "0",
                                   "--max-programs",
                                   "2"};
  server_ = std::make_unique<ServerProcess>(args, log());
  ASSERT_NE(server_->port(), 0) << ReadFile(log());
  ASSERT_TRUE(
      LogMatches("the process limit \\(40, of which the server's user has [0-9]+ in use, "
                 "and 2 kept for the programs\\) leaves room for [0-9]+ connections in all",
                 5))
      << ReadFile(log());
  std::smatch said;
  const std::string logged = ReadFile(log());
  ASSERT_TRUE(std::regex_search(logged, said, std::regex("leaves room for ([0-9]+) connections")));
  const int connections = std::stoi(said[1]);
  ASSERT_LT(connections, limit);

  // Every connection but one held, each a thread: a program still starts
  // for the last.
  const int before = ProcessesOfUser(user);
  auto wait_for_processes = [&](int count) {
    for (int i = 0; i < 500 && ProcessesOfUser(user) != count; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ProcessesOfUser(user);
  };
  {
    std::vector<UniqueFd> idle;
    for (int i = 1; i < connections; ++i) idle.push_back(ConnectTo(port()));
    ASSERT_EQ(wait_for_processes(before + connections - 1), before + connections - 1);
    EXPECT_EQ(SendRaw(port(), BuildRequest("GET", "/cgi-win/echoProfile.exe")).code, 200);
  }
  ASSERT_EQ(wait_for_processes(before), before);

  // A request whose connection has its thread, its header not yet whole;
  // then the user's processes are all taken, and the header ends.
  UniqueFd connection = ConnectTo(port());
  ASSERT_TRUE(connection.valid());
  ASSERT_EQ(wait_for_processes(before + 1), before + 1) << "the connection's thread";
  std::string request = BuildRequest("GET", "/cgi-win/echoProfile.exe");
  request.resize(request.size() - 2);
  ASSERT_EQ(::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(request.size()));
  HttpResponse refused;
  {
    ProcessHog hog(user, limit);
    ASSERT_GT(hog.made(), 0);
    ASSERT_GE(ProcessesOfUser(user), limit);
    refused = Exchange(connection, "\r\n");
  }
  EXPECT_EQ(refused.code, 503) << refused.body << ReadFile(log());
  EXPECT_EQ(refused.Header("Retry-After"), "2");
  EXPECT_THAT(refused.body, HasSubstr("short of processes"));
  EXPECT_TRUE(LogShows(log(), "Resource temporarily unavailable")) << ReadFile(log());
  // Processes come back: so does the program.
  EXPECT_EQ(SendRaw(port(), BuildRequest("GET", "/cgi-win/echoProfile.exe")).code, 200);
}

// A program that runs while its folder is removed (a temp cleaner at the
// private folder) leaves no output: the server's failure, said with a 503
// the client may try again after, never a 502 that blames the program.
TEST_F(PrivateFolderTest,
       AFolderRemovedUnderARunningProgramIsTheServersFailureNotTheProgramsFault) {
  struct Case {
    const char* label;
    bool whole_private_folder;  // or the request's own folder alone
  };
  const Case cases[] = {
      {"the private folder removed", true},
      {"the request's folder removed", false},
  };
  StartInSite();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(root_ / "drive" / "go");
    fs::remove(root_ / "drive" / "waiting.pid");
    HttpResponse response;
    std::thread client(
        [&] { response = SendRaw(port(), BuildRequest("GET", "/cgi-win/waitForGo.exe")); });
    const bool running = !WaitForFile(root_ / "drive" / "waiting.pid").empty();
    std::vector<fs::path> private_folders = PrivateFolders();
    if (running && private_folders.size() == 1) {
      const fs::path private_folder = private_folders[0];
      if (c.whole_private_folder) {
        fs::remove_all(private_folder);
      } else {
        for (const std::string& name : RequestFoldersIn(private_folder)) {
          fs::remove_all(private_folder / name);
        }
      }
    }
    WriteFile(root_ / "drive" / "go", "go");
    client.join();
    ASSERT_TRUE(running);
    ASSERT_EQ(private_folders.size(), 1u);
    EXPECT_EQ(response.code, 503) << response.body;
    EXPECT_EQ(response.Header("Retry-After"), "1");
    EXPECT_THAT(response.body, HasSubstr("removed while the request was in it"));
    EXPECT_EQ(SendRaw(port(), BuildRequest("GET", "/cgi-win/echoProfile.exe")).code, 200);
  }
}

// The requests a trusted proxy passes on take the program slots by turns
// among the clients it names, as their own requests would: one client's
// requests waiting in line keep another's behind no more than one of them.
TEST_F(HardenedServerTest, ATrustedProxysClientsShareTheProgramSlotsAsClientsOfTheirOwn) {
  Start({"--trusted-proxy", "127.0.0.1", "--max-programs", "1"});
  const fs::path drive = root_ / "drive";
  // The programs whose profile is written: each waits for a slot, or runs.
  auto profiles_written = [this] {
    int count = 0;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(root_ / "requests", error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
      count += entry->path().filename() == "request.ini";
    }
    return count;
  };
  auto appears = [](const fs::path& path) { return !WaitForFile(path).empty(); };
  struct Sent {
    std::string name;  // of the program's files
    std::string client;
  };
  const std::vector<Sent> sent = {{"a1", "198.51.100.1"},
                                  {"a2", "198.51.100.1"},
                                  {"a3", "198.51.100.1"},
                                  {"b1", "203.0.113.2"}};
  std::vector<HttpResponse> responses(sent.size());
  std::vector<std::thread> clients;
  for (size_t i = 0; i < sent.size(); ++i) {
    clients.emplace_back([&, i] {
      responses[i] = SendRaw(port(), BuildRequest("GET", "/cgi-win/waitForGo.exe?" + sent[i].name,
                                                  {"X-Real-IP: " + sent[i].client}));
    });
    // The first takes the slot; the others wait in line, in the order sent.
    if (i == 0) {
      EXPECT_TRUE(appears(drive / (sent[i].name + ".pid"))) << sent[i].name;
    } else {
      for (int wait = 0; wait < 500 && profiles_written() < static_cast<int>(i) + 1; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  // The first client's first two programs end: the slot then goes to the
  // other client, whose turn comes before the first client's third request.
  WriteFile(drive / "a1.go", "go");
  WriteFile(drive / "a2.go", "go");
  const bool other_client_ran = appears(drive / "b1.pid");
  const bool third_ran = fs::exists(drive / "a3.pid");
  for (const Sent& s : sent) WriteFile(drive / (s.name + ".go"), "go");
  for (std::thread& client : clients) client.join();
  EXPECT_TRUE(other_client_ran);
  EXPECT_FALSE(third_ran);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(responses[i].code, 200) << sent[i].name;
  }
}

}  // namespace
}  // namespace quillow::server::testing
