// The form fields of a request: an application/x-www-form-urlencoded or
// multipart/form-data body, or the query string of a GET. Values stay the
// bytes the browser sent, decoded from the form encoding only; the site's
// pages are windows-1252, so that is what browsers send and what the programs
// read. The body is read where it lies (the request's content file, mapped):
// fields point into it, and only values short enough for the profile are
// copied out.
#ifndef QUILLOW_SERVER_FORM_DATA_H_
#define QUILLOW_SERVER_FORM_DATA_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/cgi_profile.h"
#include "server/result.h"

namespace quillow::server {

// The most fields and file parts the server passes to a program; a form with
// more is refused before anything of it is written.
struct FormLimits {
  int64_t max_fields = 1000;
  int64_t max_file_parts = 16;
};

// The fields of a form in the order the browser sent them; or a failure of
// status kBadRequest (form data that cannot be read) or kFormTooLarge (a
// form over the limits), saying why.
using FormReading = Result<std::vector<FormField>>;

enum class BodyEncoding { kUrlEncoded, kMultipart, kOther };

// How a body of this Content-Type holds its form fields.
BodyEncoding BodyEncodingOf(std::string_view content_type);

// The fields of a request body of that Content-Type. A body that is no form
// gives no fields. In a urlencoded body a field without "=" is a field with
// an empty value, and line ends after the last value (which browsers never
// send raw) are no part of it. Upload fields are not saved here: their
// content is where raw_offset and raw_length say.
FormReading ReadBodyFields(std::string_view body, std::string_view content_type,
                           const FormLimits& limits);

// The fields of a query string (without its "?"). A bare word without "="
// (the context code of an examples link) is no field.
FormReading ReadQueryFields(std::string_view raw_query, const FormLimits& limits);

// The value of a parameter of a header value ("multipart/form-data;
// boundary=x"), name without case, quotes removed; "" when absent.
std::string HeaderParameter(std::string_view header_value, std::string_view name);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_FORM_DATA_H_
