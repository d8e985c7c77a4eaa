// A small HTTP client for the server's tests: raw request bytes over a
// loopback socket, the reply read until the server closes the connection.
#ifndef QUILLOW_SERVER_TEST_CLIENT_H_
#define QUILLOW_SERVER_TEST_CLIENT_H_

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/unique_fd.h"

namespace quillow::server::testing {

struct HttpResponse {
  int code = 0;  // 0: no reply could be read
  std::string status_line;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first header of that name (any case), or "".
  std::string Header(std::string_view name) const;
};

// How long a whole exchange may take unless a test says otherwise: far more
// than any reply of the tests' server takes, and short enough that a reply
// that never comes fails its test instead of holding up the run.
inline constexpr std::chrono::milliseconds kReplyDeadline{30000};

// A connection to 127.0.0.1:port from the loopback address source (any
// 127.x.y.z; empty: the system's choice); receive_buffer bytes (0: the
// system's choice) is all the server may send ahead of what is read.
// Connecting, and every plain send or receive on it, gives up after 10 s.
// Invalid when it cannot be made.
UniqueFd ConnectTo(int port, const std::string& source = "", int receive_buffer = 0);

// Sends request as it stands and reads the reply until the server closes
// the connection. When that has not happened within deadline, the running
// test fails, saying so, and the reply is what came until then.
HttpResponse Exchange(const UniqueFd& connection, std::string_view request,
                      std::chrono::milliseconds deadline = kReplyDeadline);

// Sends request as it stands (several pipelined ones, maybe) and reads until
// the server closes the connection: the bytes received. When that has not
// happened within deadline, the running test fails, saying so, and the bytes
// are those that came until then.
std::string ExchangeRaw(const UniqueFd& connection, std::string_view request,
                        std::chrono::milliseconds deadline = kReplyDeadline);

// The replies in bytes received, one after the other, each body as long as
// its Content-Length says (the rest of the bytes without one).
std::vector<HttpResponse> ParseResponses(std::string_view raw);

// Sends request as it stands to 127.0.0.1:port (from source) and reads the
// reply, as Exchange does. No reply (code 0) when no connection is made.
HttpResponse SendRaw(int port, std::string_view request, const std::string& source = "",
                     std::chrono::milliseconds deadline = kReplyDeadline);

// Whether the server closes the connection (or resets it) within seconds;
// whatever it sends before the end is read and dropped.
bool ClosedByServer(const UniqueFd& connection, int seconds);

// A request with "Host" and "Connection: close"; a body gets its
// Content-Length. extra_headers are whole lines without their CR LF.
std::string BuildRequest(std::string_view method, std::string_view target,
                         const std::vector<std::string>& extra_headers = {},
                         std::string_view body = {});

// The lines of an echoed profile page that begin with prefix, prefix removed.
std::vector<std::string> LinesAfter(const std::string& page, const std::string& prefix);

}  // namespace quillow::server::testing

#endif  // QUILLOW_SERVER_TEST_CLIENT_H_
