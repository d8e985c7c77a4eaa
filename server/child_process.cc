// Starting, watching, stopping and reaping one program.
#include "server/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

#include "server/file_io.h"

namespace quillow::server {
namespace {

using Clock = std::chrono::steady_clock;

// Owners for the posix_spawn attribute objects.
struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};
struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

std::vector<char*> NullTerminated(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

int MillisecondsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<long long>(left.count(), 0, 60 * 60 * 1000));
}

}  // namespace

Result<ChildProcess> ChildProcess::Spawn(const SpawnRequest& request) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) {
    return ServerFailure(ErrnoText("creating the standard error pipe"));
  }
  UniqueFd read_end(pipe_ends[0]);
  UniqueFd write_end(pipe_ends[1]);

  FileActions files;
  posix_spawn_file_actions_addopen(&files.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files.actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files.actions, write_end.get(), 2);
  posix_spawn_file_actions_addchdir_np(&files.actions, request.working_folder.c_str());
  // Every descriptor of the server is close-on-exec already; this also covers
  // one opened by a library without the flag.
  posix_spawn_file_actions_addclosefrom_np(&files.actions, 3);

  SpawnAttributes attributes;
  sigset_t no_signals;
  sigemptyset(&no_signals);
  sigset_t defaulted;
  sigemptyset(&defaulted);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) sigaddset(&defaulted, signal);
  }
  // The server blocks SIGTERM, SIGINT and SIGPIPE in its threads; the program
  // starts with nothing blocked and every signal at its default, in a process
  // group of its own so that stopping it reaches whatever it started.
  posix_spawnattr_setsigmask(&attributes.attributes, &no_signals);
  posix_spawnattr_setsigdefault(&attributes.attributes, &defaulted);
  posix_spawnattr_setpgroup(&attributes.attributes, 0);
  posix_spawnattr_setflags(&attributes.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

  std::vector<std::string> argv_texts;
  argv_texts.push_back(request.program);
  argv_texts.insert(argv_texts.end(), request.args.begin(), request.args.end());
  std::vector<std::string> env_texts = request.environment;
  std::vector<char*> argv = NullTerminated(argv_texts);
  std::vector<char*> envp = NullTerminated(env_texts);

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, request.program.c_str(), &files.actions, &attributes.attributes,
                         argv.data(), envp.data());
  if (rc != 0) {
    return ServerFailure(ErrnoText("starting " + request.program, rc));
  }
  write_end.Reset();
  ::fcntl(read_end.get(), F_SETFL, O_NONBLOCK);
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  ChildProcess child(pid, std::move(pidfd), std::move(read_end));

  if (request.max_file_size > 0) {
    // Set from outside, just after the start: a program that writes past it
    // gets SIGXFSZ. The output size is checked again when it is read.
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = request.max_file_size;
    ::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr);
  }
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      pidfd_(std::move(other.pidfd_)),
      standard_error_(std::move(other.standard_error_)) {
  other.pid_ = -1;
}

ChildProcess::~ChildProcess() {
  if (pid_ <= 0) return;
  KillGroup(SIGKILL);
  Reap();
}

bool ChildProcess::HasEnded() {
  siginfo_t info{};
  // WNOWAIT leaves the program a zombie: its process group id stays taken, so
  // the group can still be signalled safely.
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
    return errno == ECHILD;
  }
  return info.si_pid == pid_;
}

void ChildProcess::ReadStandardError(ChildEnd* end, size_t max_bytes) {
  if (!standard_error_.valid()) return;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(standard_error_.get(), chunk, sizeof chunk);
    if (n > 0) {
      size_t room = max_bytes - std::min(max_bytes, end->standard_error.size());
      size_t kept = std::min(room, static_cast<size_t>(n));
      end->standard_error.append(chunk, kept);
      if (kept < static_cast<size_t>(n)) end->standard_error_cut = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) standard_error_.Reset();  // every writer has closed it
    return;                               // EAGAIN: nothing more for now
  }
}

void ChildProcess::KillGroup(int signal) {
  if (pid_ > 0) ::kill(-pid_, signal);
}

int ChildProcess::Reap() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return status;
}

bool ClientHasLeft(int client_socket) {
  if (client_socket < 0) return false;
  pollfd watched{client_socket, POLLRDHUP, 0};
  if (::poll(&watched, 1, 0) <= 0) return false;
  return (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

ChildEnd ChildProcess::Wait(std::chrono::milliseconds run_time, std::chrono::milliseconds grace,
                            size_t max_standard_error, int client_socket) {
  ChildEnd end;
  Clock::time_point deadline = Clock::now() + run_time;
  bool terminating = false;
  bool killed = false;
  bool abandoned = false;
  while (!HasEnded()) {
    int wait_ms = MillisecondsUntil(deadline);
    if (!terminating && ClientHasLeft(client_socket)) {
      abandoned = true;
      wait_ms = 0;
    }
    if (wait_ms == 0) {
      if (!terminating) {
        KillGroup(SIGTERM);
        terminating = true;
        deadline = Clock::now() + grace;
      } else if (!killed) {
        KillGroup(SIGKILL);
        killed = true;
        deadline = Clock::now() + std::chrono::hours(1);
      }
      continue;
    }
    pollfd watched[3];
    nfds_t count = 0;
    if (pidfd_.valid()) watched[count++] = {pidfd_.get(), POLLIN, 0};
    if (standard_error_.valid()) watched[count++] = {standard_error_.get(), POLLIN, 0};
    // Only the client's hang-up is watched: data it sends (a next request)
    // waits for the server to read it.
    if (client_socket >= 0 && !terminating) watched[count++] = {client_socket, POLLRDHUP, 0};
    // Without a process descriptor the end of the program is looked for at
    // short intervals.
    if (!pidfd_.valid()) wait_ms = std::min(wait_ms, 20);
    if (::poll(watched, count, wait_ms) < 0 && errno != EINTR) {
      ::usleep(1000);  // poll cannot fail here short of a bug; do not spin
    }
    ReadStandardError(&end, max_standard_error);
  }
  // Anything the program left running in its group goes with it, before the
  // program is reaped and its group id can be reused.
  KillGroup(SIGKILL);
  ReadStandardError(&end, max_standard_error);
  int status = Reap();
  standard_error_.Reset();
  if (abandoned) {
    end.kind = ChildEnd::Kind::kAbandoned;
  } else if (terminating) {
    end.kind = ChildEnd::Kind::kTimedOut;
  } else if (WIFSIGNALED(status)) {
    end.kind = ChildEnd::Kind::kSignaled;
    end.signal = WTERMSIG(status);
  } else {
    end.kind = ChildEnd::Kind::kExited;
    end.exit_status = WEXITSTATUS(status);
  }
  return end;
}

}  // namespace quillow::server
