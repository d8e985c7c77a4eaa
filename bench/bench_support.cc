// Starting, timing and measuring programs for the benchmarks.
#include "bench/bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <system_error>

#ifndef QUILLOW_BUILD_DIR
#error "QUILLOW_BUILD_DIR must name the build folder"
#endif
#ifndef QUILLOW_CGI_DIR
#error "QUILLOW_CGI_DIR must name the folder of the page programs"
#endif
#ifndef QUILLOW_BENCH_DIR
#error "QUILLOW_BENCH_DIR must name the folder of the benchmarks"
#endif

namespace quillow::bench {
namespace {

// Reads the monotonic clock, so differences between readings ignore changes to the system time; 2
// s and 500,000 ns give 2000.5 ms.
double NowMs() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A normal end gives the exit code, an end by a signal gives its negated number (9 gives -9), and
// anything else gives -1.
int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return -WTERMSIG(wait_status);
  return -1;
}

// The pointers point into the strings' own buffers, so texts must outlive them unchanged; the
// trailing null ends the list as posix_spawn requires.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Starts the launch with standard input on /dev/null, standard output on
// stdout_fd (or /dev/null when it is -1) and standard error on /dev/null.
pid_t Start(const Launch& launch, int stdout_fd) {
  std::vector<std::string> argument_texts = {launch.executable};
  argument_texts.insert(argument_texts.end(), launch.arguments.begin(), launch.arguments.end());
  // This is a copy because Pointers needs writable strings and launch is const; the child sees
  // only these entries and nothing of this process's environment.
  std::vector<std::string> environment = launch.environment;
  std::vector<char*> argv = Pointers(argument_texts);
  std::vector<char*> envp = Pointers(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdout_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!launch.working_folder.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, launch.working_folder.c_str());
  }
  pid_t child = -1;
  // posix_spawn reports failure in its return value, not in errno, so rc feeds the exception.
  const int rc =
      ::posix_spawn(&child, launch.executable.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    throw std::system_error(rc, std::generic_category(), "posix_spawn " + launch.executable);
  return child;
}

// Waits for this one child and retries when a signal interrupts the wait; usage receives the
// child's resource usage.
int Reap(pid_t child, rusage* usage) {
  int status = 0;
  while (::wait4(child, &status, 0, usage) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "wait4");
  }
  return StatusOf(status);
}

}  // namespace

std::string BuildFolder() { return QUILLOW_BUILD_DIR; }
std::string ProgramFolder() { return QUILLOW_CGI_DIR; }
std::string BenchFolder() { return QUILLOW_BENCH_DIR; }

RunResult RunTimed(const Launch& launch) {
  RunResult result;
  // The clock is read before the start, so wall_ms covers spawning, the whole run and the reaping.
  const double start = NowMs();
  const pid_t child = Start(launch, -1);
  rusage usage;
  result.exit_status = Reap(child, &usage);
  result.wall_ms = NowMs() - start;
  return result;
}

// Starts the probe in the program's place, with the program's path put before its arguments, and
// reads the probe's standard output through a pipe; the report must begin with two numbers, such
// as "5120 0", and the first is returned.
int64_t PeakRssKib(const Launch& launch) {
  Launch probed = launch;
  probed.executable = BenchFolder() + "/rss-probe";
  probed.arguments.insert(probed.arguments.begin(), launch.executable);
  int pipe_fds[2];
  // O_CLOEXEC keeps the read end out of the child; the dup2 onto descriptor 1 gives the child a
  // copy of the write end without that flag.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    throw std::system_error(errno, std::generic_category(), "pipe2");
  }
  pid_t child = -1;
  try {
    child = Start(probed, pipe_fds[1]);
  } catch (...) {
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    throw;
  }
  ::close(pipe_fds[1]);
  // The parent's write end is closed just above, so the reads below reach end of file once the
  // probe's side has closed it too.
  std::string report;
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got > 0) {
      report.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe_fds[0]);
  rusage usage;
  // The child is reaped only after the pipe is drained, so the probe cannot block on a full pipe;
  // only the report decides the result, not the exit status.
  Reap(child, &usage);
  long long peak = -1;
  int status = -1;
  if (std::sscanf(report.c_str(), "%lld %d", &peak, &status) != 2) {
    throw std::runtime_error("rss-probe gave no report for " + launch.executable);
  }
  return peak;
}

// The samples are taken by value, so sorting leaves the caller's copy alone: {3, 1, 2} gives 2,
// {4, 1, 3, 2} gives 2.5, and no samples give 0.
double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const std::size_t middle = samples.size() / 2;
  if (samples.size() % 2 == 1) return samples[middle];
  return (samples[middle - 1] + samples[middle]) / 2;
}

// Name sitList with values a, b, c adds sitList=a, sitList_1=b and sitList_2=c; no values add
// nothing.
void AddRepeatedField(std::vector<std::pair<std::string, std::string>>& form,
                      const std::string& name, const std::vector<std::string>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    form.emplace_back(i == 0 ? name : name + "_" + std::to_string(i), values[i]);
  }
}

// mkdtemp rewrites the Xs in place, so pattern becomes the new folder's path; parent must already
// exist.
PreparedRequest PrepareRequest(const Request& request, const std::string& parent) {
  std::string pattern = parent + "/request-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp");
  }
  const testing::RequestFiles files =
      testing::WriteRequestFiles(pattern, testing::StandardProfile(request.call));
  PreparedRequest prepared;
  prepared.request = request;
  prepared.folder = pattern;
  prepared.profile_path = files.profile_path;
  prepared.output_path = files.output_path;
  return prepared;
}

Launch LaunchFor(const std::string& executable, const PreparedRequest& prepared,
                 const std::string& drive_c) {
  return Launch{.executable = executable,
                .arguments = {prepared.profile_path},
                .environment = {"QUILLOW_DRIVE_C=" + drive_c},
                .working_folder = prepared.folder};
}

// Fixed(12.345, 1) gives "12.3".
std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Widths come from every row, and a short row pads only its own cells; the first column is padded
// after its text, the others before, with two spaces between.
void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string pad(widths[i] - row[i].size(), ' ');
      if (i > 0) line += "  ";
      line += i == 0 ? row[i] + pad : pad + row[i];
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
  }
  std::fflush(stdout);
}

int ProcessorCount() { return static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)); }

}  // namespace quillow::bench
