// aboutStep's examples page: the examples of the context named by the query
// string, read from the guidance database at a built-in path, with the
// pictures on the image server. It reads no site configuration.
#ifndef QUILLOW_PROGRAMS_FIXED_EXAMPLES_H_
#define QUILLOW_PROGRAMS_FIXED_EXAMPLES_H_

#include <cstdint>
#include <string>

namespace quillow {

// The guidance database aboutStep reads (through the drive folders).
inline constexpr char FixedDatabasePath[] = "c:\\VoraProj\\AccessBase\\contextes.mdb";

// The environment variable naming the image server ("host" or "host:port").
inline constexpr char kImageHostVariable[] = "QUILLOW_IMAGE_HOST";
// The image server when that variable is unset or empty.
inline constexpr char kDefaultImageHost[] = "127.0.0.1:8080";

// The address of the example picture folder on the image server:
// "http://", the image server, "/VoraProjWeb/images/MyImage/ExeImage".
std::string FixedExampleImageBase();

// Page routine of aboutStep: the context code from the query string (read as
// a single-precision number, written back as text, read again and rounded
// half to even into 16 bits), then ShowExamplesWithFixedPaths. No number:
// type mismatch; outside -32768..32767: overflow.
void BrowseExamplesWithFixedPaths();

// Writes the whole examples page of the context of that code. Errors are not
// trapped: a Null picture name ends the request with the error response.
void ShowExamplesWithFixedPaths(int32_t code);

}  // namespace quillow

#endif  // QUILLOW_PROGRAMS_FIXED_EXAMPLES_H_
