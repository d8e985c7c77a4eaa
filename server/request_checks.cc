// Framing checks of a request.
#include "server/request_checks.h"

#include "server/text.h"

namespace quillow::server {
namespace {

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The NUL bytes of bytes from from on, up to to.
size_t NulsBetween(std::string_view bytes, size_t from, size_t to) {
  size_t count = 0;
  while (from + count < to && bytes[from + count] == '\0') ++count;
  return count;
}

}  // namespace

Result<void> CheckRequestFraming(std::string_view raw_target, size_t target_length,
                                 const HeaderList& headers) {
  if (target_length != raw_target.size()) {
    return Refused(RequestStatus::kBadRequest, "a NUL byte in the request target");
  }
  for (unsigned char c : raw_target) {
    if (c <= 0x20 || c == 0x7f) {
      return Refused(RequestStatus::kBadRequest, "a control byte in the request target");
    }
  }
  int transfer_encodings = 0;
  std::string transfer_coding;
  bool reads_chunked = false;
  std::string content_length;
  bool has_content_length = false;
  for (const auto& [name, value] : headers) {
    // A blank before the colon ("Content-Length : 5") leaves the library a
    // field it does not know, while a proxy in front may read it as the
    // length it says.
    if (!IsToken(name)) {
      return Refused(RequestStatus::kBadRequest, "a header field name that is no token");
    }
    // The library ends a line at CR LF or LF only; a proxy in front may end
    // it at the CR and read what follows as a field of its own.
    if (value.find('\r') != std::string::npos) {
      return Refused(RequestStatus::kBadRequest, "a CR inside a header line");
    }
    std::string lower = Lower(name);
    if (lower == "transfer-encoding") {
      if (transfer_encodings++ > 0) transfer_coding += ", ";
      transfer_coding += Lower(value);
      // As the library reads it: the first field alone, the whole value.
      reads_chunked = transfer_encodings == 1 && Lower(value) == "chunked";
    } else if (lower == "content-length") {
      std::string_view length = Trimmed(value);
      if (!IsDigits(length)) {
        return Refused(RequestStatus::kBadRequest, "a Content-Length that is no number");
      }
      // Leading zeros say the same length.
      while (length.size() > 1 && length.front() == '0') length.remove_prefix(1);
      if (has_content_length && content_length != length) {
        return Refused(RequestStatus::kBadRequest, "Content-Lengths that differ");
      }
      has_content_length = true;
      content_length = std::string(length);
    }
  }
  if (transfer_encodings > 0 && has_content_length) {
    return Refused(RequestStatus::kBadRequest, "both Content-Length and Transfer-Encoding");
  }
  // Any other coding the library reads as a body that lasts until the
  // connection ends.
  if (transfer_encodings > 0 && (transfer_encodings > 1 || !reads_chunked)) {
    return Refused(RequestStatus::kNotImplemented,
                   "the transfer coding \"" + transfer_coding + "\" is not read here");
  }
  return Result<void>();
}

Result<void> CheckRequestMethod(std::string_view method_line) {
  const size_t end = method_line.find('\0');
  const std::string_view method = method_line.substr(0, end);
  const std::string_view after = end == std::string_view::npos ? "" : method_line.substr(end + 1);
  if (!IsToken(method) || end == std::string_view::npos ||
      after.find_first_not_of(' ') != std::string_view::npos) {
    return Refused(RequestStatus::kBadRequest, "a method that is no token");
  }
  return Result<void>();
}

Result<void> CheckHost(std::string_view version, const HeaderList& headers) {
  int hosts = 0;
  for (const auto& [name, value] : headers) {
    if (Lower(name) == "host") ++hosts;
  }
  if (version == "HTTP/1.1" && hosts != 1) {
    return Refused(RequestStatus::kBadRequest,
                   hosts == 0 ? "an HTTP/1.1 request without Host" : "more than one Host");
  }
  return Result<void>();
}

Result<void> CheckHeaderInPlace(const HeaderInPlace& header) {
  const std::string_view bytes = header.bytes;
  // A gap between two lines holds exactly the first one's line end.
  auto line_end_only = [&](size_t from, size_t to) {
    return NulsBetween(bytes, from, to) == to - from;
  };
  auto refuse = [] {
    return Refused(RequestStatus::kBadRequest,
                   "a request header that can be read two ways (a NUL byte, a line without a "
                   "name or line ends of two kinds)");
  };
  size_t at = header.version_end;
  size_t line_end = 0;  // 2 for CR LF, 1 for LF, as the request line ends
  for (const auto& [name, value_end] : header.fields) {
    if (name < at || value_end < name || value_end > bytes.size()) return Result<void>();
    const size_t gap = name - at;
    if (!line_end_only(at, name) || gap == 0 || gap > 2 || (line_end != 0 && gap != line_end)) {
      return refuse();
    }
    line_end = gap;
    at = value_end;
  }
  if (at > bytes.size()) return Result<void>();
  // The last line's end and the empty line's.
  const size_t gap = bytes.size() - at;
  if (!line_end_only(at, bytes.size())) return refuse();
  if (line_end == 0 ? gap != 2 && gap != 4 : gap != 2 * line_end) return refuse();
  return Result<void>();
}

bool AnnouncesBody(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    std::string lower = Lower(name);
    if (lower == "transfer-encoding") return true;
    if (lower == "content-length" && Trimmed(value).find_first_not_of('0') != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace quillow::server
