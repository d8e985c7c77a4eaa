// The server's side of the CGI profile, on any form: the fields placed into
// the four form sections (names checked, repeated names numbered, values by
// their size and bytes, uploads as one line each), the profile text written,
// and then read back by the gateway as a program reads it. The placing is the
// one the server's request runner does with these same routines; the fields
// are read back from a urlencoded and from a multipart body.
//
// Promises checked: every field of an accepted form reaches the program under
// its profile key with its own value, byte for byte, literal fields first and
// form value files after them; every upload line splits back into its saved
// path, length, media type, encoding and client's file name; a value too
// large for the profile is found where it lies in the body; a form sent
// either way is read back field by field.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gateway/cgi_profile.h"
#include "gateway/request.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "server/cgi_profile.h"
#include "server/form_data.h"

namespace {

namespace server = quillow::server;
using quillow::Request;
using quillow::Windows1252ToUtf8;

std::string scratch;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

std::string WithoutBlanksOrControls(std::string_view text, std::string_view otherwise) {
  std::string out;
  for (unsigned char c : text) {
    if (c != ' ' && !IsControl(c)) out += static_cast<char>(c);
  }
  return out.empty() ? std::string(otherwise) : out;
}

std::string UrlEncoded(std::string_view text, FuzzedDataProvider& choice) {
  static constexpr char kHex[] = "0123456789ABCDEF0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain && choice.ConsumeBool()) {
      out += static_cast<char>(c);
    } else if (c == ' ' && choice.ConsumeBool()) {
      out += '+';
    } else {
      const int lower = choice.ConsumeBool() ? 16 : 0;
      out += '%';
      out += kHex[lower + (c >> 4)];
      out += kHex[lower + (c & 15)];
    }
  }
  return out;
}

// Each field of a body is read back in order, with its name and its value,
// and with where its bytes lie.
void ReadEveryField(const std::vector<server::FormField>& fields, FuzzedDataProvider& choice) {
  std::string urlencoded;
  std::string multipart;
  constexpr std::string_view kBoundary = "----quillow7MA4YWxk";
  // A multipart form can carry a name without quotes or line ends, and a
  // value without its boundary; browsers encode such names.
  bool multipart_can_carry = true;
  for (const server::FormField& field : fields) {
    if (!urlencoded.empty()) urlencoded += '&';
    urlencoded += UrlEncoded(field.name, choice) + "=" + UrlEncoded(field.value, choice);
    multipart += "--" + std::string(kBoundary) + "\r\nContent-Disposition: form-data; name=\"" +
                 field.name + "\"\r\n\r\n" + field.value + "\r\n";
    multipart_can_carry &= field.name.find_first_of("\"\r\n") == std::string::npos &&
                           field.value.find(kBoundary) == std::string::npos;
  }
  multipart += "--" + std::string(kBoundary) + "--\r\n";

  struct Body {
    const std::string& bytes;
    std::string content_type;
    bool raw_is_value;
  };
  std::vector<Body> bodies = {{urlencoded, "application/x-www-form-urlencoded", false}};
  if (multipart_can_carry) {
    bodies.push_back({multipart, "multipart/form-data; boundary=" + std::string(kBoundary), true});
  }
  const server::FormLimits no_limits{1 << 20, 1 << 20};
  for (const Body& body : bodies) {
    const server::FormReading reading =
        server::ReadBodyFields(body.bytes, body.content_type, no_limits);
    FUZZ_EXPECT(reading.ok(), body.content_type + " was not read: " + reading.failure().detail);
    FUZZ_EXPECT(reading->size() == fields.size(), body.content_type + ": fields lost");
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const server::FormField& read = (*reading)[i];
      FUZZ_EXPECT(read.name == fields[i].name, "a name came back as " + read.name);
      FUZZ_EXPECT(read.value == fields[i].value, "a value came back as " + read.value);
      FUZZ_EXPECT(read.raw_offset + read.raw_length <= body.bytes.size());
      FUZZ_EXPECT(!body.raw_is_value ||
                      body.bytes.compare(read.raw_offset, read.raw_length, fields[i].value) == 0,
                  "a multipart value does not lie where it is said to: " + fields[i].name);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = quillow::fuzz::ScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider input(bytes, size);
  static unsigned long run = 0;
  const std::string folder = scratch + "/request-" + std::to_string(++run);

  // The form as the browser sent it.
  std::vector<server::FormField> fields;
  const int field_count = input.ConsumeIntegralInRange(0, 12);
  for (int i = 0; i < field_count; ++i) {
    server::FormField field;
    field.name = input.ConsumeRandomLengthString(24);
    if (input.ConsumeIntegralInRange(0, 7) == 0) {
      field.is_upload = true;
      field.saved_path = folder + "/upload-" + std::to_string(i + 1) + ".dat";
      field.length = input.ConsumeIntegralInRange<uint64_t>(0, 8 << 20);
      field.media_type = input.ConsumeRandomLengthString(40);
      field.encoding = input.ConsumeRandomLengthString(16);
      field.client_file_name = input.ConsumeRandomLengthString(300);
    } else {
      field.value = input.ConsumeRandomLengthString(400);
    }
    fields.push_back(std::move(field));
  }
  const std::string query = input.ConsumeRandomLengthString(80);

  // Any body at all: read or refused, never a field outside it.
  const std::string any_body = input.ConsumeRandomLengthString(2000);
  for (const char* content_type :
       {"application/x-www-form-urlencoded", "multipart/form-data; boundary=B",
        "multipart/form-data; boundary=\"--b\"; charset=x"}) {
    const server::FormReading reading = server::ReadBodyFields(any_body, content_type, {});
    if (!reading) continue;
    for (const server::FormField& field : *reading) {
      FUZZ_EXPECT(field.raw_offset + field.raw_length <= any_body.size(),
                  "a field lies outside its body");
      FUZZ_EXPECT(field.is_upload || field.length > server::kMaxExternalLength ||
                  field.value.size() == field.length);
    }
    FUZZ_EXPECT(reading->size() <= 1000, "more fields than the limit");
  }

  // The server refuses a form with a name the profile cannot hold...
  std::vector<std::string> names;
  for (const server::FormField& field : fields) {
    if (!server::IsAcceptableFieldName(field.name)) return 0;
    names.push_back(field.name);
  }
  ReadEveryField(fields, input);

  // The profile, placed as the server places it.
  const std::vector<std::string> keys = server::ProfileKeys(names);
  FUZZ_EXPECT(keys.size() == fields.size());
  // ... and one whose keys a program could not tell apart.
  if (!server::KeysAreDistinct(keys)) return 0;
  server::ProfileSection literal{"Form Literal", {}}, external{"Form External", {}};
  server::ProfileSection files{"Form File", {}};
  std::vector<std::pair<std::string, std::string>> expected_literal, expected_external;
  std::vector<std::pair<std::string, const server::FormField*>> expected_uploads;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const server::FormField& field = fields[i];
    if (field.is_upload) {
      files.entries.emplace_back(keys[i], server::UploadLine(field));
      expected_uploads.emplace_back(keys[i], &field);
      continue;
    }
    switch (server::SectionForValue(field.value)) {
      case server::FormSection::kLiteral:
        literal.entries.emplace_back(keys[i], field.value);
        expected_literal.emplace_back(keys[i], field.value);
        break;
      case server::FormSection::kExternal: {
        const std::string path = folder + "/field-" + std::to_string(i + 1) + ".val";
        quillow::fuzz::WriteWholeFile(path, field.value);
        external.entries.emplace_back(keys[i], path + " " + std::to_string(field.value.size()));
        expected_external.emplace_back(keys[i], field.value);
        break;
      }
      case server::FormSection::kHuge:
      case server::FormSection::kFile:
        FUZZ_EXPECT(false, "a short value was not placed in the profile");
    }
  }
  const std::string profile = server::FormatProfile({
      {"CGI", {{"Request Method", "POST"}, {"Query String", query}, {"Content Length", "0"}}},
      {"System", {{"Output File", folder + "/response.out"}, {"Debug Mode", "No"}}},
      std::move(literal),
      std::move(external),
      {"Form Huge", {}},
      std::move(files),
  });
  const std::string profile_path = folder + "/request.ini";
  quillow::fuzz::WriteWholeFile(profile_path, profile);

  // The program's reading of it.
  quillow::ResetCgiRequest();
  Request.CommandLine = profile_path;
  try {
    quillow::ReadCgiProfile();
  } catch (const quillow::RuntimeError& error) {
    FUZZ_EXPECT(false, "the program cannot read the profile: " + error.description());
  }
  std::vector<std::pair<std::string, std::string>> expected = expected_literal;
  expected.insert(expected.end(), expected_external.begin(), expected_external.end());
  if (expected.size() > quillow::MaxSectionEntries) expected.resize(quillow::MaxSectionEntries);
  FUZZ_EXPECT(Request.FormFieldCount == static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const quillow::NameValue& read = Request.FormFieldList[static_cast<int>(i)];
    FUZZ_EXPECT(read.Name == Windows1252ToUtf8(expected[i].first),
                "field " + expected[i].first + " arrived as " + read.Name);
    FUZZ_EXPECT(read.Value == Windows1252ToUtf8(expected[i].second),
                "field " + expected[i].first + " arrived with another value: " + read.Value +
                    "\nprofile:\n" + profile);
  }
  FUZZ_EXPECT(Request.UploadCount == static_cast<int>(expected_uploads.size()));
  for (std::size_t i = 0; i < expected_uploads.size(); ++i) {
    const quillow::UploadField& read = Request.UploadList[static_cast<int>(i)];
    const server::FormField& sent = *expected_uploads[i].second;
    std::string client_name = sent.client_file_name;
    for (char& c : client_name) {
      if (IsControl(static_cast<unsigned char>(c))) c = '_';
    }
    FUZZ_EXPECT(read.Name == Windows1252ToUtf8(expected_uploads[i].first));
    FUZZ_EXPECT(read.SavedPath == Windows1252ToUtf8(sent.saved_path));
    FUZZ_EXPECT(read.Length == static_cast<int32_t>(sent.length));
    FUZZ_EXPECT(read.MimeType == Windows1252ToUtf8(WithoutBlanksOrControls(
                                     sent.media_type, "application/octet-stream")));
    FUZZ_EXPECT(read.Encoding ==
                Windows1252ToUtf8(WithoutBlanksOrControls(sent.encoding, "binary")));
    FUZZ_EXPECT(read.ClientFileName == Windows1252ToUtf8(client_name),
                "the client's file name arrived as " + read.ClientFileName);
  }
  quillow::ResetCgiRequest();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return 0;
}
