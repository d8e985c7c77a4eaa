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

}  // namespace

Result<void> CheckRequestFraming(std::string_view raw_target, size_t target_length,
                                 std::string_view version, const HeaderList& headers) {
  if (target_length != raw_target.size()) {
    return Refused(RequestStatus::kBadRequest, "a NUL byte in the request target");
  }
  for (unsigned char c : raw_target) {
    if (c <= 0x20 || c == 0x7f) {
      return Refused(RequestStatus::kBadRequest, "a control byte in the request target");
    }
  }
  int hosts = 0;
  int transfer_encodings = 0;
  std::string transfer_coding;
  std::string content_length;
  bool has_content_length = false;
  for (const auto& [name, value] : headers) {
    // A blank before the colon ("Content-Length : 5") leaves the library a
    // field it does not know, while a proxy in front may read it as the
    // length it says.
    if (!IsToken(name)) {
      return Refused(RequestStatus::kBadRequest, "a header field name that is no token");
    }
    std::string lower = Lower(name);
    if (lower == "host") {
      ++hosts;
    } else if (lower == "transfer-encoding") {
      if (transfer_encodings++ > 0) transfer_coding += ", ";
      transfer_coding += Lower(Trimmed(value));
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
  if (version == "HTTP/1.1" && hosts != 1) {
    return Refused(RequestStatus::kBadRequest,
                   hosts == 0 ? "an HTTP/1.1 request without Host" : "more than one Host");
  }
  if (transfer_encodings > 0 && has_content_length) {
    return Refused(RequestStatus::kBadRequest, "both Content-Length and Transfer-Encoding");
  }
  if (transfer_encodings > 0 && transfer_coding != "chunked") {
    return Refused(RequestStatus::kNotImplemented,
                   "the transfer coding \"" + transfer_coding + "\" is not read here");
  }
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
