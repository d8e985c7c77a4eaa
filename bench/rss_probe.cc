// The memory probe: runs the program of its command line (the rest of the
// line its arguments) with standard output on /dev/null, waits for it and
// prints "<peak resident KiB> <exit status>" on its own standard output.
//
// A child's ru_maxrss includes the peak of the memory it was started from
// (the parent's, before exec replaces it). The probe is linked statically and
// stays tiny, so the peak it reports is the program's own.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t child = ::fork();
  if (child < 0) return 3;
  if (child == 0) {
    const int null_fd = ::open("/dev/null", O_WRONLY);
    if (null_fd < 0 || ::dup2(null_fd, 1) < 0) ::_exit(126);
    ::execve(argv[1], argv + 1, environ);
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  while (::wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return 4;
  }
  const int exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  std::printf("%ld %d\n", usage.ru_maxrss, exit_status);
  return 0;
}
