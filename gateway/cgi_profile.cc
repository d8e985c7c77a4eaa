// Reading the request: the command line, the server values of the CGI
// profile, the response file it names, and the header and form sections.
#include "gateway/cgi_profile.h"

#include <cmath>
#include <optional>
#include <string>

#include "gateway/request.h"
#include "platform/codepage.h"
#include "platform/drives.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/notice.h"
#include "platform/profile.h"
#include "platform/value.h"

namespace quillow {
namespace {

constexpr uint32_t kProfileBufferSize = 4096;

// The first length bytes of a form value file (fewer when the file is shorter).
std::string ReadValueFile(const std::string& windows_path, int32_t length) {
  return Windows1252ToUtf8(
      ReadFileBytes(ResolveDrivePath(windows_path), static_cast<std::size_t>(length)));
}

// The section loop shared by every section of any keys: each key name of the
// section's list, in file order, with its value, until the bound. Returns the
// index past the last entry handled.
template <class HandleEntry>
int16_t ReadSection(std::string_view section, int16_t first_index, int16_t bound,
                    HandleEntry&& handle_entry) {
  const std::string names = ReadProfileValue(section, "");
  const std::size_t length = names.size();
  std::size_t position = 0;
  int16_t index = first_index;
  while (position + 1 < length && index < bound) {
    std::size_t end = names.find('\0', position);
    if (end == std::string::npos) end = length;
    const std::string name = names.substr(position, end - position);
    handle_entry(index, name, ReadProfileValue(section, name));
    position = end + 1;
    ++index;
  }
  return index;
}

// A "Form External" or "Form Huge" value: the text before its first blank and
// the text after it.
std::pair<std::string_view, std::string_view> SplitAtFirstBlank(std::string_view value) {
  const std::size_t blank = value.find(' ');
  if (blank == std::string_view::npos) Raise(kInvalidProcedureCall);
  return {value.substr(0, blank), value.substr(blank + 1)};
}

bool BeginsWithCapitalY(std::string_view value) { return !value.empty() && value.front() == 'Y'; }

}  // namespace

int16_t SplitCommandLine(BoundedArray<std::string, 0, MaxCommandArgs - 1>& args) {
  const std::string line(Trim(Request.CommandLine));
  const std::size_t length = line.size();
  if (length == 0) return 0;
  std::size_t position = 0;
  int16_t index = 0;
  // The last slot takes the whole rest of the line, blanks included.
  while (position + 1 < length && index < MaxCommandArgs - 1) {
    const std::size_t blank = line.find(' ', position);
    if (blank == std::string::npos) break;
    args[index] = std::string(Trim(std::string_view(line).substr(position, blank - position)));
    position = blank + 1;
    while (position < length && line[position] == ' ') ++position;
    ++index;
  }
  args[index] = std::string(Trim(std::string_view(line).substr(std::min(position, length))));
  return static_cast<int16_t>(index + 1);
}

std::string ReadProfileValue(std::string_view section, std::string_view key) {
  // The reader ends what it copies with a NUL: the buffer needs no filling
  // first, and a few dozen values are read per request.
  char buffer[kProfileBufferSize];
  const std::string path = ResolveDrivePath(Request.ProfilePath);
  const std::string section_bytes = Utf8ToWindows1252(section);
  std::optional<std::string> key_bytes;
  if (!key.empty()) key_bytes = Utf8ToWindows1252(key);
  const uint32_t copied = GetPrivateProfileStringA(
      section_bytes, key_bytes ? std::optional<std::string_view>(*key_bytes) : std::nullopt, "",
      buffer, kProfileBufferSize, path);
  const std::size_t length = std::min<std::size_t>(copied, kProfileBufferSize - 1);
  return Windows1252ToUtf8(std::string_view(buffer, length));
}

void ReadCgiProfile() {
  Request.DebugMode = true;
  SplitCommandLine(Request.CommandArgs);
  Request.ProfilePath = Request.CommandArgs[0];
  // The request's dozens of values come from the profile as it is now.
  const ProfileSnapshot snapshot(ResolveDrivePath(Request.ProfilePath));

  Request.ServerSoftware = ReadProfileValue("CGI", "Server Software");
  Request.ServerName = ReadProfileValue("CGI", "Server Name");
  Request.RequestProtocol = ReadProfileValue("CGI", "Request Protocol");
  Request.ServerAdmin = ReadProfileValue("CGI", "Server Admin");
  Request.CgiVersion = ReadProfileValue("CGI", "CGI Version");
  Request.RequestMethod = ReadProfileValue("CGI", "Request Method");
  Request.KeepAlive = BeginsWithCapitalY(ReadProfileValue("CGI", "Request Keep-Alive"));
  Request.LogicalPath = ReadProfileValue("CGI", "Logical Path");
  Request.PhysicalPath = ReadProfileValue("CGI", "Physical Path");
  Request.ExecutablePath = ReadProfileValue("CGI", "Executable Path");
  Request.QueryString = ReadProfileValue("CGI", "Query String");
  Request.RemoteHost = ReadProfileValue("CGI", "Remote Host");
  Request.RemoteAddress = ReadProfileValue("CGI", "Remote Address");
  Request.RequestRange = ReadProfileValue("CGI", "Request Range");
  Request.RefererUrl = ReadProfileValue("CGI", "Referer");
  Request.FromAddress = ReadProfileValue("CGI", "From");
  Request.UserAgent = ReadProfileValue("CGI", "User Agent");
  Request.AuthenticatedUsername = ReadProfileValue("CGI", "Authenticated Username");
  Request.AuthenticatedPassword = ReadProfileValue("CGI", "Authenticated Password");
  Request.AuthenticationRealm = ReadProfileValue("CGI", "Authentication Realm");
  Request.AuthenticationMethod = ReadProfileValue("CGI", "Authentication Method");
  Request.ContentType = ReadProfileValue("CGI", "Content Type");
  const std::string content_length = ReadProfileValue("CGI", "Content Length");
  Request.ContentLength = content_length.empty() ? 0 : TextToLong(content_length);
  const std::string server_port = ReadProfileValue("CGI", "Server Port");
  Request.ServerPort = server_port.empty() ? int16_t{-1} : TextToShortThroughDouble(server_port);

  Request.ContentFile = ReadProfileValue("System", "Content File");
  Request.OutputFile = ReadProfileValue("System", "Output File");

  // The response file is created, or emptied when it exists.
  const std::string output_path = ResolveDrivePath(Request.OutputFile);
  if (output_path.empty()) Raise(kBadFileNameOrNumber);
  Request.ResponseFile = ResponseFileOwner::Create(output_path);

  const std::string gmt_offset = ReadProfileValue("System", "GMT Offset");
  Request.GmtOffset = gmt_offset.empty() ? 0.0 : GmtOffsetFromSeconds(LeadingNumber(gmt_offset));
  Request.DebugMode = BeginsWithCapitalY(ReadProfileValue("System", "Debug Mode"));

  ReadAcceptSection();
  ReadExtraHeaderSection();
  ReadFormSections();
}

double GmtOffsetFromSeconds(double seconds) {
  constexpr double kSecondsPerDay = 86400.0;
  if (!(std::fabs(seconds) <= kSecondsPerDay)) {
    ShowNotice(Request.ExecutablePath + ": GMT Offset " + NumberText(seconds) +
               " lies beyond a day; taken as 0");
    return 0.0;
  }
  return seconds / kSecondsPerDay;
}

void ReadAcceptSection() {
  Request.AcceptCount = ReadSection("Accept", 0, MaxSectionEntries,
                                    [](int16_t index, const std::string& name, std::string value) {
                                      Request.AcceptList[index] = NameValue{name, std::move(value)};
                                    });
}

void ReadExtraHeaderSection() {
  Request.ExtraHeaderCount =
      ReadSection("Extra Headers", 0, MaxSectionEntries,
                  [](int16_t index, const std::string& name, std::string value) {
                    Request.ExtraHeaderList[index] = NameValue{name, std::move(value)};
                  });
}

void ReadFormSections() {
  // The literal fields first, then the external ones after them in the same
  // table, both together within its bound.
  int16_t index = ReadSection("Form Literal", 0, MaxSectionEntries,
                              [](int16_t index, const std::string& name, std::string value) {
                                Request.FormFieldList[index] = NameValue{name, std::move(value)};
                              });
  index = ReadSection("Form External", index, MaxSectionEntries,
                      [](int16_t index, const std::string& name, const std::string& value) {
                        Request.FormFieldList[index].Name = name;
                        const auto [path, length_text] = SplitAtFirstBlank(value);
                        const int32_t length = TextToLong(length_text);
                        if (length < 0) Raise(kInvalidProcedureCall);
                        Request.FormFieldList[index].Value =
                            ReadValueFile(std::string(path), length);
                      });
  Request.FormFieldCount = index;

  Request.SpooledFieldCount =
      ReadSection("Form Huge", 0, MaxSpooledFields,
                  [](int16_t index, const std::string& name, const std::string& value) {
                    SpooledField& entry = Request.SpooledFieldList[index];
                    entry.Name = name;
                    const auto [offset_text, length_text] = SplitAtFirstBlank(value);
                    entry.Offset = TextToLong(offset_text);
                    entry.Length = TextToLong(length_text);
                  });

  Request.UploadCount =
      ReadSection("Form File", 0, MaxUploads,
                  [](int16_t index, const std::string& name, const std::string& value) {
                    Request.UploadList[index].Name = name;
                    SplitUploadLine(value, Request.UploadList[index]);
                  });
}

void SplitUploadLine(std::string_view value, UploadField& entry) {
  auto blank_after = [&](std::size_t from) {
    const std::size_t blank = value.find(' ', from);
    if (blank == std::string_view::npos) Raise(kInvalidProcedureCall);
    return blank;
  };
  const std::size_t b1 = blank_after(0);
  const std::size_t b2 = blank_after(b1 + 1);
  const std::size_t b3 = blank_after(b2 + 1);
  const std::size_t b4 = blank_after(b3 + 1);
  // The saved path and the client's file name come in brackets; a piece too
  // short to hold its two brackets is no such piece.
  if (b1 < 2 || value.size() - (b4 + 1) < 2) Raise(kInvalidProcedureCall);
  entry.SavedPath = std::string(value.substr(1, b1 - 2));
  entry.Length = TextToLong(value.substr(b1 + 1, b2 - b1 - 1));
  entry.MimeType = std::string(value.substr(b2 + 1, b3 - b2 - 1));
  entry.Encoding = std::string(value.substr(b3 + 1, b4 - b3 - 1));
  entry.ClientFileName = std::string(value.substr(b4 + 2, value.size() - b4 - 3));
}

}  // namespace quillow
