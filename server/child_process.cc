// Starting, watching, stopping and reaping one program.
#include "server/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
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

// The stack the new process runs on until the program replaces it.
constexpr size_t kStartStackBytes = 64 * 1024;
// Linux's signals (1 to 64) and the size of its signal set.
constexpr int kLastSignal = 64;
constexpr size_t kSignalSetBytes = 8;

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

// Everything the new process needs to become the program, made ready before
// it starts.
struct Launch {
  const char* program;
  char* const* argv;
  char* const* envp;
  const char* working_folder;
  int working_folder_fd;  // -1: working_folder is changed to by its path
  int standard_error;     // the pipe's write end
  pid_t server;           // the server's process id
  // RLIMIT_FSIZE for the program, soft and hard; a soft limit of 0 leaves it.
  uint64_t file_size_soft;
  uint64_t file_size_hard;
  // RLIMIT_NOFILE for the program, soft and hard; a soft limit of 0 leaves it.
  uint64_t descriptors_soft;
  uint64_t descriptors_hard;
  int fd_limit;   // descriptors to close when close_range is missing
  int error = 0;  // set by the new process when the program cannot start
};

// Puts a descriptor at target, without close-on-exec; the new process's
// own steps use system calls only (see StartProgram).
__attribute__((no_sanitize("address", "undefined"))) bool PutAt(int fd, int target) {
  if (fd == target) return ::syscall(SYS_fcntl, fd, F_SETFD, 0) == 0;
  bool moved = ::syscall(SYS_dup3, fd, target, 0) == target;
  ::syscall(SYS_close, fd);
  return moved;
}

__attribute__((no_sanitize("address", "undefined"))) bool OpenAt(const char* path, int flags,
                                                                 int target) {
  long fd = ::syscall(SYS_openat, AT_FDCWD, path, flags, 0);
  return fd >= 0 && PutAt(static_cast<int>(fd), target);
}

// The new process, from its start to the program's. It shares the server's
// memory while the starting thread waits (the way posix_spawn starts a
// program without copying the server), so it reads only its Launch and makes
// plain system calls: no allocation, no lock, nothing a sanitizer watches.
// Every signal stays blocked until the program takes over, so that no
// handler of the server ever runs here.
__attribute__((no_sanitize("address", "undefined"))) int StartProgram(void* argument) {
  Launch* launch = static_cast<Launch*>(argument);
  // Every signal at its default. An all-zero kernel action is SIG_DFL with
  // no flags and an empty mask, whatever the order of its fields.
  unsigned long default_action[8] = {};
  for (int signal = 1; signal <= kLastSignal; ++signal) {
    if (signal == SIGKILL || signal == SIGSTOP) continue;
    ::syscall(SYS_rt_sigaction, signal, default_action, nullptr, kSignalSetBytes);
  }
  bool ready =
      // A process group of its own, so that stopping it reaches whatever it
      // starts.
      ::syscall(SYS_setpgid, 0, 0) == 0 &&
      // The program dies with the server, even one killed outright. The
      // signal comes when the thread that started it ends: that thread
      // waits for the program and reaps it.
      ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) == 0;
  // A server that died before the line above has left this process to
  // another parent, and nothing would ever stop the program.
  if (::syscall(SYS_getppid) != launch->server) ::syscall(SYS_exit_group, 127);
  if (ready && launch->file_size_soft > 0) {
    // A program that writes past it gets SIGXFSZ; the output size is checked
    // again when it is read. The hard limit stays: raising it takes a
    // privilege.
    uint64_t limit[2] = {launch->file_size_soft, launch->file_size_hard};
    ready = ::syscall(SYS_prlimit64, 0, RLIMIT_FSIZE, limit, nullptr) == 0;
  }
  // Standard error on the pipe first: it may sit where /dev/null goes.
  ready = ready && PutAt(launch->standard_error, 2) && OpenAt("/dev/null", O_RDONLY, 0) &&
          OpenAt("/dev/null", O_WRONLY, 1) &&
          (launch->working_folder_fd >= 0 ? ::syscall(SYS_fchdir, launch->working_folder_fd) == 0
                                          : ::syscall(SYS_chdir, launch->working_folder) == 0);
  if (ready) {
    // Every descriptor of the server is close-on-exec already; this also
    // covers one opened by a library without the flag.
    if (::syscall(SYS_close_range, 3, ~0U, 0) != 0) {
      for (int fd = 3; fd < launch->fd_limit; ++fd) ::syscall(SYS_close, fd);
    }
    // The program's descriptor limit is the one the server was started
    // with, not the one it raised for its connections; set once the
    // descriptors are in place, since one of them may lie above it.
    if (launch->descriptors_soft > 0) {
      uint64_t limit[2] = {launch->descriptors_soft, launch->descriptors_hard};
      ready = ::syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, limit, nullptr) == 0;
    }
  }
  if (ready) {
    uint64_t no_signals = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &no_signals, nullptr, kSignalSetBytes);
    ::syscall(SYS_execve, launch->program, launch->argv, launch->envp);
  }
  launch->error = errno != 0 ? errno : EINVAL;
  ::syscall(SYS_exit_group, 127);
  return 127;
}

}  // namespace

Result<ChildProcess> ChildProcess::Spawn(const SpawnRequest& request) {
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return SystemFailure("creating the standard error pipe");
  UniqueFd read_end(pipe_ends[0]);
  UniqueFd write_end(pipe_ends[1]);

  std::vector<std::string> argv_texts;
  argv_texts.push_back(request.program);
  argv_texts.insert(argv_texts.end(), request.args.begin(), request.args.end());
  std::vector<std::string> env_texts = request.environment;
  std::vector<char*> argv = NullTerminated(argv_texts);
  std::vector<char*> envp = NullTerminated(env_texts);
  struct rlimit descriptors {};
  ::getrlimit(RLIMIT_NOFILE, &descriptors);
  // The program's file size limit: the soft one only, never above the hard.
  struct rlimit file_size {};
  uint64_t file_size_soft = 0;
  if (request.max_file_size > 0 && ::getrlimit(RLIMIT_FSIZE, &file_size) == 0) {
    file_size_soft = file_size.rlim_max == RLIM_INFINITY
                         ? request.max_file_size
                         : std::min<uint64_t>(request.max_file_size, file_size.rlim_max);
  }

  // Its descriptor limit likewise.
  const uint64_t descriptors_soft =
      request.max_descriptors == 0 || descriptors.rlim_max == RLIM_INFINITY
          ? request.max_descriptors
          : std::min<uint64_t>(request.max_descriptors, descriptors.rlim_max);

  Launch launch{request.program.c_str(),
                argv.data(),
                envp.data(),
                request.working_folder.c_str(),
                request.working_folder_fd,
                write_end.get(),
                ::getpid(),
                file_size_soft,
                static_cast<uint64_t>(file_size.rlim_max),
                descriptors_soft,
                static_cast<uint64_t>(descriptors.rlim_max),
                static_cast<int>(std::min<rlim_t>(descriptors.rlim_cur, 65536))};
  void* stack = ::mmap(nullptr, kStartStackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return ServerFailure(ErrnoText("starting " + request.program));
  // Every signal blocked, the C library's own too, until the new process
  // has set its own; the thread resumes once the program has replaced it.
  uint64_t all_signals = ~uint64_t{0};
  uint64_t kept_signals = 0;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all_signals, &kept_signals, kSignalSetBytes);
  pid_t pid = ::clone(&StartProgram, static_cast<char*>(stack) + kStartStackBytes,
                      CLONE_VM | CLONE_VFORK | SIGCHLD, &launch);
  const int clone_error = errno;
  ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &kept_signals, nullptr, kSignalSetBytes);
  ::munmap(stack, kStartStackBytes);
  if (pid < 0) return StartFailure("starting " + request.program, clone_error);
  if (launch.error != 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return StartFailure("starting " + request.program, launch.error);
  }
  write_end.Reset();
  ::fcntl(read_end.get(), F_SETFL, O_NONBLOCK);
  UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  return ChildProcess(pid, std::move(pidfd), std::move(read_end));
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

Failure StartFailure(std::string_view context, int error_number) {
  if (error_number == EAGAIN) {
    return Refused(RequestStatus::kOutOfProcesses, ErrnoText(context, error_number));
  }
  return SystemFailure(context, error_number);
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
