// The server's log on standard error: one line per request and per notice,
// lines of different requests never mixed. Whatever a client sends, a line
// carries at most kMaxLoggedText bytes of each text it took from the request
// (the target, the method, a header value, a field name), so that one request
// adds a few hundred bytes at most. A line written many times a
// second (a full disk fails every request the same way) cannot fill the
// disk: lines of one shape (the same text once its numbers are set aside)
// are written as they come up to a few a second; the rest are counted and
// said once a second at most, as the last of them followed by
// " ... and N more like it".
#ifndef QUILLOW_SERVER_SERVER_LOG_H_
#define QUILLOW_SERVER_SERVER_LOG_H_

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace quillow::server {

class LogCollapser {
 public:
  using Clock = std::chrono::steady_clock;
  // Lines of one shape written as they come within one second.
  static constexpr int kLinesPerShape = 10;

  // write takes one whole line, without its line end.
  explicit LogCollapser(std::function<void(const std::string&)> write) : write_(std::move(write)) {}

  // Writes the line, or counts it when its shape has had its share of the
  // current second.
  void Add(const std::string& line, Clock::time_point now = Clock::now());
  // Says what was counted for every shape whose second is over, and forgets
  // the shapes that have been quiet for a second.
  void Flush(Clock::time_point now = Clock::now());
  // Says everything that is counted (at the end).
  void FlushAll();

 private:
  struct Shape {
    Clock::time_point second_start;
    int written = 0;
    long suppressed = 0;
    std::string last;  // the last line counted
  };
  void SayCounted(Shape* shape);

  std::mutex mutex_;
  std::function<void(const std::string&)> write_;
  std::map<std::string, Shape> shapes_;
};

// The text with every run of digits, and every IPv6 address, as "#": lines
// of one shape.
std::string ShapeOf(std::string_view line);

// The server's own log (standard error).
void LogLine(const std::string& line);
// Called about every second: says what the log has counted.
void FlushLog();
// At the end: says everything the log has counted.
void FlushLogAtEnd();

// The most bytes of one text of a request (the target, the method, a header
// value) that a log line carries.
inline constexpr size_t kMaxLoggedText = 160;
// The most bytes of a longer text that may hold some of a request's: why a
// request failed (with the server's own paths and causes), a line a program
// wrote on its standard error.
inline constexpr size_t kMaxLoggedDetail = 400;

// Bytes fit for a log line: valid UTF-8 as it is, but for its control
// characters (C0, DEL and C1, U+0080 to U+009F) and the line and paragraph
// separators (U+2028, U+2029), which end a line to readers that split lines
// as Unicode does; each byte of one of those or of an invalid sequence (a
// stray or missing continuation byte, an overlong form, a surrogate, past
// U+10FFFF) as one "?". A text longer than most bytes is cut at the last
// whole character within them, and its length said: "/aaaa... (90000
// bytes)".
std::string Printable(std::string_view text, size_t most = kMaxLoggedText);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_SERVER_LOG_H_
