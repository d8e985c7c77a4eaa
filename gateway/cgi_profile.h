// Reading the request: the command line, the values of the CGI profile it
// names, the response file the profile names, and the header and form
// sections. Every routine fills Request; a failure raises the run-time error
// of its kind, which the gateway's trap turns into the error response once
// the response file is open, and into no response before.
#ifndef QUILLOW_GATEWAY_CGI_PROFILE_H_
#define QUILLOW_GATEWAY_CGI_PROFILE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "gateway/request.h"
#include "platform/bounded_array.h"

namespace quillow {

// Reads the whole request: splits the command line (its first word is the
// profile's path), reads the "CGI" values, creates or empties the "Output
// File" and opens it as Request.ResponseFile, then reads "GMT Offset",
// "Debug Mode" and the accept, extra-header and form sections. Raises type
// mismatch or overflow for a "Content Length" or "Server Port" that does not
// convert (before the response file exists); bad file name or number, file
// or path not found, or path/file access error when the output file cannot
// be made; and whatever the form sections raise (after it is open).
void ReadCgiProfile();

// Splits Request.CommandLine, trimmed, at runs of blanks into args from slot
// 0; the last slot takes the rest of the line, blanks included. Returns the
// number of slots filled (0 for a blank line). Raises nothing.
int16_t SplitCommandLine(BoundedArray<std::string, 0, MaxCommandArgs - 1>& args);

// The value of key in section of the request's profile, read as windows-1252
// and returned in UTF-8, without the blanks around it and one pair of
// enclosing double quotes; empty when the file, section or key is missing,
// cut at 4095 bytes. An empty key returns the section's key names instead,
// each followed by a NUL. Raises nothing.
std::string ReadProfileValue(std::string_view section, std::string_view key);

// The "Accept" and "Extra Headers" sections into their tables, at most
// MaxSectionEntries entries each, in file order; the counts are set. Raise
// nothing.
void ReadAcceptSection();
void ReadExtraHeaderSection();

// The form sections: "Form Literal" then "Form External" into one field table
// (together at most MaxSectionEntries), "Form Huge" and "Form File" into
// theirs. An external value is "<path> <length>": the first length bytes of
// that file. Raises invalid procedure call for a value without its blanks or
// with a negative length, type mismatch or overflow for a number that does
// not convert, and the file errors of an external file that cannot be read.
void ReadFormSections();

// Splits a "Form File" value "[saved path] length type encoding [client
// name]" at its first four blanks into entry (the name is left alone).
// Raises invalid procedure call for fewer than four blanks or a bracketed
// piece too short for its brackets, type mismatch or overflow for a length
// that does not convert.
void SplitUploadLine(std::string_view value, UploadField& entry);

// The "GMT Offset" in seconds as a fraction of a day. Real offsets lie within
// a day: a larger one (or no number at all) counts as 0, with a notice at the
// server, so that the error response's date line stays well-formed. Raises
// nothing.
double GmtOffsetFromSeconds(double seconds);

}  // namespace quillow

#endif  // QUILLOW_GATEWAY_CGI_PROFILE_H_
