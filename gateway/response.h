// The response file: the line writer every page uses, the error response
// that replaces a failed page, its date line, and the empty "204" reply.
#ifndef QUILLOW_GATEWAY_RESPONSE_H_
#define QUILLOW_GATEWAY_RESPONSE_H_

#include <string>
#include <string_view>

namespace quillow {

// Writes line, turned into windows-1252 (a character it lacks becomes "?"),
// and CR LF to the response file. Raises bad file name or number when no
// response file is open, Device I/O error when the write is refused.
void EmitLine(std::string_view line);

// Writes the 19 lines of the error response over the response file from its
// first byte (Request.ErrorText on its line 11), cuts the file after them
// and closes it. Returns the exit status that ends the program: 1, or 2 when
// any of it failed (the failure goes to the server's log). Raises nothing.
int EmitErrorPage();

// A local date and time (seconds since the epoch, read as local time), less
// Request.GmtOffset, as "ddd dd mmm yyyy hh:mm:ss GMT" with English names and
// the 24-hour clock. Raises nothing.
std::string FormatHttpDate(double local_time);

// Writes the three lines of an empty "204" reply; no program calls it.
// Raises what EmitLine raises.
void EmitNoContent();

}  // namespace quillow

#endif  // QUILLOW_GATEWAY_RESPONSE_H_
