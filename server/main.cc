// quillow-server: serves the site's document folder and runs the Windows-CGI
// programs under /cgi-win/. Prints "listening on <url>" on standard output
// once it accepts requests; stops cleanly on every signal that would end it
// (SIGTERM, SIGINT, SIGHUP when its terminal closes, ...).
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "server/file_paths.h"
#include "server/http_server.h"
#include "server/program_runner.h"
#include "server/server_options.h"

extern char** environ;

namespace quillow::server {
namespace {

// The folder of this executable: the build puts the programs ("cgi-win") and
// the site ("site") beside it.
std::string ExecutableFolder() {
  std::error_code ignored;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ignored);
  return self.empty() ? "." : self.parent_path().string();
}

// Every signal whose default would end the server without a word: it stops
// as on SIGTERM instead, its running programs stopped and its folders
// removed. Left out: SIGKILL, which nothing can take; SIGPIPE, which a write
// to a departed client raises, and SIGXFSZ, which a write past the file size
// limit raises (a client's body larger than the limit allows): neither is
// ever wanted, the write fails instead and only its request is refused; and
// the signals of
// a fault of the server's own (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT,
// SIGTRAP, SIGSYS), which nothing can clean up after. Whatever ends the
// server, its programs end with it (see child_process.h).
sigset_t StopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
                     SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU}) {
    sigaddset(&signals, signal);
  }
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&signals, signal);
  return signals;
}

int Serve(int argc, char** argv) {
  // Without folder options the server serves the site laid out beside it.
  ServerOptions defaults;
  std::string here = ExecutableFolder();
  defaults.programs_folder = here + "/cgi-win";
  defaults.docroot = here + "/site/docroot";
  const char* tmpdir = std::getenv("TMPDIR");
  defaults.tmpdir = tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";

  Result<CommandLine> command_line =
      ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc), defaults);
  if (!command_line) {
    std::fprintf(stderr, "quillow-server: %s\n%s", command_line.failure().detail.c_str(),
                 UsageText().c_str());
    return 2;
  }
  if (command_line->help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  ServerOptions* options = &command_line->options;
  // Drive C, which holds the site configuration and the databases, is the
  // one beside the server unless it is named.
  bool drive_c_named = std::getenv("QUILLOW_DRIVE_C") != nullptr;
  for (const auto& [letter, folder] : options->drives) drive_c_named |= letter == 'C';
  if (!drive_c_named) {
    std::string beside = here + "/site/drive-c";
    if (!IsFolder(beside)) {
      std::fprintf(stderr, "quillow-server: --drive C=DIR is missing (no folder %s)\n",
                   beside.c_str());
      return 2;
    }
    options->drives.emplace_back('C', beside);
  }
  if (Result<void> resolved = ResolveServerFolders(options); !resolved) {
    std::fprintf(stderr, "quillow-server: %s\n", resolved.failure().detail.c_str());
    return 2;
  }

  // The signals that stop the server are taken by sigwait below; every thread
  // started from here on inherits the mask. SIGPIPE and SIGXFSZ are never
  // wanted (the programs start with every signal at its default).
  sigset_t stop_signals = StopSignals();
  sigset_t blocked = stop_signals;
  sigaddset(&blocked, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
  std::signal(SIGXFSZ, SIG_IGN);

  std::vector<std::string> environment = ProgramEnvironment(*options, environ);
  // Never served as static files, wherever they are: the drive folders and
  // the programs (and the request folders, which the server makes).
  std::vector<std::string> refused = {options->programs_folder};
  for (const std::string& variable : environment) {
    if (variable.rfind("QUILLOW_DRIVE_", 0) == 0) {
      refused.push_back(variable.substr(variable.find('=') + 1));
    }
  }

  Result<std::unique_ptr<HttpServer>> started =
      HttpServer::Start(*options, std::move(refused), std::move(environment));
  if (!started) {
    std::fprintf(stderr, "quillow-server: %s\n", started.failure().detail.c_str());
    return 1;
  }
  std::unique_ptr<HttpServer> server = std::move(*started);
  std::printf("listening on %s\n", server->Url().c_str());
  std::fflush(stdout);

  int signal = 0;
  sigwait(&stop_signals, &signal);
  std::fprintf(stderr, "quillow-server: stopping on signal %d\n", signal);
  server.reset();
  return 0;
}

}  // namespace
}  // namespace quillow::server

int main(int argc, char** argv) { return quillow::server::Serve(argc, argv); }
