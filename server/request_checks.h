// The checks of a request's framing that the server makes itself, once its
// header is in and before anything else is done with it. A server that may
// sit behind a proxy must read a request's length exactly one way, so a
// request whose length could be read two ways is refused, and one whose
// body the server cannot read is refused at once.
#ifndef QUILLOW_SERVER_REQUEST_CHECKS_H_
#define QUILLOW_SERVER_REQUEST_CHECKS_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/request_status.h"

namespace quillow::server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct FramingCheck {
  RequestStatus status = RequestStatus::kOk;  // kOk, kBadRequest or kNotImplemented
  std::string detail;                         // otherwise: why
};

// raw_target: the request target as received (up to any NUL in it);
// target_length: its length on the request line, NUL bytes included.
// 400: a control byte or a NUL in the target, HTTP/1.1 without exactly one
// Host, Content-Length beside Transfer-Encoding, Content-Lengths that differ
// or are no number. 501: a transfer coding other than "chunked".
FramingCheck CheckRequestFraming(std::string_view raw_target, size_t target_length,
                                 std::string_view version, const HeaderList& headers);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_REQUEST_CHECKS_H_
