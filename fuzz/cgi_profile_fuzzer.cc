// The gateway's reading of a whole CGI profile: the server values, the
// response file, the header sections and the four form sections, then the
// form-field lookups and the decoders of URL-encoded text on what was read.
//
// The profile is the input with two lines of its own before it: the section
// "System" that names the response file in the scratch folder, so that no
// input can make the reader create or empty another file. Its keys other
// than "Output File" still come from the input (its first lines, up to the
// next section). Slashes become backslashes and inputs that climb with ".."
// are skipped, so that the form value files it names stay inside the
// scratch folder (standing for every drive).
//
// Promises checked: reading ends or fails with a run-time error; the tables
// stay within their bounds; a form field asked for by its name gives the
// trimmed value of the first field of that name.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "gateway/cgi_profile.h"
#include "gateway/form_fields.h"
#include "gateway/request.h"
#include "platform/errors.h"
#include "platform/value.h"

namespace {

using quillow::Request;
using quillow::RuntimeError;

std::string drive;
std::string response_path;

void ReadThePieces() {
  for (int i = 0; i < Request.FormFieldCount; ++i) {
    const quillow::NameValue& field = Request.FormFieldList[i];
    const std::string value = quillow::GetFormFieldValue(field.Name);
    int first = 0;
    while (Request.FormFieldList[first].Name != field.Name) ++first;
    FUZZ_EXPECT(value == quillow::Trim(Request.FormFieldList[first].Value),
                "a field gave another value than the first field of its name: " + field.Name);
    FUZZ_EXPECT(quillow::HasFormField(field.Name));
    try {
      quillow::DecodePercentEscapes(field.Value);
    } catch (const RuntimeError&) {
    }
  }
  for (int i = 0; i < Request.ExtraHeaderCount; ++i) {
    quillow::GetExtraHeaderValue(Request.ExtraHeaderList[i].Name);
  }
  std::string query = Request.QueryString;
  quillow::ReplacePlusWithSpace(query);
  FUZZ_EXPECT(query.size() == Request.QueryString.size());
  try {
    quillow::DecodePercentEscapes(query);
  } catch (const RuntimeError& error) {
    FUZZ_EXPECT(error.number() == quillow::kTypeMismatch, error.description());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The profile's path travels on the command line, which splits at blanks.
  if (quillow::fuzz::ScratchFolder().find(' ') != std::string::npos) {
    quillow::fuzz::Broken("the scratch folder's path holds no blank (set TMPDIR)", __FILE__,
                          __LINE__);
  }
  drive = quillow::fuzz::ScratchFolder() + "/drive";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    ::setenv((std::string("QUILLOW_DRIVE_") + letter).c_str(), drive.c_str(), 1);
  }
  // Form value files the seeds name.
  quillow::fuzz::WriteWholeFile(drive + "/Temp/field-1.val", "  Élicitation, \"guidée\"  ");
  quillow::fuzz::WriteWholeFile(drive + "/Temp/field-2.val", std::string(300, 'x') + "\r\n;");
  quillow::fuzz::WriteWholeFile(drive + "/Temp/empty.val", "");
  response_path = quillow::fuzz::ScratchFolder() + "/response.out";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string input(reinterpret_cast<const char*>(bytes), size);
  if (input.find("..") != std::string::npos) return 0;
  for (char& c : input) {
    if (c == '/') c = '\\';
  }
  static unsigned long run = 0;
  const std::string profile_path =
      quillow::fuzz::ScratchFolder() + "/request-" + std::to_string(++run) + ".ini";
  quillow::fuzz::WriteWholeFile(profile_path,
                                "[System]\r\nOutput File=" + response_path + "\r\n" + input);

  quillow::ResetCgiRequest();
  Request.CommandLine = profile_path;
  bool forms_read = false;
  try {
    quillow::ReadCgiProfile();
    forms_read = true;
  } catch (const RuntimeError&) {
  }
  FUZZ_EXPECT(Request.ProfilePath == profile_path);
  if (!forms_read) {
    // A server value that is no number stops the reading before the form
    // sections; read them anyway.
    try {
      quillow::ReadFormSections();
    } catch (const RuntimeError&) {
    }
  }
  FUZZ_EXPECT(Request.AcceptCount >= 0 && Request.AcceptCount <= quillow::MaxSectionEntries);
  FUZZ_EXPECT(Request.ExtraHeaderCount >= 0 &&
              Request.ExtraHeaderCount <= quillow::MaxSectionEntries);
  FUZZ_EXPECT(Request.FormFieldCount >= 0 && Request.FormFieldCount <= quillow::MaxSectionEntries);
  FUZZ_EXPECT(Request.SpooledFieldCount >= 0 &&
              Request.SpooledFieldCount <= quillow::MaxSpooledFields);
  FUZZ_EXPECT(Request.UploadCount >= 0 && Request.UploadCount <= quillow::MaxUploads);
  ReadThePieces();

  quillow::ResetCgiRequest();
  std::remove(profile_path.c_str());
  return 0;
}
