#include "server/request_checks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillow::server {
namespace {

// The checks of a request's header as the server makes them, framing first.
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
      // The library gives a value with its blanks at the end, and reads the
      // body in chunks only when the value is "chunked" alone.
      {"chunked in capitals", "/", 0, "HTTP/1.1", with_host({{"Transfer-Encoding", "CHUNKED"}}),
       RequestStatus::kOk},
      {"chunked with a blank after it", "/", 0, "HTTP/1.1",
       with_host({{"Transfer-Encoding", "chunked "}}), RequestStatus::kNotImplemented},
      {"chunked with a tab after it", "/", 0, "HTTP/1.1",
       with_host({{"Transfer-Encoding", "chunked\t"}}), RequestStatus::kNotImplemented},
      {"chunked, then another coding", "/", 0, "HTTP/1.1",
       with_host({{"Transfer-Encoding", "chunked"}, {"Transfer-Encoding", "gzip"}}),
       RequestStatus::kNotImplemented},
      {"a CR inside a value", "/", 0, "HTTP/1.1", with_host({{"X", "a\rContent-Length: 5"}}),
       RequestStatus::kBadRequest},
      {"a CR at a value's end", "/", 0, "HTTP/1.1", with_host({{"X", "a\r"}}),
       RequestStatus::kBadRequest},
      {"a tab and a blank inside a value", "/", 0, "HTTP/1.1", with_host({{"X", "a\t b"}}),
       RequestStatus::kOk},
  };
  for (const Case& c : cases) {
    size_t length = c.target_length == 0 ? c.target.size() : c.target_length;
    Result<void> check = CheckRequestFraming(c.target, length, c.headers);
    if (check) check = CheckHost(c.version, c.headers);
    EXPECT_EQ(StatusOf(check), c.status) << c.label;
    EXPECT_EQ(check.failure().detail.empty(), c.status == RequestStatus::kOk) << c.label;
  }
}

// The request line from its start to the target, as the library leaves it:
// the blank after the method made a NUL, further blanks skipped.
TEST(CheckRequestMethod, RefusesAMethodThatIsNoToken) {
  using std::string_literals::operator""s;
  struct Case {
    const char* label;
    std::string method_line;
    RequestStatus status;
  };
  const Case cases[] = {
      {"GET", "GET\0"s, RequestStatus::kOk},
      {"a method of the library's own list", "PROPFIND\0"s, RequestStatus::kOk},
      {"two blanks before the target", "GET\0 "s, RequestStatus::kOk},
      {"a CR inside", "GE\rT\0"s, RequestStatus::kBadRequest},
      {"a control byte inside", "GE\x01T\0"s, RequestStatus::kBadRequest},
      {"a NUL inside", "GE\0T\0"s, RequestStatus::kBadRequest},
      {"a separator inside", "GE(T\0"s, RequestStatus::kBadRequest},
      {"no NUL before the target", "GET"s, RequestStatus::kBadRequest},
  };
  for (const Case& c : cases) {
    Result<void> check = CheckRequestMethod(c.method_line);
    EXPECT_EQ(StatusOf(check), c.status) << c.label;
  }
}

// The header as libmicrohttpd 0.9.75 leaves it in its buffer, written out
// with its NUL bytes, and the offsets found in it as the library reads its
// lines: the version's end, each named field (its name followed by the NUL
// of its colon) and the end of its value (blanks skipped, up to a NUL).
HeaderInPlace Laid(std::string_view bytes, const std::vector<std::string>& names) {
  HeaderInPlace header;
  header.bytes = bytes;
  header.version_end = bytes.find('\0', bytes.find("HTTP/"));
  size_t at = header.version_end;
  for (const std::string& name : names) {
    const size_t name_at = bytes.find(name + '\0', at);
    size_t value = name_at + name.size() + 1;
    while (bytes[value] == ' ' || bytes[value] == '\t') ++value;
    at = bytes.find('\0', value);
    header.fields.emplace_back(name_at, at);
  }
  return header;
}

TEST(CheckHeaderInPlace, RefusesBytesBetweenTheLinesThatNoLineEndLeaves) {
  using std::string_literals::operator""s;
  struct Case {
    const char* label;
    std::string bytes;  // as the library leaves them
    std::vector<std::string> names;
    RequestStatus status;
  };
  const Case cases[] = {
      {"CR LF lines",
       "GET\0/a\0HTTP/1.1\0\0Host\0 a\0\0X-A\0 one\0\0\0\0"s,
       {"Host", "X-A"},
       RequestStatus::kOk},
      {"LF lines",
       "GET\0/a\0HTTP/1.1\0Host\0 a\0X-A\0 one\0\0"s,
       {"Host", "X-A"},
       RequestStatus::kOk},
      {"no fields, CR LF", "GET\0/a\0HTTP/1.0\0\0\0\0"s, {}, RequestStatus::kOk},
      {"no fields, LF", "GET\0/a\0HTTP/1.0\0\0"s, {}, RequestStatus::kOk},
      {"empty and blank values",
       "GET\0/a\0HTTP/1.1\0\0Host\0 a\0\0X\0\0\0Y\0 \0\0\0\0"s,
       {"Host", "X", "Y"},
       RequestStatus::kOk},
      {"blanks after a value",
       "GET\0/a\0HTTP/1.1\0\0Host\0 a  \0\0\0\0"s,
       {"Host"},
       RequestStatus::kOk},
      // ": x": the library makes the colon a NUL, takes the line for the
      // empty one and reads what follows as the next request.
      {"a line with an empty name",
       "GET\0/a\0HTTP/1.1\0\0Host\0 a\0\0\0 x\0\0"s,
       {"Host"},
       RequestStatus::kBadRequest},
      {"a line of a colon alone",
       "GET\0/a\0HTTP/1.1\0\0Host\0 a\0\0\0\0\0"s,
       {"Host"},
       RequestStatus::kBadRequest},
      {"a line of a colon alone, LF lines",
       "GET\0/a\0HTTP/1.1\0Host\0 a\0\0\0"s,
       {"Host"},
       RequestStatus::kBadRequest},
      {"a NUL inside a value",
       "GET\0/a\0HTTP/1.1\0\0X\0 a\0Content-Length: 33\0\0\0\0"s,
       {"X"},
       RequestStatus::kBadRequest},
      {"a NUL inside a value before another field",
       "GET\0/a\0HTTP/1.1\0\0X\0 a\0Content-Length: 33\0\0Host\0 a\0\0\0\0"s,
       {"X", "Host"},
       RequestStatus::kBadRequest},
      {"a NUL before a CR LF",
       "GET\0/a\0HTTP/1.1\0\0X\0 a\0\0\0Y\0 b\0\0\0\0"s,
       {"X", "Y"},
       RequestStatus::kBadRequest},
      {"a NUL before the LF of LF lines",
       "GET\0/a\0HTTP/1.1\0X\0 a\0\0Y\0 b\0\0"s,
       {"X", "Y"},
       RequestStatus::kBadRequest},
      {"a LF line among CR LF lines",
       "GET\0/a\0HTTP/1.1\0\0Host\0 a\0X\0 b\0\0\0\0"s,
       {"Host", "X"},
       RequestStatus::kBadRequest},
      {"a request line ending in LF, fields in CR LF",
       "GET\0/a\0HTTP/1.1\0Host\0 a\0\0\0\0"s,
       {"Host"},
       RequestStatus::kBadRequest},
      {"an empty line in LF after CR LF lines",
       "GET\0/a\0HTTP/1.1\0\0Host\0 a\0\0\0"s,
       {"Host"},
       RequestStatus::kBadRequest},
      {"no fields, line ends of two kinds",
       "GET\0/a\0HTTP/1.0\0\0\0"s,
       {},
       RequestStatus::kBadRequest},
      {"bytes after the version",
       "GET\0/a\0HTTP/1.1\0junk\0\0Host\0 a\0\0\0\0"s,
       {"Host"},
       RequestStatus::kBadRequest},
  };
  for (const Case& c : cases) {
    Result<void> check = CheckHeaderInPlace(Laid(c.bytes, c.names));
    EXPECT_EQ(StatusOf(check), c.status) << c.label;
    EXPECT_EQ(check.failure().detail.empty(), c.status == RequestStatus::kOk) << c.label;
  }
  // Offsets that do not lie in order say nothing of the header.
  const std::string bytes = "GET\0/a\0HTTP/1.1\0\0X\0 a\0junk\0\0"s;
  HeaderInPlace disordered = Laid(bytes, {"X"});
  disordered.fields[0].first = 1;
  EXPECT_TRUE(CheckHeaderInPlace(disordered).ok());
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
