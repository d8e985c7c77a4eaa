// The tests' HTTP client.
#include "server/test_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "server/text.h"
#include "server/unique_fd.h"

namespace quillow::server::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for events (or has ended or failed, which
// the next send or receive tells); false once the deadline has passed.
bool AwaitReady(int socket, short events, Clock::time_point deadline) {
  // Recomputes the milliseconds left on each pass and clamps them to the int range poll takes; a
  // passed deadline gives 0, so poll checks once without waiting. EINTR polls again with what is
  // left, while any other error returns true for the next call to report.
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd watched{socket, events, 0};
    int ready = ::poll(&watched, 1, static_cast<int>(std::clamp<int64_t>(left, 0, INT_MAX)));
    if (ready == 0) return false;
    if (ready > 0 || errno != EINTR) return true;
  }
}

}  // namespace

// Compares names after Lower on both and returns the first match; a missing header and an empty
// one both give "".
std::string HttpResponse::Header(std::string_view name) const {
  for (const auto& [header, value] : headers) {
    if (Lower(header) == Lower(name)) return value;
  }
  return "";
}

UniqueFd ConnectTo(int port, const std::string& source, int receive_buffer) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  timeval wait{10, 0};
  ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  // Before the connection is made, so that the window offered follows it.
  if (receive_buffer > 0) {
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  }
  if (!source.empty()) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // Loopback addresses only.
    if (::inet_pton(AF_INET, source.c_str(), &from.sin_addr) != 1 ||
        (ntohl(from.sin_addr.s_addr) >> 24) != 127 ||
        ::bind(socket.get(), reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
      return UniqueFd();
    }
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return UniqueFd();
  }
  return socket;
}

bool ClosedByServer(const UniqueFd& connection, int seconds) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  char chunk[4096];
  // A reply (a refusal) may come before the end.
  while (AwaitReady(connection.get(), POLLIN, deadline)) {
    // MSG_DONTWAIT: readiness may be stale, and an empty socket then retries instead of blocking
    // past the deadline.
    ssize_t n = ::recv(connection.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // 0 is the server's orderly close and any other negative result a reset; both count as closed.
    if (n <= 0) return true;
  }
  return false;
}

HttpResponse SendRaw(int port, std::string_view request, const std::string& source,
                     std::chrono::milliseconds deadline) {
  UniqueFd socket = ConnectTo(port, source);
  if (!socket.valid()) return HttpResponse();
  return Exchange(socket, request, deadline);
}

std::string ExchangeRaw(const UniqueFd& socket, std::string_view request,
                        std::chrono::milliseconds deadline) {
  // One deadline covers sending and reading, so time spent sending shortens the wait for the
  // reply.
  const Clock::time_point end_by = Clock::now() + deadline;
  // Kept before request is consumed, for the failure message: up to the first CR, at most 80
  // characters; without a CR, find gives npos and the cut falls at 80.
  const std::string_view request_line = request.substr(0, std::min(request.find('\r'), size_t{80}));
  // Sends and receives never block: each waits for its socket only until
  // the deadline.
  while (!request.empty() && AwaitReady(socket.get(), POLLOUT, end_by)) {
    // MSG_NOSIGNAL makes a write to a closed connection fail with an error instead of raising
    // SIGPIPE.
    ssize_t n = ::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) break;  // the server may answer before it has read everything
    request.remove_prefix(static_cast<size_t>(n));
  }
  std::string raw;
  char chunk[65536];
  bool ended = false;
  while (!ended && AwaitReady(socket.get(), POLLIN, end_by)) {
    ssize_t n = ::recv(socket.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    ended = n <= 0;  // the server closed the connection, or reset it
    if (n > 0) raw.append(chunk, static_cast<size_t>(n));
  }
  if (!ended) {
    ADD_FAILURE() << "the test client had no whole reply to \"" << request_line << "\" within "
                  << deadline.count() << " ms (" << raw.size() << " bytes by then)";
  }
  return raw;
}

namespace {

// The first reply of raw, which loses it; false when raw holds no whole
// header.
bool TakeResponse(std::string_view* raw, HttpResponse* response) {
  size_t header_end = raw->find("\r\n\r\n");
  if (header_end == std::string_view::npos) return false;
  // The head keeps the last header's CR LF, so every header line below ends with one and the loop
  // ends on an empty head.
  std::string_view head = raw->substr(0, header_end + 2);
  size_t line_end = head.find("\r\n");
  response->status_line = std::string(head.substr(0, line_end));
  // For "HTTP/1.1 200 OK", characters 9 to 11 are "200", so code is 200; a shorter status line
  // leaves code as it was.
  if (response->status_line.size() >= 12) {
    response->code = std::atoi(response->status_line.substr(9, 3).c_str());
  }
  head.remove_prefix(line_end + 2);
  while (!head.empty()) {
    line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    head.remove_prefix(line_end + 2);
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    response->headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  raw->remove_prefix(header_end + 4);
  std::string length = response->Header("Content-Length");
  // The body is capped by what arrived: Content-Length 10 with 4 bytes left gives a 4-byte body;
  // bytes after it stay in raw for the next reply.
  size_t body_length =
      length.empty() ? raw->size() : std::min<size_t>(std::stoul(length), raw->size());
  response->body = std::string(raw->substr(0, body_length));
  raw->remove_prefix(body_length);
  return true;
}

}  // namespace

std::vector<HttpResponse> ParseResponses(std::string_view raw) {
  std::vector<HttpResponse> responses;
  HttpResponse response;
  while (TakeResponse(&raw, &response)) {
    responses.push_back(std::move(response));
    // A fresh response each time, since TakeResponse appends headers and may leave code untouched.
    response = HttpResponse();
  }
  return responses;
}

HttpResponse Exchange(const UniqueFd& socket, std::string_view request,
                      std::chrono::milliseconds deadline) {
  std::string raw = ExchangeRaw(socket, request, deadline);
  std::string_view rest = raw;
  HttpResponse response;
  // Only the first reply is read; without a whole header the response stays default, code 0.
  TakeResponse(&rest, &response);
  return response;
}

std::string BuildRequest(std::string_view method, std::string_view target,
                         const std::vector<std::string>& extra_headers, std::string_view body) {
  std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  request += "Host: 127.0.0.1\r\nConnection: close\r\n";
  for (const std::string& line : extra_headers) request += line + "\r\n";
  // A POST gets a Content-Length even with no body: BuildRequest("POST", "/x") ends its headers
  // with "Content-Length: 0".
  if (!body.empty() || method == "POST") {
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n";
  request += body;
  return request;
}

std::vector<std::string> LinesAfter(const std::string& page, const std::string& prefix) {
  std::vector<std::string> found;
  std::istringstream lines(page);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // rfind at position 0 tests for a prefix: prefix "A=" turns the line "A=1" into "1", and an
    // empty prefix matches every line.
    if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
  }
  return found;
}

}  // namespace quillow::server::testing
