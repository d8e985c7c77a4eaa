// The form fields of a request, read with libmicrohttpd: a POST body through
// its post processor (application/x-www-form-urlencoded and
// multipart/form-data), the query string of a GET through its argument
// iteration. Values stay the bytes the browser sent, decoded from the form
// encoding only; the site's pages are windows-1252, so that is what browsers
// send and what the programs read. Uploads are written into the request
// folder as they come.
#ifndef QUILLOW_SERVER_FORM_DATA_H_
#define QUILLOW_SERVER_FORM_DATA_H_

#include <microhttpd.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/cgi_profile.h"
#include "server/temp_dir.h"

namespace quillow::server {

struct FormReading {
  bool ok = true;
  std::string error;              // when !ok: why the form data cannot be read
  bool server_fault = false;      // when !ok: the server could not keep what was sent
  std::vector<FormField> fields;  // in the order the browser sent them
};

enum class BodyEncoding { kUrlEncoded, kMultipart, kOther };

// How a body of this Content-Type holds its form fields.
BodyEncoding BodyEncodingOf(std::string_view content_type);

// The fields of a request body (the whole body, as received). A body that is
// no form gives no fields.
FormReading ReadBodyFields(MHD_Connection* connection, std::string_view body,
                           const TempDir& folder);

// The fields of the query string. A bare word without "=" (the context code
// of an examples link) is no field.
FormReading ReadQueryFields(MHD_Connection* connection);

// Where the raw bytes of a field's value lie in the body: offset and length.
// Fields are looked for in the order they were sent, each from *cursor on,
// which then moves past the one found. For a urlencoded body the raw value is
// still encoded; for a multipart body it is the value itself. nullopt when it
// is not there.
std::optional<std::pair<size_t, size_t>> LocateRawValue(std::string_view body,
                                                        BodyEncoding encoding,
                                                        std::string_view name,
                                                        std::string_view value, size_t* cursor);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_FORM_DATA_H_
