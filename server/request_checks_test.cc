#include "server/request_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace quillow::server {
namespace {

TEST(CheckRequestFraming, RefusesRequestsWhoseLengthOrTargetCanBeReadTwoWays) {
  struct Case {
    const char* label;
    std::string target;
    size_t target_length;  // 0: the target's own length
    std::string version;
    HeaderList headers;
    RequestStatus status;
  };
  const HeaderList host = {{"Host", "127.0.0.1"}};
  auto with_host = [&host](HeaderList more) {
    HeaderList headers = host;
    headers.insert(headers.end(), more.begin(), more.end());
    return headers;
  };
  const Case cases[] = {
      {"plain GET", "/index.html", 0, "HTTP/1.1", host, RequestStatus::kOk},
      {"HTTP/1.0 without Host", "/", 0, "HTTP/1.0", {}, RequestStatus::kOk},
      {"HTTP/1.1 without Host", "/", 0, "HTTP/1.1", {}, RequestStatus::kBadRequest},
      {"two Hosts", "/", 0, "HTTP/1.1", with_host({{"host", "other"}}), RequestStatus::kBadRequest},
      {"NUL in the target", "/plain.txt", 15, "HTTP/1.1", host, RequestStatus::kBadRequest},
      {"control byte in the target", "/a\x01.html", 0, "HTTP/1.1", host,
       RequestStatus::kBadRequest},
      {"DEL in the target", "/a\x7f", 0, "HTTP/1.1", host, RequestStatus::kBadRequest},
      {"chunked", "/", 0, "HTTP/1.1", with_host({{"Transfer-Encoding", "Chunked"}}),
       RequestStatus::kOk},
      {"a blank before the colon", "/", 0, "HTTP/1.1", with_host({{"Content-Length ", "3"}}),
       RequestStatus::kBadRequest},
      {"a blank inside a name", "/", 0, "HTTP/1.0", {{"X Y", "1"}}, RequestStatus::kBadRequest},
      {"an empty name", "/", 0, "HTTP/1.0", {{"", "1"}}, RequestStatus::kBadRequest},
      {"Content-Length with Transfer-Encoding", "/", 0, "HTTP/1.1",
       with_host({{"Content-Length", "3"}, {"Transfer-Encoding", "chunked"}}),
       RequestStatus::kBadRequest},
      {"two different Content-Lengths", "/", 0, "HTTP/1.1",
       with_host({{"Content-Length", "3"}, {"Content-Length", "4"}}), RequestStatus::kBadRequest},
      {"the same Content-Length twice", "/", 0, "HTTP/1.1",
       with_host({{"Content-Length", "3"}, {"content-length", "003"}}), RequestStatus::kOk},
      {"Content-Length list", "/", 0, "HTTP/1.1", with_host({{"Content-Length", "3, 4"}}),
       RequestStatus::kBadRequest},
      {"negative Content-Length", "/", 0, "HTTP/1.1", with_host({{"Content-Length", "-1"}}),
       RequestStatus::kBadRequest},
      {"unknown transfer coding", "/", 0, "HTTP/1.1",
       with_host({{"Transfer-Encoding", "gzip, chunked"}}), RequestStatus::kNotImplemented},
      {"chunked twice", "/", 0, "HTTP/1.1",
       with_host({{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "chunked"}}),
       RequestStatus::kNotImplemented},
  };
  for (const Case& c : cases) {
    size_t length = c.target_length == 0 ? c.target.size() : c.target_length;
    Result<void> check = CheckRequestFraming(c.target, length, c.version, c.headers);
    EXPECT_EQ(StatusOf(check), c.status) << c.label;
    EXPECT_EQ(check.failure().detail.empty(), c.status == RequestStatus::kOk) << c.label;
  }
}

// Whether the server must read a body before the request counts as read
// whole: the answer to one without a body keeps the connection.
TEST(AnnouncesBody, ByAnyTransferCodingOrALengthOtherThanZero) {
  struct Case {
    const char* label;
    HeaderList headers;
    bool body;
  };
  const Case cases[] = {
      {"no framing header", {{"Host", "a"}}, false},
      {"Content-Length 0", {{"Content-Length", "0"}}, false},
      {"Content-Length 000", {{"content-length", " 000 "}}, false},
      {"Content-Length 10", {{"Content-Length", "10"}}, true},
      {"Content-Length 010", {{"Content-Length", "010"}}, true},
      {"chunked", {{"Transfer-Encoding", "chunked"}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(AnnouncesBody(c.headers), c.body) << c.label;
}

}  // namespace
}  // namespace quillow::server
