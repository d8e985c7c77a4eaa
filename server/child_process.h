// A program started for one request, owned until it is reaped. The program
// runs in its own process group with a fresh signal state, its standard input
// and output on /dev/null and its standard error on a pipe that the server
// reads; no other descriptor of the server reaches it. It gets SIGKILL when
// the server ends, however it ends (killed outright too). Whatever happens,
// the owner's destructor kills what is left of the group and reaps the
// program. The thread that starts a program must be the one that reaps it.
#ifndef QUILLOW_SERVER_CHILD_PROCESS_H_
#define QUILLOW_SERVER_CHILD_PROCESS_H_

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/result.h"
#include "server/unique_fd.h"

namespace quillow::server {

struct SpawnRequest {
  std::string program;                   // absolute path of the executable
  std::vector<std::string> args;         // after the program's own name
  std::vector<std::string> environment;  // "NAME=value", the whole environment
  std::string working_folder;
  // The working folder held open (-1: none): the program starts in that very
  // folder, whatever its path names by then.
  int working_folder_fd = -1;
  // Largest file the program may write (the soft RLIMIT_FSIZE, never above
  // the hard limit, which is left as it is); 0 leaves it as it is.
  uint64_t max_file_size = 0;
  // The descriptors the program may open (the soft RLIMIT_NOFILE, never
  // above the hard limit); 0 leaves it as the server has it.
  uint64_t max_descriptors = 0;
};

struct ChildEnd {
  enum class Kind { kExited, kSignaled, kTimedOut, kAbandoned };
  Kind kind = Kind::kExited;
  int exit_status = 0;         // kExited
  int signal = 0;              // kSignaled
  std::string standard_error;  // what the program wrote there, cut at the limit
  bool standard_error_cut = false;
};

class ChildProcess {
 public:
  // Starts the program; a failure when it cannot be started, as
  // StartFailure says.
  static Result<ChildProcess> Spawn(const SpawnRequest& request);

  ~ChildProcess();
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&&) = delete;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for the program to end while reading its standard error (up to
  // max_standard_error bytes are kept). Past run_time the group gets SIGTERM,
  // and SIGKILL when it is still there after grace; the same happens at once
  // (kAbandoned) when client_socket (-1: none) is closed by the client, whom
  // nothing would answer. Reaps the program; any process it left in its
  // group is killed.
  ChildEnd Wait(std::chrono::milliseconds run_time, std::chrono::milliseconds grace,
                size_t max_standard_error, int client_socket = -1);

  pid_t pid() const { return pid_; }

 private:
  ChildProcess(pid_t pid, UniqueFd pidfd, UniqueFd standard_error)
      : pid_(pid), pidfd_(std::move(pidfd)), standard_error_(std::move(standard_error)) {}

  // True once the program has ended (it is not reaped yet).
  bool HasEnded();
  void ReadStandardError(ChildEnd* end, size_t max_bytes);
  void KillGroup(int signal);
  int Reap();

  pid_t pid_ = -1;  // -1 once reaped
  UniqueFd pidfd_;  // readable when the program ends, where the kernel offers it
  UniqueFd standard_error_;
};

// The failure of a program that could not be started for error_number:
// for want of a process (EAGAIN: the process limit of the server's user,
// or the system's) the server is short of processes (kOutOfProcesses), for
// want of a descriptor short of descriptors (kOutOfDescriptors); a client
// may try again after either. Anything else is the server's failure.
Failure StartFailure(std::string_view context, int error_number);

// Whether the client of a connected socket has closed it (or it failed): the
// peer hung up or shut its sending side. Does not wait.
bool ClientHasLeft(int client_socket);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_CHILD_PROCESS_H_
