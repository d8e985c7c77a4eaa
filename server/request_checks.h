// The checks of a request's framing that the server makes itself, once its
// header is in and before anything else is done with it. A server that may
// sit behind a proxy must read a request's length exactly one way, so a
// request whose length could be read two ways is refused, and one whose
// body the server cannot read is refused at once. Whatever follows such a
// request on its connection may be read two ways as well: its answer closes
// the connection.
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
// target_length: its length on the request line, NUL bytes included;
// headers: the fields as libmicrohttpd gives them (a value from its first
// byte that is no blank up to its line's end).
// Failures (saying why) of status kBadRequest: a control byte or a NUL in
// the target, a header field name that is no token (a blank before its
// colon, an empty name), a CR inside a field's value, Content-Length beside
// Transfer-Encoding, Content-Lengths that differ or are no number; of status
// kNotImplemented: a transfer coding the library does not read as chunked
// (anything but one Transfer-Encoding field of "chunked", in any case, with
// nothing after it, not even a blank).
Result<void> CheckRequestFraming(std::string_view raw_target, size_t target_length,
                                 const HeaderList& headers);

// method_line: the request line from its start up to its target, as the
// library leaves it (the method, the NUL it made of the blank after it, and
// any more blanks it skipped). Failure (kBadRequest) for a method that is no
// token: a CR, a NUL or any other byte a proxy in front may end the line at,
// or read otherwise.
Result<void> CheckRequestMethod(std::string_view method_line);

// Failures of status kBadRequest: HTTP/1.1 without exactly one Host.
Result<void> CheckHost(std::string_view version, const HeaderList& headers);

// A request header as libmicrohttpd 0.9.75 leaves it in its buffer once it
// has read it in place: from the request line's start to the header's end
// (its empty line included), each field's colon and each line end made NUL
// bytes (two for CR LF, one for LF). Offsets into bytes, in order: where the
// request line's version ends and where each field's name begins and its
// value ends, the fields in the order received.
struct HeaderInPlace {
  std::string_view bytes;
  size_t version_end = 0;
  std::vector<std::pair<size_t, size_t>> fields;  // name, value end
};

// Failure (kBadRequest) when the bytes between the lines are not exactly the
// line ends of one kind: a NUL byte that cut a value short, a line the
// library took for the header's end (one with an empty name), line ends of
// two kinds (CR LF and LF, which a front that takes only one of them reads
// as other lines). Offsets out of order conclude nothing (no failure).
Result<void> CheckHeaderInPlace(const HeaderInPlace& header);

// Whether a request's header announces a body: a Transfer-Encoding, or a
// Content-Length other than 0.
bool AnnouncesBody(const HeaderList& headers);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_REQUEST_CHECKS_H_
