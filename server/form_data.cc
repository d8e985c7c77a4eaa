// Form fields through libmicrohttpd's post processor and argument iteration.
#include "server/form_data.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <functional>

#include "server/unique_fd.h"

namespace quillow::server {
namespace {

// The post processor's working buffer; a field name must fit into it.
constexpr size_t kPostBufferSize = 64 * 1024;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

struct BodyReader {
  const TempDir* folder;
  FormReading reading;
  UniqueFd upload_file;  // the file of the upload being received
  int upload_count = 0;
};

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Called by the post processor for each piece of a value, in order; a piece at
// offset 0 starts the next field.
MHD_Result OnBodyPiece(void* cls, MHD_ValueKind, const char* key, const char* filename,
                       const char* content_type, const char* transfer_encoding, const char* data,
                       uint64_t offset, size_t size) {
  auto* reader = static_cast<BodyReader*>(cls);
  std::vector<FormField>& fields = reader->reading.fields;
  if (offset == 0 || fields.empty()) {
    reader->upload_file.Reset();
    FormField field;
    field.name = key != nullptr ? key : "";
    if (filename != nullptr) {
      field.is_upload = true;
      field.client_file_name = filename;
      field.media_type = content_type != nullptr ? content_type : "";
      field.encoding = transfer_encoding != nullptr ? transfer_encoding : "";
      field.saved_path =
          reader->folder->PathOf("upload-" + std::to_string(++reader->upload_count) + ".dat");
      reader->upload_file.Reset(::open(field.saved_path.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!reader->upload_file.valid()) {
        reader->reading.error = ErrnoText("saving an upload to " + field.saved_path);
        reader->reading.server_fault = true;
        return MHD_NO;
      }
    }
    fields.push_back(std::move(field));
  }
  FormField& field = fields.back();
  if (field.is_upload) {
    if (size > 0 && !WriteAll(reader->upload_file.get(), data, size)) {
      reader->reading.error = ErrnoText("saving an upload to " + field.saved_path);
      reader->reading.server_fault = true;
      return MHD_NO;
    }
    field.length += size;
  } else if (size > 0) {
    field.value.append(data, size);
  }
  return MHD_YES;
}

MHD_Result OnQueryArgument(void* cls, MHD_ValueKind, const char* key, const char* value) {
  if (value == nullptr) return MHD_YES;
  FormField field;
  field.name = key != nullptr ? key : "";
  field.value = value;
  static_cast<FormReading*>(cls)->fields.push_back(std::move(field));
  return MHD_YES;
}

// A urlencoded piece decoded by libmicrohttpd's own routine.
std::string DecodedPiece(std::string_view raw) {
  std::string text(raw);
  std::replace(text.begin(), text.end(), '+', ' ');
  text.resize(MHD_http_unescape(text.data()));
  return text;
}

std::optional<std::pair<size_t, size_t>> LocateUrlEncoded(std::string_view body,
                                                          std::string_view name,
                                                          std::string_view value, size_t* cursor) {
  while (*cursor < body.size()) {
    size_t start = *cursor;
    size_t end = body.find('&', start);
    if (end == std::string_view::npos) end = body.size();
    *cursor = end + 1;
    std::string_view piece = body.substr(start, end - start);
    size_t equals = piece.find('=');
    if (equals == std::string_view::npos) continue;
    std::string_view raw_value = piece.substr(equals + 1);
    if (raw_value.size() < value.size()) continue;
    if (DecodedPiece(piece.substr(0, equals)) == name && DecodedPiece(raw_value) == value) {
      return std::make_pair(start + equals + 1, raw_value.size());
    }
  }
  return std::nullopt;
}

std::optional<std::pair<size_t, size_t>> LocateMultipart(std::string_view body,
                                                         std::string_view value, size_t* cursor) {
  // A part's value follows the empty line that ends its headers and runs to
  // the CR LF before the next boundary line.
  constexpr std::string_view kBefore = "\r\n\r\n";
  constexpr std::string_view kAfter = "\r\n--";
  std::boyer_moore_horspool_searcher searcher(value.begin(), value.end());
  size_t from = *cursor;
  while (from < body.size()) {
    auto found = std::search(body.begin() + from, body.end(), searcher);
    if (found == body.end()) break;
    size_t at = static_cast<size_t>(found - body.begin());
    if (at >= kBefore.size() && body.substr(at - kBefore.size(), kBefore.size()) == kBefore &&
        body.substr(at + value.size(), kAfter.size()) == kAfter) {
      *cursor = at + value.size();
      return std::make_pair(at, value.size());
    }
    from = at + 1;
  }
  return std::nullopt;
}

}  // namespace

BodyEncoding BodyEncodingOf(std::string_view content_type) {
  if (StartsWithNoCase(content_type, "application/x-www-form-urlencoded")) {
    return BodyEncoding::kUrlEncoded;
  }
  if (StartsWithNoCase(content_type, "multipart/form-data")) return BodyEncoding::kMultipart;
  return BodyEncoding::kOther;
}

FormReading ReadBodyFields(MHD_Connection* connection, std::string_view body,
                           const TempDir& folder) {
  BodyReader reader;
  reader.folder = &folder;
  MHD_PostProcessor* processor =
      MHD_create_post_processor(connection, kPostBufferSize, &OnBodyPiece, &reader);
  if (processor == nullptr) return std::move(reader.reading);  // a body that is no form
  // The whole body in one call: each field then starts with a piece at offset 0.
  bool processed = MHD_post_process(processor, body.data(), body.size()) == MHD_YES;
  bool finished = MHD_destroy_post_processor(processor) == MHD_YES;
  reader.upload_file.Reset();
  if (!processed || !finished) {
    reader.reading.ok = false;
    if (reader.reading.error.empty()) reader.reading.error = "the form data cannot be read";
  }
  return std::move(reader.reading);
}

FormReading ReadQueryFields(MHD_Connection* connection) {
  FormReading reading;
  MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, &OnQueryArgument, &reading);
  return reading;
}

std::optional<std::pair<size_t, size_t>> LocateRawValue(std::string_view body,
                                                        BodyEncoding encoding,
                                                        std::string_view name,
                                                        std::string_view value, size_t* cursor) {
  switch (encoding) {
    case BodyEncoding::kUrlEncoded:
      return LocateUrlEncoded(body, name, value, cursor);
    case BodyEncoding::kMultipart:
      return LocateMultipart(body, value, cursor);
    case BodyEncoding::kOther:
      break;
  }
  return std::nullopt;
}

}  // namespace quillow::server
