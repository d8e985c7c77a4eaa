// Reading urlencoded and multipart form data where it lies.
#include "server/form_data.h"

#include <cctype>

#include "server/text.h"

namespace quillow::server {
namespace {

// Gives the value of one hex digit in either case, or -1 when c is not one.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "+" and "%XX"; a "%" not followed by two hex digits stays as it is.
// With out null only the decoded length is counted.
size_t DecodeForm(std::string_view raw, std::string* out) {
  size_t length = 0;
  // Example: "a%41+%4" decodes to "aA %4", length 5. The final "%4" lacks a second digit, so it
  // stays as written.
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '+') {
      c = ' ';
    } else if (c == '%' && i + 2 < raw.size() && HexDigit(raw[i + 1]) >= 0 &&
               HexDigit(raw[i + 2]) >= 0) {
      c = static_cast<char>(HexDigit(raw[i + 1]) * 16 + HexDigit(raw[i + 2]));
      i += 2;
    }
    if (out != nullptr) *out += c;
    ++length;
  }
  return length;
}

std::string Decoded(std::string_view raw) {
  std::string text;
  DecodeForm(raw, &text);
  return text;
}

Failure TooManyFields(const FormLimits& limits) {
  return Refused(RequestStatus::kFormTooLarge,
                 "the form has more than " + std::to_string(limits.max_fields) + " fields");
}

// Fields of "name=value&..." text; offsets are into text.
FormReading ReadUrlEncoded(std::string_view text, bool bare_word_is_field,
                           const FormLimits& limits) {
  std::vector<FormField> fields;
  size_t start = 0;
  // The <= lets the piece after a final "&", or an empty text, be visited; empty pieces are then
  // skipped.
  while (start <= text.size()) {
    size_t end = text.find('&', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(start, end - start);
    size_t piece_start = start;
    start = end + 1;
    if (piece.empty()) continue;
    size_t equals = piece.find('=');
    // A piece without "=" is a field only when bare_word_is_field is set. Its name is then the
    // whole piece and its value is empty.
    if (equals == std::string_view::npos && !bare_word_is_field) continue;
    // This is checked before the field is built, so one field too many fails the whole reading
    // rather than being dropped.
    if (static_cast<int64_t>(fields.size()) >= limits.max_fields) {
      return TooManyFields(limits);
    }
    FormField field;
    field.name = Decoded(piece.substr(0, equals));
    std::string_view raw =
        equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
    // The offset points at the raw value in text. For a bare word it points just past the word,
    // with length 0: in "a=1&b", b gets offset 5.
    field.raw_offset = piece_start + (equals == std::string_view::npos ? piece.size() : equals + 1);
    field.raw_length = raw.size();
    field.length = DecodeForm(raw, nullptr);
    // The decoded length is always counted. The value is stored only up to kMaxExternalLength; a
    // longer one leaves value empty, and raw_offset and raw_length still locate it.
    if (field.length <= kMaxExternalLength) DecodeForm(raw, &field.value);
    fields.push_back(std::move(field));
  }
  return fields;
}

// Calls visit(name, value) for each parameter of a header value after its
// first ";" ("form-data; name="a"; filename="b""), the name in lower case,
// until visit returns false. A quoted value runs to the next quote, as
// browsers write it (a Windows path keeps its backslashes); an unquoted one
// is trimmed.
template <typename Visit>
void ForEachParameter(std::string_view header_value, Visit visit) {
  size_t at = header_value.find(';');
  // Each pass starts just after a ";". A parameter without "=" ends the walk.
  while (at != std::string_view::npos && at < header_value.size()) {
    ++at;
    size_t equals = header_value.find('=', at);
    if (equals == std::string_view::npos) return;
    std::string name = Lower(Trimmed(header_value.substr(at, equals - at)));
    size_t start = equals + 1;
    std::string_view value;
    if (start < header_value.size() && header_value[start] == '"') {
      size_t close = header_value.find('"', start + 1);
      // An unclosed quote runs to the end of the value. The find below then gives npos, which ends
      // the loop.
      if (close == std::string_view::npos) close = header_value.size();
      value = header_value.substr(start + 1, close - start - 1);
      // Any text between the closing quote and the next ";" is ignored.
      at = header_value.find(';', close);
    } else {
      at = header_value.find(';', start);
      value = Trimmed(header_value.substr(
          start, (at == std::string_view::npos ? header_value.size() : at) - start));
    }
    if (!visit(name, value)) return;
  }
}

// The parameters of a Content-Disposition line that name a form field (the
// last of a repeated one counts).
struct Disposition {
  bool form_data = false;
  bool has_name = false;
  std::string name;
  bool has_file_name = false;
  std::string file_name;
};

Disposition ParseDisposition(std::string_view value) {
  Disposition disposition;
  // This is true only when the type before the first ";" is form-data, in any case and trimmed of
  // blanks.
  disposition.form_data = Lower(Trimmed(value.substr(0, value.find(';')))) == "form-data";
  ForEachParameter(value, [&disposition](const std::string& name, std::string_view text) {
    if (name == "name") {
      disposition.has_name = true;
      disposition.name = std::string(text);
    } else if (name == "filename") {
      disposition.has_file_name = true;
      disposition.file_name = std::string(text);
    }
    return true;
  });
  return disposition;
}

Failure Unreadable(std::string why) {
  return Refused(RequestStatus::kBadRequest, "the multipart form data cannot be read: " + why);
}

// Where the delimiter line "--boundary" next begins at the start of a line,
// from `from` on: its offset (at the "--"), or npos. A delimiter is followed
// by "--", blanks or a line end; anything else is content.
size_t FindDelimiter(std::string_view body, std::string_view delimiter, size_t from) {
  while (from <= body.size()) {
    size_t at = body.find(delimiter, from);
    if (at == std::string_view::npos) return at;
    // The delimiter must start the body or follow CR LF, so the same bytes in the middle of a line
    // are content.
    bool line_start = at == 0 || (at >= 2 && body.substr(at - 2, 2) == "\r\n");
    // Example: with delimiter "--b", "--bx" is content, while "--b--" or "--b\r\n" is a delimiter.
    // An empty after means the body ends there.
    std::string_view after = body.substr(at + delimiter.size(), 2);
    bool ends = after.empty() || after == "--" || after[0] == '\r' || after[0] == '\n' ||
                after[0] == ' ' || after[0] == '\t';
    if (line_start && ends) return at;
    from = at + 1;
  }
  return std::string_view::npos;
}

FormReading ReadMultipart(std::string_view body, std::string_view content_type,
                          const FormLimits& limits) {
  std::string boundary = HeaderParameter(content_type, "boundary");
  // An empty boundary also covers a header with no boundary parameter at all.
  if (boundary.empty() || boundary.size() > 200) return Unreadable("no usable boundary");
  const std::string delimiter = "--" + boundary;
  std::vector<FormField> fields;
  int64_t file_parts = 0;
  size_t at = FindDelimiter(body, delimiter, 0);
  if (at == std::string_view::npos) return Unreadable("no boundary line");
  for (;;) {
    at += delimiter.size();
    // The first delimiter may already be the closing one, which gives an empty field list.
    if (body.substr(at, 2) == "--") return fields;  // the closing delimiter
    while (at < body.size() && (body[at] == ' ' || body[at] == '\t')) ++at;
    if (body.substr(at, 2) != "\r\n") return Unreadable("a boundary line runs on");
    at += 2;
    // The search starts at the CR LF just passed so that it finds a part with no headers, whose
    // blank line follows the delimiter line at once. In that case headers_end equals at - 2 and
    // the header text is empty.
    size_t headers_end = body.find("\r\n\r\n", at - 2);
    if (headers_end == std::string_view::npos) return Unreadable("a part's header has no end");
    Disposition disposition;
    std::string media_type;
    std::string encoding;
    // The last header line keeps its CR LF, so every line split below has one and line_end is
    // never npos.
    std::string_view headers = body.substr(at, headers_end - at + 2);
    while (!headers.empty()) {
      size_t line_end = headers.find("\r\n");
      std::string_view line = headers.substr(0, line_end);
      headers.remove_prefix(line_end + 2);
      size_t colon = line.find(':');
      // Lines without a colon are ignored, and a repeated header replaces the earlier one.
      if (colon == std::string_view::npos) continue;
      std::string name = Lower(Trimmed(line.substr(0, colon)));
      std::string_view value = Trimmed(line.substr(colon + 1));
      if (name == "content-disposition") {
        disposition = ParseDisposition(value);
      } else if (name == "content-type") {
        media_type = std::string(value);
      } else if (name == "content-transfer-encoding") {
        encoding = std::string(value);
      }
    }
    if (!disposition.form_data || !disposition.has_name) {
      return Unreadable("a part is no named form field");
    }
    size_t content = headers_end + 4;
    size_t next = FindDelimiter(body, delimiter, content);
    // The CR LF before the next delimiter belongs to that delimiter, so it must lie after the
    // content start. The closing delimiter also counts as next.
    if (next == std::string_view::npos || next < content + 2) {
      return Unreadable("it ends before its closing boundary");
    }
    if (static_cast<int64_t>(fields.size()) >= limits.max_fields) {
      return TooManyFields(limits);
    }
    FormField field;
    field.name = std::move(disposition.name);
    field.raw_offset = content;
    // Example: content at 100 and the next delimiter at 110 give raw bytes 100 to 107, with CR LF
    // at 108 and 109.
    field.raw_length = next - 2 - content;  // the CR LF before the delimiter is no content
    field.length = field.raw_length;
    if (disposition.has_file_name) {
      // Only parts with a filename count toward max_file_parts; they also count toward max_fields
      // above.
      if (++file_parts > limits.max_file_parts) {
        return Refused(
            RequestStatus::kFormTooLarge,
            "the form has more than " + std::to_string(limits.max_file_parts) + " files");
      }
      field.is_upload = true;
      field.client_file_name = std::move(disposition.file_name);
      field.media_type = std::move(media_type);
      field.encoding = std::move(encoding);
    } else if (field.length <= kMaxExternalLength) {
      field.value = std::string(body.substr(field.raw_offset, field.raw_length));
    }
    fields.push_back(std::move(field));
    // The delimiter that ended this part begins the next pass, which either opens a new part or
    // finds the closing "--".
    at = next;
  }
}

}  // namespace

// Keys are lower-cased, so only a lower-case name can match. The first match wins, and both
// absence and an empty value give "".
std::string HeaderParameter(std::string_view header_value, std::string_view name) {
  std::string found;
  ForEachParameter(header_value, [&](const std::string& key, std::string_view value) {
    if (key != name) return true;
    found = std::string(value);
    return false;
  });
  return found;
}

BodyEncoding BodyEncodingOf(std::string_view content_type) {
  // Parameters after ";" and letter case are ignored.
  std::string type = Lower(Trimmed(content_type.substr(0, content_type.find(';'))));
  if (type == "application/x-www-form-urlencoded") return BodyEncoding::kUrlEncoded;
  if (type == "multipart/form-data") return BodyEncoding::kMultipart;
  return BodyEncoding::kOther;
}

FormReading ReadBodyFields(std::string_view body, std::string_view content_type,
                           const FormLimits& limits) {
  switch (BodyEncodingOf(content_type)) {
    case BodyEncoding::kUrlEncoded: {
      std::string_view text = body;
      while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
      // In a body a bare word is a field with an empty value; ReadQueryFields skips it instead.
      return ReadUrlEncoded(text, true, limits);
    }
    case BodyEncoding::kMultipart:
      return ReadMultipart(body, content_type, limits);
    case BodyEncoding::kOther:
      break;
  }
  // Other media types give an empty field list rather than a failure.
  return std::vector<FormField>();
}

FormReading ReadQueryFields(std::string_view raw_query, const FormLimits& limits) {
  return ReadUrlEncoded(raw_query, false, limits);
}

}  // namespace quillow::server
