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

#include "server/result.h"

namespace quillow::server {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// raw_target: the request target as received (up to any NUL in it);
// target_length: its length on the request line, NUL bytes included.
// Failures (saying why) of status kBadRequest: a control byte or a NUL in
// the target, a header field name that is no token (a blank before its
// colon), HTTP/1.1 without exactly one Host, Content-Length beside
// Transfer-Encoding, Content-Lengths that differ or are no number; of status
// kNotImplemented: a transfer coding other than "chunked".
Result<void> CheckRequestFraming(std::string_view raw_target, size_t target_length,
                                 std::string_view version, const HeaderList& headers);

// Whether a request's header announces a body: a Transfer-Encoding, or a
// Content-Length other than 0.
bool AnnouncesBody(const HeaderList& headers);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_REQUEST_CHECKS_H_
