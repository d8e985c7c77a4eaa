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
  shape.reserve(line.size());
  bool in_number = false;
  for (size_t at = 0; at < line.size();) {
    // A run of hexadecimal digits and colons with two colons at least is an
    // IPv6 address: a number too, whatever letters it holds. Each run is
    // read once, from its first character; no part of a run holds more
    // colons than the whole.
    size_t end = at;
    int colons = 0;
    for (; end < line.size() && IsAddressCharacter(line[end]); ++end) {
      if (line[end] == ':') ++colons;
    }
    if (colons >= 2) {
      if (!in_number) shape += '#';
      in_number = true;
      at = end;
      continue;
    }
    // Any other run character by character, as a character outside one.
    for (end = std::max(end, at + 1); at < end; ++at) {
      const char c = line[at];
      const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
      if (!digit) shape += c;
      if (digit && !in_number) shape += '#';
      in_number = digit;
    }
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

namespace {

// The length of the UTF-8 character text begins with (1 to 4 bytes), or 0
// where its first bytes are none: a continuation byte, a lead byte that
// cannot begin one (C0, C1, F5 to FF), a lead byte short of its
// continuations (cut, or followed by another character), an overlong form,
// a surrogate (U+D800 to U+DFFF), or past U+10FFFF.
size_t CharacterLength(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // The range of the second byte; every later one is 80 to BF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // else overlong
    if (lead == 0xED) high = 0x9F;  // else a surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // else overlong
    if (lead == 0xF4) high = 0x8F;  // else past U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return 0;
  }
  return length;
}

}  // namespace

std::string Printable(std::string_view text, size_t most) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const std::string_view rest = text.substr(at);
    const size_t length = CharacterLength(rest);
    const size_t taken = length == 0 ? 1 : length;
    // The cut falls before a character that does not fit whole.
    if (at + taken > most) break;
    const auto lead = static_cast<unsigned char>(rest[0]);
    // The C0 controls and DEL; the C1 controls, U+0080 to U+009F, are C2 80
    // to C2 9F; the line and paragraph separators, U+2028 and U+2029, E2 80
    // A8 and E2 80 A9, end a line for readers that split lines as Unicode
    // does, as a line feed does.
    const bool control =
        lead < 0x20 || lead == 0x7f ||
        (length == 2 && lead == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0) ||
        (length == 3 && rest.substr(0, 2) == "\xE2\x80" &&
         (static_cast<unsigned char>(rest[2]) == 0xA8 ||
          static_cast<unsigned char>(rest[2]) == 0xA9));
    if (length == 0 || control) {
      out.append(taken, '?');
    } else {
      out.append(rest.substr(0, length));
    }
    at += taken;
  }
  if (text.size() > most) out += "... (" + std::to_string(text.size()) + " bytes)";
  return out;
}

}  // namespace quillow::server
