// A small HTTP client for the server's tests: raw request bytes over a
// loopback socket, the reply read until the server closes the connection.
#ifndef QUILLOW_SERVER_TEST_CLIENT_H_
#define QUILLOW_SERVER_TEST_CLIENT_H_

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

// A connection to 127.0.0.1:port from the loopback address source (any
// 127.x.y.z; empty: the system's choice), replies awaited at most 30 s;
// receive_buffer bytes (0: the system's choice) is all the server may send
// ahead of what is read. Invalid when it cannot be made.
UniqueFd ConnectTo(int port, const std::string& source = "", int receive_buffer = 0);

// Sends request as it stands and reads the reply until the server closes
// the connection (or 30 s pass without a byte).
HttpResponse Exchange(const UniqueFd& connection, std::string_view request);

// Sends request as it stands to 127.0.0.1:port (from source) and reads the
// reply.
HttpResponse SendRaw(int port, std::string_view request, const std::string& source = "");

// Whether the server has closed the connection (or reset it) within
// seconds: a read gives the end or an error, not data or a time-out.
bool ClosedByServer(const UniqueFd& connection, int seconds);

// A request with "Host" and "Connection: close"; a body gets its
// Content-Length. extra_headers are whole lines without their CR LF.
std::string BuildRequest(std::string_view method, std::string_view target,
                         const std::vector<std::string>& extra_headers = {},
                         std::string_view body = {});

}  // namespace quillow::server::testing

#endif  // QUILLOW_SERVER_TEST_CLIENT_H_
