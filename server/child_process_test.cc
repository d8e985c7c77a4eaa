// Starting programs: what a program that cannot be started gets.
#include "server/child_process.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "server/program_runner.h"

namespace quillow::server {
namespace {

// A program that cannot start for want of a process or a descriptor is the
// server's shortage, which passes: the client is told to try again a
// little later. Anything else is the server's failure.
TEST(StartFailure, AShortageOfProcessesOrDescriptorsIsTriedAgainLater) {
  struct Case {
    const char* label;
    int error_number;
    RequestStatus status;
    int code;
    bool retry_after;
  };
  const Case cases[] = {
      {"the user's process limit reached", EAGAIN, RequestStatus::kOutOfProcesses, 503, true},
      {"the server's descriptors taken", EMFILE, RequestStatus::kOutOfDescriptors, 503, true},
      {"the system's descriptors taken", ENFILE, RequestStatus::kOutOfDescriptors, 503, true},
      {"no memory", ENOMEM, RequestStatus::kServerFailure, 500, false},
      {"no such program", ENOENT, RequestStatus::kServerFailure, 500, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Failure failure = StartFailure("starting /srv/cgi-win/goalPick.exe", c.error_number);
    EXPECT_EQ(failure.status, c.status);
    // As a request for the program gets it.
    const Failure answered = NotPrepared(failure);
    EXPECT_EQ(HttpCode(answered.status), c.code);
    EXPECT_EQ(RetryAfterSeconds(answered.status) > 0, c.retry_after);
    // The page says nothing of the server's paths; the log keeps the cause.
    EXPECT_EQ(answered.detail.find("/srv"), std::string::npos) << answered.detail;
    EXPECT_NE(answered.ForLog().find("starting /srv/cgi-win/goalPick.exe"), std::string::npos);
  }
}

}  // namespace
}  // namespace quillow::server
