// The server's log and the collapsing of lines repeated many times a second.
#include "server/server_log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace quillow::server {

namespace {

bool IsAddressCharacter(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':';
}

}  // namespace

std::string ShapeOf(std::string_view line) {
  std::string shape;
  bool in_number = false;
  for (size_t at = 0; at < line.size();) {
    // An IPv6 address (a run of hexadecimal digits and colons, two colons at
    // least) is a number too, whatever letters it holds.
    size_t end = at;
    while (end < line.size() && IsAddressCharacter(line[end])) ++end;
    const std::string_view run = line.substr(at, end - at);
    if (std::count(run.begin(), run.end(), ':') >= 2) {
      if (!in_number) shape += '#';
      in_number = true;
      at = end;
      continue;
    }
    const char c = line[at++];
    bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!digit) shape += c;
    if (digit && !in_number) shape += '#';
    in_number = digit;
  }
  return shape;
}

void LogCollapser::SayCounted(Shape* shape) {
  if (shape->suppressed == 0) return;
  if (shape->suppressed == 1) {
    write_(shape->last);
  } else {
    write_(shape->last + " ... and " + std::to_string(shape->suppressed - 1) + " more like it");
  }
  shape->suppressed = 0;
  shape->last.clear();
}

void LogCollapser::Add(const std::string& line, Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto [it, fresh] = shapes_.try_emplace(ShapeOf(line));
  Shape& shape = it->second;
  if (fresh || now - shape.second_start >= std::chrono::seconds(1)) {
    SayCounted(&shape);
    shape.second_start = now;
    shape.written = 0;
  }
  if (shape.written < kLinesPerShape) {
    ++shape.written;
    write_(line);
    return;
  }
  ++shape.suppressed;
  shape.last = line;
}

void LogCollapser::Flush(Clock::time_point now) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = shapes_.begin(); it != shapes_.end();) {
    Shape& shape = it->second;
    if (now - shape.second_start < std::chrono::seconds(1)) {
      ++it;
      continue;
    }
    SayCounted(&shape);
    // A shape whose second is over starts afresh next time: the map holds
    // only the shapes of the last second.
    it = shapes_.erase(it);
  }
}

void LogCollapser::FlushAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& [text, shape] : shapes_) SayCounted(&shape);
  shapes_.clear();
}

namespace {

void WriteToStandardError(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

LogCollapser& ServerLog() {
  static LogCollapser log(&WriteToStandardError);
  return log;
}

}  // namespace

void LogLine(const std::string& line) { ServerLog().Add(line); }

void FlushLog() { ServerLog().Flush(); }

void FlushLogAtEnd() { ServerLog().FlushAll(); }

std::string Printable(std::string_view text, size_t most) {
  std::string out;
  for (unsigned char c : text.substr(0, most)) {
    out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
  }
  if (text.size() > most) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace quillow::server
