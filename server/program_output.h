// What a program wrote into its output file, made into the reply to send.
//
// Output that begins "HTTP/1.0 " is a direct reply: its status line and
// header lines are taken as they stand and the body is everything after the
// empty line. Any other output is a parsed header: header lines up to an
// empty line, the status 200 unless a "Status:" line gives one or a
// "Location:" line asks for a redirect (302), and "charset=windows-1252"
// added to a text/html content type that names no charset, since the
// programs write windows-1252. Lines end in CR LF or a bare LF. Empty output
// is "204 No Content": the browser stays on its page.
//
// Only the header part is read into memory; the body is sent from the
// output file itself, however large it is and however slowly the client
// reads it.
#ifndef QUILLOW_SERVER_PROGRAM_OUTPUT_H_
#define QUILLOW_SERVER_PROGRAM_OUTPUT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/file_io.h"
#include "server/result.h"
#include "server/unique_fd.h"

namespace quillow::server {

inline constexpr std::string_view kProgramCharset = "windows-1252";

struct HttpReply {
  int code = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in the program's order
  bool http_1_0 = false;  // a direct reply goes out with an HTTP/1.0 status line
  // The body: body_length bytes of the output from body_offset, which is
  // where the header part ends; read from body_file when it is open.
  uint64_t body_offset = 0;
  uint64_t body_length = 0;
  UniqueFd body_file;
};

// The reply to send for output, which holds at least the whole header part
// (for empty output, 204 with nothing else), or a failure of status
// kMalformedOutput that says what is wrong with the output.
Result<HttpReply> InterpretProgramOutput(std::string_view output);

// The reply to send for a program's output file: its header part read and
// interpreted as above, the file kept open in the reply for its body.
Result<HttpReply> ReadProgramReply(OpenFile output);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_PROGRAM_OUTPUT_H_
