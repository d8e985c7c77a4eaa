// The tests' HTTP client.
#include "server/test_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "server/text.h"
#include "server/unique_fd.h"

namespace quillow::server::testing {

std::string HttpResponse::Header(std::string_view name) const {
  for (const auto& [header, value] : headers) {
    if (Lower(header) == Lower(name)) return value;
  }
  return "";
}

UniqueFd ConnectTo(int port, const std::string& source, int receive_buffer) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  timeval wait{30, 0};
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
  timeval wait{seconds, 0};
  ::setsockopt(connection.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  char byte = 0;
  for (;;) {
    ssize_t n = ::recv(connection.get(), &byte, 1, 0);
    if (n == 0) return true;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno != EAGAIN && errno != EWOULDBLOCK;
    // A reply (a refusal) may come before the end.
  }
}

HttpResponse SendRaw(int port, std::string_view request, const std::string& source) {
  UniqueFd socket = ConnectTo(port, source);
  if (!socket.valid()) return HttpResponse();
  return Exchange(socket, request);
}

HttpResponse Exchange(const UniqueFd& socket, std::string_view request) {
  HttpResponse response;
  while (!request.empty()) {
    ssize_t n = ::send(socket.get(), request.data(), request.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the server may answer before it has read everything
    request.remove_prefix(static_cast<size_t>(n));
  }
  std::string raw;
  char chunk[65536];
  for (;;) {
    ssize_t n = ::recv(socket.get(), chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    raw.append(chunk, static_cast<size_t>(n));
  }
  size_t header_end = raw.find("\r\n\r\n");
  if (header_end == std::string::npos) return response;
  std::string_view head = std::string_view(raw).substr(0, header_end + 2);
  size_t line_end = head.find("\r\n");
  response.status_line = std::string(head.substr(0, line_end));
  if (response.status_line.size() >= 12) {
    response.code = std::atoi(response.status_line.substr(9, 3).c_str());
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
    response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  response.body = raw.substr(header_end + 4);
  std::string length = response.Header("Content-Length");
  if (!length.empty() && response.body.size() > std::stoul(length)) {
    response.body.resize(std::stoul(length));
  }
  return response;
}

std::string BuildRequest(std::string_view method, std::string_view target,
                         const std::vector<std::string>& extra_headers, std::string_view body) {
  std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  request += "Host: 127.0.0.1\r\nConnection: close\r\n";
  for (const std::string& line : extra_headers) request += line + "\r\n";
  if (!body.empty() || method == "POST") {
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  }
  request += "\r\n";
  request += body;
  return request;
}

}  // namespace quillow::server::testing
