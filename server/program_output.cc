// Reading a program's output file as a direct or a parsed-header reply.
#include "server/program_output.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <optional>

#include "server/text.h"

namespace quillow::server {
namespace {

constexpr std::string_view kDirectPrefix = "HTTP/1.0 ";
// The least read at once from an output file while its header part is sought.
constexpr size_t kHeadChunk = 64 * 1024;

// "404" or "404 Not Found": the code, when it is one a reply can carry.
std::optional<int> StatusCode(std::string_view text) {
  if (text.size() < 3 || (text.size() > 3 && text[3] != ' ')) return std::nullopt;
  int code = 0;
  for (int i = 0; i < 3; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    code = code * 10 + (text[i] - '0');
  }
  if (code < 200 || code > 599) return std::nullopt;
  return code;
}

// Takes the next line (without its CR LF or LF) off text; nullopt when no
// line end is left.
std::optional<std::string_view> NextLine(std::string_view* text) {
  size_t end = text->find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view line = text->substr(0, end);
  text->remove_prefix(end + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The server frames every reply itself.
bool IsFramingHeader(std::string_view lower_name) {
  return lower_name == "content-length" || lower_name == "transfer-encoding" ||
         lower_name == "connection";
}

std::string WithProgramCharset(std::string_view content_type) {
  std::string_view media = Trimmed(content_type.substr(0, content_type.find(';')));
  if (Lower(media) != "text/html") return std::string(content_type);
  std::string lower = Lower(content_type);
  if (lower.find("charset=") != std::string::npos) return std::string(content_type);
  return std::string(content_type) + "; charset=" + std::string(kProgramCharset);
}

// The length of output's header part, its empty line included; nullopt
// while output holds no empty line.
std::optional<size_t> HeaderLength(std::string_view output) {
  std::string_view rest = output;
  while (std::optional<std::string_view> line = NextLine(&rest)) {
    if (line->empty()) return output.size() - rest.size();
  }
  return std::nullopt;
}

Failure Malformed(std::string fault) {
  return Refused(RequestStatus::kMalformedOutput, std::move(fault));
}

}  // namespace

Result<HttpReply> InterpretProgramOutput(std::string_view output) {
  HttpReply reply;
  if (output.empty()) {
    reply.code = 204;
    return reply;
  }
  std::string_view rest = output;
  bool direct = output.substr(0, kDirectPrefix.size()) == kDirectPrefix;
  if (direct) {
    std::optional<std::string_view> status_line = NextLine(&rest);
    if (!status_line) return Malformed("the status line has no end");
    std::optional<int> code = StatusCode(status_line->substr(kDirectPrefix.size()));
    if (!code) return Malformed("bad status line: " + std::string(*status_line));
    reply.code = *code;
    reply.http_1_0 = true;
  }
  std::optional<int> status_header;
  bool has_location = false;
  for (;;) {
    std::optional<std::string_view> line = NextLine(&rest);
    if (!line) return Malformed("the header has no empty line at its end");
    if (line->empty()) break;
    size_t colon = line->find(':');
    std::string_view name = line->substr(0, colon);
    if (colon == std::string_view::npos || !IsToken(name)) {
      return Malformed("bad header line: " + std::string(*line));
    }
    std::string_view value = Trimmed(line->substr(colon + 1));
    std::string lower_name = Lower(name);
    if (IsFramingHeader(lower_name)) continue;
    if (!direct && lower_name == "status") {
      status_header = StatusCode(value);
      if (!status_header) return Malformed("bad Status header: " + std::string(value));
      continue;
    }
    if (!direct && lower_name == "location") has_location = true;
    if (!direct && lower_name == "content-type") {
      reply.headers.emplace_back(std::string(name), WithProgramCharset(value));
      continue;
    }
    reply.headers.emplace_back(std::string(name), std::string(value));
  }
  if (!direct) reply.code = status_header ? *status_header : has_location ? 302 : 200;
  reply.body_offset = output.size() - rest.size();
  reply.body_length = rest.size();
  return reply;
}

Result<HttpReply> ReadProgramReply(OpenFile output) {
  std::string head;
  // Read until the header part's empty line is in hand, or the whole file;
  // each read is at least as large as what is held, so that the search for
  // the empty line stays linear in the header's size.
  while (head.size() < output.size && !HeaderLength(head)) {
    size_t want = static_cast<size_t>(
        std::min<uint64_t>(std::max(kHeadChunk, head.size()), output.size - head.size()));
    size_t held = head.size();
    head.resize(held + want);
    ssize_t n = ::pread(output.fd.get(), head.data() + held, want, static_cast<off_t>(held));
    if (n < 0 && errno == EINTR) {
      head.resize(held);
      continue;
    }
    if (n < 0) return ServerFailure(ErrnoText("reading the program's output"));
    head.resize(held + static_cast<size_t>(n));
    if (n == 0) break;  // the file is shorter than it was: what is there is all
  }
  Result<HttpReply> reply = InterpretProgramOutput(head);
  if (!reply) return reply;
  reply->body_length = output.size - reply->body_offset;
  reply->body_file = std::move(output.fd);
  return reply;
}

}  // namespace quillow::server
