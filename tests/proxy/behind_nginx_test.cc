// quillow-server behind Debian's nginx, configured by the shipped
// deploy/nginx/quillow.conf: the server and nginx on free loopback ports,
// every file of nginx's own (pid, logs, temporary bodies) in a fresh
// temporary folder. The pages of the dialogue come through nginx as the
// server gives them straight; a program sees the client's address, not
// nginx's; bodies pass up to the server's own limit; and more clients at
// once than the server takes from one address all get their pages. The
// tests that need nginx are skipped where it is not installed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "server/test_client.h"
#include "server/text.h"
#include "server/unique_fd.h"
#include "tests/support/temp_folder.h"

extern char** environ;

namespace quillow::server::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using Clock = std::chrono::steady_clock;

constexpr char kNginx[] = "/usr/sbin/nginx";
// How long the server or nginx may take to start, and to end when told to:
// many times what either takes on a loaded machine.
constexpr std::chrono::seconds kPatience(10);
// The address nginx reaches the server from, which the server trusts.
constexpr char kNginxAddress[] = "127.0.0.1";

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Waits, a little at a time, until done() holds or the time is up; whether
// it holds.
template <typename Done>
bool AwaitTrue(std::chrono::milliseconds limit, Done done) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Whether the log shows text past its first from bytes within 5 s (a
// request's line comes once its answer has gone).
bool LogShows(const fs::path& log, const std::string& text, size_t from) {
  return AwaitTrue(std::chrono::seconds(5), [&] {
    const std::string logged = ReadFile(log);
    return logged.size() > from && logged.find(text, from) != std::string::npos;
  });
}

// A process the test starts, its standard output and error in files; it is
// stopped (SIGTERM, then SIGKILL when it has not ended in kPatience) and
// reaped when it goes away, and killed with the test should the test itself
// be killed.
class Process {
 public:
  Process(std::vector<std::string> args, const fs::path& output, const fs::path& errors) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t test = ::getpid();
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only calls that are safe in the child of a process with threads.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != test) ::_exit(127);
      const int in = ::open("/dev/null", O_RDONLY);
      const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
          ::dup2(err, 2) < 0) {
        ::_exit(127);
      }
      ::execve(argv[0], argv.data(), environ);
      ::_exit(127);
    }
  }
  ~Process() { Stop(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t pid() const { return pid_; }

  // Whether it still runs; one that has ended is reaped.
  bool Running() {
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
  }

  void Stop() {
    if (!Running()) return;
    ::kill(pid_, SIGTERM);
    if (!AwaitTrue(kPatience, [this] { return !Running(); })) {
      ADD_FAILURE() << "process " << pid_ << " did not end within " << kPatience.count()
                    << " s of SIGTERM; killed";
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
};

// A quillow-server of the test's own, trusting nginx's address; port() is 0
// when it did not say it listens.
class QuillowServer {
 public:
  QuillowServer(const fs::path& folder, const std::string& programs, const std::string& docroot,
                const std::string& drive_c, std::vector<std::string> more) {
    fs::create_directories(folder / "requests");
    std::vector<std::string> args = {QUILLOW_SERVER_BINARY,
                                     "--programs",
                                     programs,
                                     "--docroot",
                                     docroot,
                                     "--drive",
                                     "C=" + drive_c,
                                     "--tmpdir",
                                     (folder / "requests").string(),
                                     "--listen",
                                     "127.0.0.1",
                                     "--port",
                                     "0",
                                     "--trusted-proxy",
                                     kNginxAddress};
    args.insert(args.end(), more.begin(), more.end());
    log_ = folder / "server.log";
    process_ = std::make_unique<Process>(args, folder / "server.out", log_);
    const std::regex listening("^listening on http://127\\.0\\.0\\.1:(\\d+)/");
    AwaitTrue(kPatience, [&] {
      std::smatch match;
      const std::string said = ReadFile(folder / "server.out");
      if (std::regex_search(said, match, listening)) port_ = std::stoi(match[1]);
      return port_ != 0 || !process_->Running();
    });
  }

  int port() const { return port_; }
  const fs::path& log() const { return log_; }

 private:
  std::unique_ptr<Process> process_;
  fs::path log_;
  int port_ = 0;
};

// A loopback port that was free a moment ago.
int FreePort() {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  return ntohs(address.sin_port);
}

// text with its one occurrence of from replaced by to; a failure of the
// test when from is not there exactly once.
std::string ReplaceOnce(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  if (at == std::string::npos || text.find(from, at + 1) != std::string::npos) {
    ADD_FAILURE() << "deploy/nginx/quillow.conf does not hold \"" << from
                  << "\" once: the test cannot put it on ports of its own";
    return text;
  }
  return text.replace(at, from.size(), to);
}

// Whether this network namespace (the calling thread's) has the IPv6
// loopback address.
bool HasIpv6Loopback() {
  UniqueFd socket(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  return socket.valid() &&
         ::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// The shipped conf with the listen lines of its server block on the test's
// port: each on the loopback address of its family (port 80 of IPv4 on
// 127.0.0.1, [::]:80 of IPv6 on [::1]), whatever else it says kept; the
// IPv6 ones left out where the namespace has no IPv6 loopback. None is
// added: nginx listens as the shipped file says. *ipv6: whether one of
// IPv6 was kept.
std::string ListeningOnPort(const std::string& shipped, int port, bool* ipv6) {
  const std::string on_port = ":" + std::to_string(port);
  const bool ipv6_there = HasIpv6Loopback();
  *ipv6 = false;
  int lines = 0;
  std::string conf;
  std::istringstream in(shipped);
  for (std::string line; std::getline(in, line);) {
    const size_t begin = line.find_first_not_of(' ');
    const std::string_view rest =
        begin == std::string::npos ? "" : std::string_view(line).substr(begin);
    if (rest.substr(0, 7) == "listen ") {
      ++lines;
      const size_t address = begin + 7;
      const size_t end = line.find_first_of(" ;", address);
      const std::string shipped_address = line.substr(address, end - address);
      if (shipped_address == "80") {
        line.replace(address, end - address, "127.0.0.1" + on_port);
      } else if (shipped_address == "[::]:80") {
        if (!ipv6_there) continue;
        line.replace(address, end - address, "[::1]" + on_port);
        *ipv6 = true;
      } else {
        ADD_FAILURE() << "deploy/nginx/quillow.conf listens on " << shipped_address
                      << ": the test cannot put that on a port of its own";
      }
    }
    conf += line + "\n";
  }
  if (lines == 0) ADD_FAILURE() << "deploy/nginx/quillow.conf has no listen line";
  return conf;
}

// Debian's nginx in front of the server at upstream_port, running the
// shipped server block with its addresses made the test's own: nginx
// listens as the shipped listen lines say, on a free port of the loopback
// addresses, and reaches the server on its port. It runs as one process in
// the foreground, every file of its own under folder; port() is 0 when it
// did not start.
class Nginx {
 public:
  Nginx(const fs::path& folder, int upstream_port) : folder_(folder) {
    const std::string shipped = ReadFile(QUILLOW_SOURCE_DIR "/deploy/nginx/quillow.conf");
    for (const char* temp : {"body", "proxy", "fastcgi", "uwsgi", "scgi"}) {
      fs::create_directories(folder / temp);
    }
    // nginx's own files, none of them where a system nginx keeps its own.
    std::string main_conf = R"(daemon off;
master_process off;
pid FOLDER/nginx.pid;
error_log FOLDER/error.log notice;
events { worker_connections 1024; }
http {
  access_log FOLDER/access.log;
  client_body_temp_path FOLDER/body;
  proxy_temp_path FOLDER/proxy;
  fastcgi_temp_path FOLDER/fastcgi;
  uwsgi_temp_path FOLDER/uwsgi;
  scgi_temp_path FOLDER/scgi;
  include FOLDER/quillow.conf;
}
)";
    const std::string f = folder.string();
    for (size_t at = main_conf.find("FOLDER"); at != std::string::npos;
         at = main_conf.find("FOLDER", at + f.size())) {
      main_conf.replace(at, 6, f);
    }
    WriteFile(folder / "nginx.conf", main_conf);
    // A port found free may be taken before nginx binds it: then nginx
    // ends at once, and another port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
      const int port = FreePort();
      std::string conf = ListeningOnPort(shipped, port, &ipv6_);
      conf = ReplaceOnce(conf, "server 127.0.0.1:8080;",
                         "server 127.0.0.1:" + std::to_string(upstream_port) + ";");
      WriteFile(folder / "quillow.conf", conf);
      fs::remove(folder / "nginx.pid");
      fs::remove(folder / "error.log");
      process_ = std::make_unique<Process>(
          std::vector<std::string>{kNginx, "-p", f + "/", "-c", f + "/nginx.conf", "-e",
                                   f + "/error.log"},
          folder / "nginx.out", folder / "nginx.err");
      // nginx writes its pid file once it has bound its port.
      const std::string pid = std::to_string(process_->pid()) + "\n";
      bool ended = false;
      const bool listening = AwaitTrue(kPatience, [&] {
        ended = !process_->Running();
        return ended || ReadFile(folder / "nginx.pid") == pid;
      });
      if (listening && !ended) {
        port_ = port;
        return;
      }
      if (!ended || error_log().find("Address already in use") == std::string::npos) return;
    }
  }

  int port() const { return port_; }
  // Whether it listens on [::1] too.
  bool ipv6() const { return ipv6_; }
  std::string error_log() const {
    return ReadFile(folder_ / "error.log") + ReadFile(folder_ / "nginx.err");
  }

 private:
  fs::path folder_;
  std::unique_ptr<Process> process_;
  int port_ = 0;
  bool ipv6_ = false;
};

// A request on a connection kept for the next one; a POST is a form.
std::string KeptRequest(const std::string& method, const std::string& target,
                        const std::string& form = "") {
  std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (method == "POST") {
    request += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(form.size()) + "\r\n";
  }
  return request + "\r\n" + form;
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX));
}

// More bytes of the connection into *received, waiting until the deadline;
// false when none came (the end, a failure or the time up).
bool ReceiveMore(const UniqueFd& connection, std::string* received, Clock::time_point deadline) {
  for (;;) {
    pollfd ready{connection.get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, MillisecondsUntil(deadline));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return false;
    char chunk[65536];
    const ssize_t n = ::recv(connection.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) return false;
    received->append(chunk, static_cast<size_t>(n));
    return true;
  }
}

// Reads the one reply to request_line (for the failures' messages) on a
// kept connection: the header, then the body as long as its Content-Length
// says, or its chunks. A reply that is not whole within kReplyDeadline fails
// the test, and has code 0.
HttpResponse ReadReply(const UniqueFd& connection, const std::string& request_line) {
  const Clock::time_point deadline = Clock::now() + kReplyDeadline;
  HttpResponse response;
  std::string received;
  size_t header_end = std::string::npos;
  while ((header_end = received.find("\r\n\r\n")) == std::string::npos) {
    if (!ReceiveMore(connection, &received, deadline)) {
      ADD_FAILURE() << "no reply header to \"" << request_line << "\": " << received;
      return response;
    }
  }
  const std::vector<HttpResponse> head = ParseResponses(received.substr(0, header_end + 4));
  if (head.empty()) {
    ADD_FAILURE() << "no reply to \"" << request_line << "\": " << received;
    return response;
  }
  std::string rest = received.substr(header_end + 4);
  std::string body;
  if (Lower(head[0].Header("Transfer-Encoding")) == "chunked") {
    // Chunks: a size in hexadecimal and CR LF, the bytes and CR LF; size 0
    // and an empty line end them.
    for (;;) {
      const size_t line_end = rest.find("\r\n");
      if (line_end != std::string::npos) {
        const size_t size = std::stoul(rest.substr(0, line_end), nullptr, 16);
        if (size == 0 && rest.find("\r\n\r\n") == line_end) break;
        if (size > 0 && rest.size() >= line_end + 2 + size + 2) {
          body += rest.substr(line_end + 2, size);
          rest.erase(0, line_end + 2 + size + 2);
          continue;
        }
      }
      if (!ReceiveMore(connection, &rest, deadline)) {
        ADD_FAILURE() << "the chunks of the reply to \"" << request_line << "\" did not end";
        return response;
      }
    }
  } else {
    const std::string length = head[0].Header("Content-Length");
    const size_t size = length.empty() ? 0 : std::stoul(length);
    while (rest.size() < size) {
      if (!ReceiveMore(connection, &rest, deadline)) {
        ADD_FAILURE() << "the reply to \"" << request_line << "\" ended short of its length";
        return response;
      }
    }
    body = rest.substr(0, size);
  }
  response = head[0];
  response.body = body;
  return response;
}

// Sends request on a kept connection and reads its reply (ReadReply).
HttpResponse SendOnKept(const UniqueFd& connection, const std::string& request) {
  const std::string request_line = request.substr(0, request.find('\r'));
  if (::send(connection.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    ADD_FAILURE() << "could not send \"" << request_line << "\"";
    return HttpResponse();
  }
  return ReadReply(connection, request_line);
}

// Where two bodies first differ, for a failure's message.
std::string FirstDifference(const std::string& straight, const std::string& through) {
  const auto [at, ignored] =
      std::mismatch(straight.begin(), straight.end(), through.begin(), through.end());
  const size_t offset = static_cast<size_t>(at - straight.begin());
  return "the bodies (" + std::to_string(straight.size()) + " bytes straight, " +
         std::to_string(through.size()) + " through nginx) differ from byte " +
         std::to_string(offset) + ": \"" + straight.substr(offset, 60) + "\" / \"" +
         through.substr(std::min(offset, through.size()), 60) + "\"";
}

// The connections the server holds on its port from address, as the kernel
// lists them (/proc/net/tcp: local and remote address as hexadecimal
// "ADDR:PORT", the address in the machine's byte order, state 01 for an
// established connection).
int ConnectionsFrom(int server_port, const char* address,
                    const char* table_path = "/proc/net/tcp") {
  in_addr from{};
  ::inet_pton(AF_INET, address, &from);
  char port[8];
  std::snprintf(port, sizeof port, "%04X", server_port);
  char remote[16];
  std::snprintf(remote, sizeof remote, "%08X:", from.s_addr);
  std::ifstream table(table_path);
  std::string line;
  std::getline(table, line);  // the column names
  int count = 0;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local_address, remote_address, state;
    fields >> slot >> local_address >> remote_address >> state;
    if (local_address.substr(local_address.find(':') + 1) == port &&
        remote_address.rfind(remote, 0) == 0 && state == "01") {
      ++count;
    }
  }
  return count;
}

const std::string kBuild = QUILLOW_BUILD_DIR;

// A request straight to the server from its trusted proxy's address names
// the client in X-Real-IP; the server takes that address only from the
// proxy, and only when it is an address.
TEST(TrustedProxy, ItsXRealIpNamesTheClientToTheProgramsAndTheLog) {
  quillow::testing::TempFolder folder("quillow-proxy-test");
  const fs::path root = folder.path();
  fs::create_directories(root / "driveC");
  QuillowServer server(root, QUILLOW_SERVER_FIXTURE_DIR, kBuild + "/site/docroot",
                       (root / "driveC").string(), {});
  ASSERT_NE(server.port(), 0) << ReadFile(server.log());
  struct Case {
    const char* label;
    std::string source;
    std::string target;
    std::string real_ip;
    std::string client;  // the address the program and the log line show
  };
  const Case cases[] = {
      {"the proxy naming its client", kNginxAddress, "/cgi-win/echoProfile.exe", "198.51.100.7",
       "198.51.100.7"},
      {"the proxy naming an IPv6 client", kNginxAddress, "/cgi-win/echoProfile.exe",
       "2001:DB8::0:7", "2001:db8::7"},
      {"the proxy naming no address", kNginxAddress, "/cgi-win/echoProfile.exe", "unknown",
       kNginxAddress},
      {"another client naming someone", "127.0.0.2", "/cgi-win/echoProfile.exe", "198.51.100.7",
       "127.0.0.2"},
      {"the proxy asking for a file", kNginxAddress, "/index.html", "198.51.100.8", "198.51.100.8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t before = ReadFile(server.log()).size();
    const HttpResponse response = SendRaw(
        server.port(), BuildRequest("GET", c.target, {"X-Real-IP: " + c.real_ip}), c.source);
    EXPECT_EQ(response.code, 200) << response.body;
    if (c.target.rfind("/cgi-win/", 0) == 0) {
      EXPECT_THAT(LinesAfter(response.body, "Remote Address="), ElementsAre(c.client));
      EXPECT_THAT(LinesAfter(response.body, "Remote Host="), ElementsAre(c.client));
    }
    EXPECT_TRUE(LogShows(server.log(), c.client + " GET " + c.target + " 200 ", before))
        << ReadFile(server.log()).substr(before);
  }
}

class BehindNginx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kNginx, X_OK) != 0) {
      GTEST_SKIP() << "nginx is not installed (no " << kNginx
                   << "): scripts/ensure-packages --test installs it";
    }
    folder_ = std::make_unique<quillow::testing::TempFolder>("quillow-nginx-test");
    root_ = folder_->path();
  }

  // The server with the given programs over the sample site's documents,
  // and nginx in front of it.
  void Start(const std::string& programs, const std::string& drive_c,
             std::vector<std::string> more = {}) {
    server_ = std::make_unique<QuillowServer>(root_ / "server", programs, kBuild + "/site/docroot",
                                              drive_c, more);
    ASSERT_NE(server_->port(), 0) << ReadFile(server_->log());
    fs::create_directories(root_ / "nginx");
    nginx_ = std::make_unique<Nginx>(root_ / "nginx", server_->port());
    ASSERT_NE(nginx_->port(), 0) << nginx_->error_log();
  }

  // The fixture programs, with a drive C of the test's own.
  void StartWithFixturePrograms(std::vector<std::string> more = {}) {
    fs::create_directories(root_ / "driveC");
    Start(QUILLOW_SERVER_FIXTURE_DIR, (root_ / "driveC").string(), std::move(more));
  }

  // Members go in the reverse order: nginx before the server before the
  // folder that holds their files.
  std::unique_ptr<quillow::testing::TempFolder> folder_;
  fs::path root_;
  std::unique_ptr<QuillowServer> server_;
  std::unique_ptr<Nginx> nginx_;
};

// The dialogue as the browser walks it over the sample model (the shell
// page, the method list, then the forms each page posts), each request once
// straight to the server and once through nginx, each on a connection kept
// for the next one as a browser keeps it.
TEST_F(BehindNginx, EveryPageOfTheDialogueIsTheSameThroughNginx) {
  ASSERT_NO_FATAL_FAILURE(Start(kBuild + "/cgi-win", kBuild + "/site/drive-c"));
  struct Step {
    const char* label;
    std::string method;
    std::string target;
    std::string form;
  };
  const Step steps[] = {
      {"the shell page", "GET", "/", ""},
      {"its style sheet", "GET", "/quillow.css", ""},
      {"its runtime", "GET", "/vbscript-runtime.js", ""},
      {"the method list", "GET", "/cgi-win/wayPick.exe", ""},
      {"two methods", "POST", "/cgi-win/goalPick.exe", "methods=1&methods=2"},
      {"the contexts matching both", "POST", "/cgi-win/matchPick.exe",
       "sitList=Stakeholders+identified%2C+goals+unknown&OR_AND=And&goalPick=Discover+goals&"
       "ChaineMeth=%3B1%3B2%3B"},
      {"an executable context", "POST", "/cgi-win/entryStep.exe", "EntryStep=111"},
      {"its examples", "GET", "/cgi-win/sampleStep.exe?111", ""},
      {"an example's picture", "GET", "/images/ExeImage/ex-interview-notes.svg", ""},
      {"the action's global view", "POST", "/cgi-win/actStep.exe", "HidVar=GlobalV&HidCxt=111"},
      {"the steps after the action", "POST", "/cgi-win/actStep.exe", "HidVar=Next&HidCxt=111"},
      {"a next step", "POST", "/cgi-win/followStep.exe", "NextStep=114"},
      {"a phase after a step", "POST", "/cgi-win/actStep.exe", "HidVar=Next&HidCxt=115"},
      {"a plan's global view", "POST", "/cgi-win/schemeStep.exe", "HidVar=GlobalV&HidCxt=104"},
      {"a component of the plan", "POST", "/cgi-win/schemeStep.exe",
       "HidVar=Execute&HidCxt=104&Components=141"},
      {"help on a choice", "POST", "/cgi-win/forkStep.exe", "HidVar=HowTo&HidCxt=141"},
      {"an alternative", "POST", "/cgi-win/forkStep.exe",
       "HidVar=Execute&HidCxt=141&Alternatives=143"},
      {"the last step", "POST", "/cgi-win/followStep.exe", "NextStep=144"},
      {"past the last step", "POST", "/cgi-win/actStep.exe", "HidVar=Next&HidCxt=144"},
      {"the static method", "POST", "/cgi-win/goalPick.exe", "methods=10000"},
      {"its own page", "GET", "/VoraProjWeb/methVora.htm", ""},
      {"a context without examples", "GET", "/cgi-win/sampleStep.exe?110", ""},
      {"the older examples page", "GET", "/cgi-win/aboutStep.exe?111", ""},
  };
  const UniqueFd straight = ConnectTo(server_->port());
  const UniqueFd through = ConnectTo(nginx_->port());
  ASSERT_TRUE(straight.valid() && through.valid());
  for (const Step& step : steps) {
    SCOPED_TRACE(step.label);
    const std::string request = KeptRequest(step.method, step.target, step.form);
    const HttpResponse expected = SendOnKept(straight, request);
    const HttpResponse page = SendOnKept(through, request);
    // Every step of the walk is a page, so that two failures alike prove
    // nothing.
    ASSERT_EQ(expected.code, 200) << expected.body;
    ASSERT_FALSE(expected.body.empty());
    EXPECT_EQ(page.code, expected.code) << page.body;
    EXPECT_EQ(page.Header("Content-Type"), expected.Header("Content-Type"));
    EXPECT_TRUE(page.body == expected.body) << FirstDifference(expected.body, page.body);
  }
}

// nginx sets X-Real-IP itself, whatever the client sends, and the server,
// trusting nginx, gives that address to the programs and its log.
TEST_F(BehindNginx, ProgramsAndTheLogSeeTheClientNotNginx) {
  ASSERT_NO_FATAL_FAILURE(StartWithFixturePrograms());
  struct Case {
    const char* label;
    std::string source;
    std::string target;
    std::vector<std::string> headers;
  };
  const Case cases[] = {
      {"a client", "127.0.0.5", "/cgi-win/echoProfile.exe", {}},
      {"a client naming another address",
       "127.0.0.6",
       "/cgi-win/echoProfile.exe",
       {"X-Real-IP: 198.51.100.9"}},
      {"a client naming two",
       "127.0.0.7",
       "/cgi-win/echoProfile.exe",
       {"X-Real-IP: 198.51.100.9", "X-Real-IP: 198.51.100.10"}},
      {"a client asking for a file", "127.0.0.8", "/index.html", {"X-Real-IP: 198.51.100.9"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t before = ReadFile(server_->log()).size();
    const HttpResponse response =
        SendRaw(nginx_->port(), BuildRequest("GET", c.target, c.headers), c.source);
    EXPECT_EQ(response.code, 200) << response.body;
    if (c.target.rfind("/cgi-win/", 0) == 0) {
      EXPECT_THAT(LinesAfter(response.body, "Remote Address="), ElementsAre(c.source));
      EXPECT_THAT(LinesAfter(response.body, "Remote Host="), ElementsAre(c.source));
    }
    EXPECT_TRUE(LogShows(server_->log(), c.source + " GET " + c.target + " 200 ", before))
        << ReadFile(server_->log()).substr(before);
  }
}

// nginx reads a body whole before it goes to the server, and refuses one
// the server would refuse: its limit is the server's --max-body.
TEST_F(BehindNginx, BodiesPassUpToTheServersLimitAndNoFurther) {
  ASSERT_NO_FATAL_FAILURE(StartWithFixturePrograms());
  constexpr size_t kMaxBody = 8388608;  // the server's default --max-body
  struct Case {
    const char* label;
    size_t size;
    int code;
    bool reaches_the_server;
  };
  const Case cases[] = {
      {"a body at the limit", kMaxBody, 200, true},
      {"a body one byte over", kMaxBody + 1, 413, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const size_t before = ReadFile(server_->log()).size();
    const HttpResponse response =
        SendRaw(nginx_->port(),
                BuildRequest("POST", "/cgi-win/echoProfile.exe?size",
                             {"Content-Type: application/octet-stream"}, std::string(c.size, 'b')));
    EXPECT_EQ(response.code, c.code) << response.status_line;
    if (c.reaches_the_server) {
      EXPECT_THAT(LinesAfter(response.body, "Content Length="),
                  ElementsAre(std::to_string(c.size)));
      // Its line may follow its answer by a moment: the next case begins
      // after it.
      EXPECT_TRUE(LogShows(server_->log(), "POST /cgi-win/echoProfile.exe 200 ", before));
    } else {
      // Refused by nginx: the server has no line of it by the time a
      // request sent after it has its own.
      EXPECT_EQ(SendRaw(nginx_->port(), BuildRequest("GET", "/index.html")).code, 200);
      ASSERT_TRUE(LogShows(server_->log(), "GET /index.html 200 ", before));
      EXPECT_EQ(ReadFile(server_->log()).find("POST /cgi-win/echoProfile.exe", before),
                std::string::npos);
    }
  }
}

// Forty clients, each on a connection of its own kept for a second request,
// all at once while the server's one program slot is held: nginx reaches
// the server over more connections than it takes from one address, and the
// server must not hold its trusted proxy to that limit.
TEST_F(BehindNginx, FortyClientsAtOnceAllGetTheirPages) {
  ASSERT_NO_FATAL_FAILURE(StartWithFixturePrograms({"--max-programs", "1"}));
  constexpr int kClients = 40;
  static_assert(kClients > 32, "more clients than the server's --max-per-address");
  const fs::path sleeper_pid = root_ / "driveC" / "sleeper.pid";

  // A program that sleeps holds the one slot until the test kills it, so
  // that every request of the clients waits at the server on a connection
  // of nginx's own.
  HttpResponse held;
  std::jthread holder([&] {
    held = SendRaw(nginx_->port(), BuildRequest("GET", "/cgi-win/sleepPastLimit.exe"), "127.0.0.9");
  });
  pid_t sleeper = 0;
  struct KillSleeper {
    pid_t* pid;
    ~KillSleeper() {
      if (*pid > 0) ::kill(*pid, SIGKILL);
    }
  } kill_sleeper{&sleeper};
  ASSERT_TRUE(AwaitTrue(kPatience, [&] { return !ReadFile(sleeper_pid).empty(); }))
      << "the sleeping program did not start";
  sleeper = std::stoi(ReadFile(sleeper_pid));

  std::vector<UniqueFd> clients;
  std::vector<std::string> sources;
  for (int i = 0; i < kClients; ++i) {
    sources.push_back("127.0.0." + std::to_string(10 + i));
    clients.push_back(ConnectTo(nginx_->port(), sources.back()));
    ASSERT_TRUE(clients.back().valid()) << sources.back();
  }
  auto request = [](int i, int round) {
    return KeptRequest("GET", "/cgi-win/echoProfile.exe?client=" + std::to_string(i) +
                                  "&round=" + std::to_string(round));
  };
  for (int i = 0; i < kClients; ++i) {
    const std::string first = request(i, 1);
    ASSERT_EQ(::send(clients[i].get(), first.data(), first.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(first.size()));
  }
  // Until every request waits at the server (a server that turns nginx's
  // connections away never gets there), then the slot is freed.
  const bool all_waiting = AwaitTrue(std::chrono::seconds(5), [&] {
    return ConnectionsFrom(server_->port(), kNginxAddress) >= kClients + 1;
  });
  ::kill(sleeper, SIGKILL);
  sleeper = 0;
  EXPECT_TRUE(all_waiting) << "the server holds " << ConnectionsFrom(server_->port(), kNginxAddress)
                           << " connections from nginx, not " << kClients + 1;

  for (int round = 1; round <= 2; ++round) {
    for (int i = 0; i < kClients; ++i) {
      SCOPED_TRACE(sources[i] + ", request " + std::to_string(round));
      // The first requests are on their way; the second ones go on the same
      // connections.
      const HttpResponse response = round == 1 ? ReadReply(clients[i], "the first request")
                                               : SendOnKept(clients[i], request(i, round));
      EXPECT_EQ(response.code, 200) << response.status_line;
      if (response.code != 200) continue;
      EXPECT_THAT(LinesAfter(response.body, "Remote Address="), ElementsAre(sources[i]));
      EXPECT_THAT(LinesAfter(response.body, "Query String="),
                  ElementsAre("client=" + std::to_string(i) + "&round=" + std::to_string(round)));
    }
  }
  holder.join();
  EXPECT_EQ(held.code, 502) << "the sleeping program, killed";
}

// nginx's clients take the program slots by turns, as clients that come
// themselves do: one client's requests waiting in line keep another's behind
// no more than one of them, though all come over nginx's connections.
TEST_F(BehindNginx, ClientsTakeTheProgramSlotsByTurns) {
  ASSERT_NO_FATAL_FAILURE(StartWithFixturePrograms({"--max-programs", "1"}));
  const fs::path drive = root_ / "driveC";
  // The programs whose profile is written: each waits for the slot, or runs.
  auto profiles_written = [this] {
    int count = 0;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(root_ / "server" / "requests", error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
      count += entry->path().filename() == "request.ini";
    }
    return count;
  };
  struct Sent {
    std::string name;  // of the program's files
    std::string source;
  };
  const std::vector<Sent> sent = {
      {"a1", "127.0.0.11"}, {"a2", "127.0.0.11"}, {"a3", "127.0.0.11"}, {"b1", "127.0.0.12"}};
  std::vector<UniqueFd> connections;
  for (size_t i = 0; i < sent.size(); ++i) {
    connections.push_back(ConnectTo(nginx_->port(), sent[i].source));
    ASSERT_TRUE(connections.back().valid()) << sent[i].name;
    const std::string request = KeptRequest("GET", "/cgi-win/waitForGo.exe?" + sent[i].name);
    ASSERT_EQ(::send(connections.back().get(), request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    // The first takes the slot; the others wait in line, in the order sent.
    EXPECT_TRUE(AwaitTrue(kPatience, [&] {
      return i == 0 ? fs::exists(drive / "a1.pid") : profiles_written() >= static_cast<int>(i) + 1;
    })) << sent[i].name;
  }
  // The first client's first two programs end: the slot then goes to the
  // other client, whose turn comes before the first client's third request.
  WriteFile(drive / "a1.go", "go");
  WriteFile(drive / "a2.go", "go");
  const bool other_client_ran = AwaitTrue(kPatience, [&] { return fs::exists(drive / "b1.pid"); });
  const bool third_ran = fs::exists(drive / "a3.pid");
  for (const Sent& s : sent) WriteFile(drive / (s.name + ".go"), "go");
  EXPECT_TRUE(other_client_ran);
  EXPECT_FALSE(third_ran);
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(ReadReply(connections[i], sent[i].name).code, 200) << sent[i].name;
  }
}

// nginx holds its clients to deadlines of its own, as the server holds one
// that comes straight: one that pipelines requests behind replies it leaves
// unread is closed at send_timeout (20 s) whatever it sends meanwhile, and a
// half header pipelined behind a request is closed at client_header_timeout
// (10 s), not kept for keepalive_timeout.
TEST_F(BehindNginx, AClientThatTakesNothingOrLeavesAHalfHeaderIsClosedAtNginxsDeadlines) {
  ASSERT_NO_FATAL_FAILURE(StartWithFixturePrograms());
  // A small window, a hundred requests for a file of 10 KB, none of their
  // replies read.
  UniqueFd reader = ConnectTo(nginx_->port(), "127.0.0.5", 4096);
  ASSERT_TRUE(reader.valid());
  std::string pipelined;
  for (int i = 0; i < 100; ++i) pipelined += KeptRequest("GET", "/vbscript-runtime.js");
  ASSERT_EQ(::send(reader.get(), pipelined.data(), pipelined.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(pipelined.size()));
  UniqueFd half = ConnectTo(nginx_->port(), "127.0.0.6");
  ASSERT_TRUE(half.valid());
  EXPECT_EQ(
      SendOnKept(half, KeptRequest("GET", "/index.html") + "GET /index.html HTTP/1.1\r\nHo").code,
      200);
  // A request every 4 s on the reader's connection, until nginx has closed
  // it (a send then fails), for 40 s at most.
  const std::string head = KeptRequest("HEAD", "/index.html");
  bool closed = false;
  for (int i = 0; i < 10 && !closed; ++i) {
    std::this_thread::sleep_for(std::chrono::seconds(4));
    closed = ::send(reader.get(), head.data(), head.size(), MSG_NOSIGNAL) < 0;
  }
  EXPECT_TRUE(closed) << "open after 40 s, its replies unread";
  EXPECT_TRUE(ClosedByServer(half, 15));
}

// A POST of size bytes (no form: no file but its profile besides it) on a
// connection kept for the next request.
std::string KeptPost(const std::string& target, size_t size) {
  return "POST " + target +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/octet-stream\r\n"
         "Content-Length: " +
         std::to_string(size) + "\r\n\r\n" + std::string(size, 'b');
}

// Sends all of bytes; false when the connection fails first.
bool SendAll(const UniqueFd& connection, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(connection.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(sent));
  }
  return true;
}

// Whether a connection has bytes to read (an answer), or has ended.
bool HasAnswer(const UniqueFd& connection) {
  pollfd ready{connection.get(), POLLIN, 0};
  return ::poll(&ready, 1, 0) > 0;
}

// The program requests at the server whose profile is written: each waits
// for the slot, or runs.
int ProfilesUnder(const fs::path& requests) {
  int count = 0;
  std::error_code error;
  for (auto entry = fs::recursive_directory_iterator(requests, error);
       !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
    count += entry->path().filename() == "request.ini";
  }
  return count;
}

// A sleeping program, asked for through nginx, holds the server's one
// program slot (--max-programs 1), so that every program request after it
// waits at the server with its files written; it is killed by Release, or
// when the holder goes (nginx gives up on it after 90 s).
class SlotHolder {
 public:
  // pid_file: where the program writes its pid, none there yet.
  SlotHolder(int nginx_port, const fs::path& pid_file)
      : thread_([this, nginx_port] {
          answer_ = SendRaw(nginx_port, BuildRequest("GET", "/cgi-win/sleepPastLimit.exe"),
                            "127.0.0.9", std::chrono::seconds(120));
        }) {
    if (AwaitTrue(kPatience, [&] { return !ReadFile(pid_file).empty(); })) {
      pid_ = std::stoi(ReadFile(pid_file));
    }
  }
  ~SlotHolder() { Release(); }
  SlotHolder(const SlotHolder&) = delete;
  SlotHolder& operator=(const SlotHolder&) = delete;

  bool holding() const { return pid_ > 0; }
  void Release() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  HttpResponse answer_;
  std::jthread thread_;  // joined first, once the program is killed
};

// Each client nginx names is held to its own share of the server's body
// budget, as it would be straight: two clients with 16 bodies of 8 MiB in
// progress each (all nginx lets a client have) hold no more than their
// shares, and a third client's posts are taken. The bodies refused reach
// their clients as the server's 503 with Retry-After.
TEST_F(BehindNginx, EachClientNginxNamesIsHeldToItsShareOfTheBodyBudget) {
  ASSERT_NO_FATAL_FAILURE(
      StartWithFixturePrograms({"--max-programs", "1", "--timeout-ms", "600000"}));
  const fs::path requests = root_ / "server" / "requests";
  SlotHolder holder(nginx_->port(), root_ / "driveC" / "sleeper.pid");
  ASSERT_TRUE(holder.holding()) << "the sleeping program did not start";
  // Sends each request on a connection of its own from its source, then
  // waits until each has its answer or waits at the server.
  auto send_all = [&](const std::vector<std::string>& sources, const std::string& request) {
    const int before = ProfilesUnder(requests);
    std::vector<UniqueFd> connections;
    for (const std::string& source : sources) {
      connections.push_back(ConnectTo(nginx_->port(), source));
      EXPECT_TRUE(SendAll(connections.back(), request)) << source;
    }
    const bool settled = AwaitTrue(std::chrono::seconds(60), [&] {
      const int answered =
          static_cast<int>(std::count_if(connections.begin(), connections.end(), HasAnswer));
      return answered + ProfilesUnder(requests) - before >= static_cast<int>(connections.size());
    });
    EXPECT_TRUE(settled) << "requests neither answered nor waiting at the server";
    return connections;
  };

  std::vector<std::string> sources;
  for (const char* source : {"127.0.0.20", "127.0.0.21"}) sources.insert(sources.end(), 16, source);
  std::vector<UniqueFd> big = send_all(sources, KeptPost("/cgi-win/echoProfile.exe", 8 << 20));
  int waiting = 0;
  for (size_t i = 0; i < big.size(); ++i) {
    if (!HasAnswer(big[i])) {
      ++waiting;
      continue;
    }
    SCOPED_TRACE(sources[i]);
    const HttpResponse refused = ReadReply(big[i], "a body of 8 MiB");
    EXPECT_EQ(refused.code, 503) << refused.status_line;
    EXPECT_EQ(refused.Header("Retry-After"), "10");
  }
  // A share of 32 MiB holds three of them, with their folders and profiles.
  EXPECT_LE(waiting, 2 * 3);
  EXPECT_GE(waiting, 2);

  std::vector<UniqueFd> small = send_all(std::vector<std::string>(8, "127.0.0.22"),
                                         KeptPost("/cgi-win/echoProfile.exe", 20000));
  for (const UniqueFd& connection : small) {
    EXPECT_FALSE(HasAnswer(connection)) << "a post of the third client refused";
  }
  holder.Release();
  for (const UniqueFd& connection : small) {
    const HttpResponse response = ReadReply(connection, "a post of 20000 bytes");
    EXPECT_EQ(response.code, 200) << response.status_line;
    EXPECT_THAT(LinesAfter(response.body, "Remote Address="), ElementsAre("127.0.0.22"));
  }
}

// A body the server refuses before reading it reaches its client through
// nginx as the server's answer, not as nginx's 502: on a trusted proxy's
// connection the server reads the body (nginx sends it whole, at once) and
// answers on the kept connection, where closing it with the body unread
// would reset it under nginx while it still sends.
TEST_F(BehindNginx, ABodyTheServerRefusesReachesItsClientAsTheServersAnswer) {
  struct Case {
    const char* label;
    std::vector<std::string> options;
    size_t size;
    int code;
    std::string retry_after;
    int least_refused;  // of 20 bodies, each of a client of its own
  };
  const Case cases[] = {
      // Two bodies of 8 MiB take what big requests may of 24 MiB.
      {"bodies over the budget", {"--max-spool", "25165824"}, 8 << 20, 503, "10", 16},
      // nginx's own limit is the default's, 8 MiB.
      {"bodies over the server's --max-body",
       {"--max-body", "4194304"},
       (4 << 20) + 1,
       413,
       "",
       20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A server and nginx of the case's own, their files new.
    nginx_.reset();
    server_.reset();
    fs::remove_all(root_ / "server");
    fs::remove_all(root_ / "nginx");
    fs::remove(root_ / "driveC" / "sleeper.pid");
    std::vector<std::string> options = {"--max-programs", "1", "--timeout-ms", "600000"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    ASSERT_NO_FATAL_FAILURE(StartWithFixturePrograms(options));
    const fs::path requests = root_ / "server" / "requests";
    SlotHolder holder(nginx_->port(), root_ / "driveC" / "sleeper.pid");
    ASSERT_TRUE(holder.holding()) << "the sleeping program did not start";
    // One after the other: each waits at the server, or is answered.
    std::vector<UniqueFd> held;
    int refused = 0;
    for (int i = 0; i < 20; ++i) {
      const std::string source = "127.0.0." + std::to_string(30 + i);
      SCOPED_TRACE(source);
      const int before = ProfilesUnder(requests);
      UniqueFd connection = ConnectTo(nginx_->port(), source);
      ASSERT_TRUE(SendAll(connection, KeptPost("/cgi-win/echoProfile.exe", c.size)));
      ASSERT_TRUE(AwaitTrue(std::chrono::seconds(30), [&] {
        return HasAnswer(connection) || ProfilesUnder(requests) > before;
      }));
      if (!HasAnswer(connection)) {
        held.push_back(std::move(connection));
        continue;
      }
      ++refused;
      const HttpResponse response = ReadReply(connection, "a body of " + std::to_string(c.size));
      EXPECT_EQ(response.code, c.code) << response.status_line;
      EXPECT_EQ(response.Header("Retry-After"), c.retry_after);
      // The client's connection to nginx goes on.
      EXPECT_EQ(SendOnKept(connection, KeptRequest("GET", "/index.html")).code, 200);
    }
    EXPECT_GE(refused, c.least_refused);
  }
}

// The loopback device of the calling thread's network namespace up, with
// the given IPv6 addresses besides its own; false when it cannot be done.
bool LoopbackWithAddresses(const std::vector<std::string>& addresses) {
  UniqueFd control(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  ifreq loopback{};
  std::snprintf(loopback.ifr_name, sizeof loopback.ifr_name, "lo");
  if (::ioctl(control.get(), SIOCGIFFLAGS, &loopback) != 0) return false;
  loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
  if (::ioctl(control.get(), SIOCSIFFLAGS, &loopback) != 0) return false;
  // The kernel's in6_ifreq: an address, its prefix length, the device.
  struct {
    in6_addr address;
    uint32_t prefix_length;
    int device;
  } request{};
  request.prefix_length = 128;
  request.device = static_cast<int>(::if_nametoindex("lo"));
  UniqueFd control6(::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  for (const std::string& address : addresses) {
    if (::inet_pton(AF_INET6, address.c_str(), &request.address) != 1 ||
        ::ioctl(control6.get(), SIOCSIFADDR, &request) != 0) {
      return false;
    }
  }
  return true;
}

// A connection to [::1]:port from the IPv6 address source; invalid when it
// cannot be made. Every plain send or receive on it gives up after 10 s.
UniqueFd ConnectFrom6(int port, const std::string& source) {
  UniqueFd socket(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  timeval wait{10, 0};
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  sockaddr_in6 from{};
  from.sin6_family = AF_INET6;
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_port = htons(static_cast<uint16_t>(port));
  to.sin6_addr = in6addr_loopback;
  if (::inet_pton(AF_INET6, source.c_str(), &from.sin6_addr) != 1 ||
      ::bind(socket.get(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(socket.get(), reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    return UniqueFd();
  }
  return socket;
}

// nginx listens on IPv6 as on IPv4, as the shipped conf says: an IPv6
// client gets its page, and its program sees the client's own address.
TEST_F(BehindNginx, AnIpv6ClientIsServedAsAnIpv4OneIs) {
  if (!HasIpv6Loopback()) GTEST_SKIP() << "no IPv6 loopback address here";
  ASSERT_NO_FATAL_FAILURE(StartWithFixturePrograms());
  ASSERT_TRUE(nginx_->ipv6()) << "deploy/nginx/quillow.conf does not listen on IPv6";
  const std::string request = KeptRequest("GET", "/cgi-win/echoProfile.exe");
  struct Case {
    const char* label;
    UniqueFd connection;
    const char* address;
  };
  Case cases[] = {
      {"IPv4", ConnectTo(nginx_->port()), "127.0.0.1"},
      {"IPv6", ConnectFrom6(nginx_->port(), "::1"), "::1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(c.connection.valid());
    const HttpResponse response = SendOnKept(c.connection, request);
    EXPECT_EQ(response.code, 200) << response.status_line;
    EXPECT_THAT(LinesAfter(response.body, "Remote Address="), ElementsAre(c.address));
  }
}

// nginx holds an IPv6 client to its limits by its /64, as the server does:
// a host that takes a fresh address of its network for each connection is
// still one client. The test runs in a network namespace of its own (its
// thread's), where the documentation addresses 2001:db8::/32 lie on the
// loopback device.
TEST_F(BehindNginx, AnIpv6HostIsOneClientWhicheverAddressOfItsNetworkItComesFrom) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "a network namespace with addresses of the test's own needs root";
  }
  constexpr int kInProgress = 16;  // limit_conn quillow_per_client
  std::vector<std::string> addresses;
  for (int i = 1; i <= kInProgress + 1; ++i) {
    addresses.push_back("2001:db8:1:2::" + std::to_string(i));
  }
  addresses.push_back("2001:db8:1:3::1");
  // The test itself, inside the namespace.
  auto within = [&] {
    ASSERT_NO_FATAL_FAILURE(StartWithFixturePrograms());
    ASSERT_TRUE(nginx_->ipv6()) << "deploy/nginx/quillow.conf does not listen on IPv6";
    const fs::path go = root_ / "driveC" / "go";
    // Requests in progress from as many addresses of one /64, each waiting
    // at the server until the test says go.
    std::vector<UniqueFd> held;
    const std::string wait = KeptRequest("GET", "/cgi-win/waitForGo.exe");
    for (int i = 0; i < kInProgress; ++i) {
      held.push_back(ConnectFrom6(nginx_->port(), addresses[i]));
      ASSERT_TRUE(held.back().valid()) << addresses[i];
      ASSERT_EQ(::send(held.back().get(), wait.data(), wait.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(wait.size()));
    }
    const bool all_at_the_server = AwaitTrue(std::chrono::seconds(5), [&] {
      return ConnectionsFrom(server_->port(), kNginxAddress, "/proc/thread-self/net/tcp") >=
             kInProgress;
    });
    struct Case {
      const char* label;
      std::string source;
      int code;
    };
    const Case cases[] = {
        {"another address of the same /64", addresses[kInProgress], 429},
        {"an address of another /64", addresses.back(), 200},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.label);
      UniqueFd connection = ConnectFrom6(nginx_->port(), c.source);
      ASSERT_TRUE(connection.valid()) << c.source;
      EXPECT_EQ(SendOnKept(connection, KeptRequest("GET", "/index.html")).code, c.code);
    }
    WriteFile(go, "go");
    EXPECT_TRUE(all_at_the_server) << "the requests held did not all reach the server";
    for (UniqueFd& connection : held) {
      EXPECT_EQ(ReadReply(connection, "the request held").code, 200);
    }
  };
  std::string not_set_up;
  std::jthread inside([&] {
    if (::unshare(CLONE_NEWNET) != 0 || !LoopbackWithAddresses(addresses)) {
      not_set_up = std::strerror(errno);
      return;
    }
    // nginx and the server end with the thread that started them (their
    // parent-death signal): they are stopped first, in this thread.
    within();
    nginx_.reset();
    server_.reset();
  });
  inside.join();
  if (!not_set_up.empty()) {
    GTEST_SKIP() << "no network namespace of the test's own: " << not_set_up;
  }
}

}  // namespace
}  // namespace quillow::server::testing
