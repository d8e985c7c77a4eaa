// What became of a request, as the server sees it, and the one place where
// each outcome gets its HTTP status code and its small error page.
#ifndef QUILLOW_SERVER_REQUEST_STATUS_H_
#define QUILLOW_SERVER_REQUEST_STATUS_H_

#include <string>
#include <string_view>

namespace quillow::server {

enum class RequestStatus {
  kOk,                // a file or the program's own reply
  kNoContent,         // the program wrote an empty output file
  kBadRequest,        // form data that cannot be read or a field name the profile cannot hold
  kForbidden,         // a path that leaves the document folder
  kNotFound,          // no such file or program
  kMethodNotAllowed,  // a method the path does not answer
  kBodyTooLarge,      // request body over --max-body
  kFormTooLarge,      // a form of more fields or files than --max-fields, --max-file-parts
  kHeaderTooLarge,    // request header fields over --max-header
  kTargetTooLong,     // a query field too long for the profile to hold
  kNotImplemented,    // a transfer coding the server does not read
  kSpoolFull,         // the bodies held at once would go over --max-spool
  kServerFailure,     // the request folder or the program could not be set up
  kOutOfDescriptors,  // the server ran short of file descriptors for the request's files or program
  kOutOfProcesses,    // the server's user ran short of processes for the request's program
  kFolderRemoved,     // the request's folder was removed under it (a temp cleaner)
  kProgramCrashed,    // the program ended by a signal
  kProgramFailed,     // no output file, or a non-zero exit with no output at all
  kOutputTooLarge,    // output over --max-output
  kMalformedOutput,   // output that is no usable HTTP header
  kProgramTimedOut,   // the program ran past --timeout-ms and was stopped
  kClientGone,        // the client left before its answer: its program was stopped
};

// The HTTP status code of an outcome (kClientGone, which is never sent, is
// logged as 499).
int HttpCode(RequestStatus status);

// The seconds a refused client is asked to wait before it tries again (the
// Retry-After header); 0 for an outcome that trying again does not change.
int RetryAfterSeconds(RequestStatus status);

// The standard reason phrase of an outcome's code ("Bad Gateway").
std::string_view ReasonPhrase(RequestStatus status);

// The small HTML page sent with an error outcome; detail (any bytes) is
// shown escaped, as ASCII.
std::string ErrorPage(RequestStatus status, std::string_view detail);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_REQUEST_STATUS_H_
