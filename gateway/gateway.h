// The Windows CGI gateway: start-up of every program, the request read from the
// CGI profile, form-field lookups, the line writer and the error response.
//
// One process serves one request. The request lives in the module-level
// CgiRequest for the whole run; pages read form fields through
// GetFormFieldValue and write the response only through EmitLine.
#ifndef QUILLOW_GATEWAY_GATEWAY_H_
#define QUILLOW_GATEWAY_GATEWAY_H_

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/bounded_array.h"
#include "platform/errors.h"

namespace quillow {

inline constexpr int MaxSectionEntries = 100;
inline constexpr int MaxSpooledFields = 16;
inline constexpr int MaxUploads = 16;
inline constexpr int MaxCommandArgs = 9;

struct NameValue {
  std::string Name;
  std::string Value;
};

struct SpooledField {
  std::string Name;
  int32_t Offset = 0;
  int32_t Length = 0;
};

struct UploadField {
  std::string Name;
  std::string SavedPath;
  int32_t Length = 0;
  std::string MimeType;
  std::string Encoding;
  std::string ClientFileName;
};

// The request state of one run. Texts are held in UTF-8.
struct CgiRequest {
  std::string ServerSoftware;
  std::string ServerName;
  int16_t ServerPort = 0;
  std::string RequestProtocol;
  std::string ServerAdmin;
  std::string CgiVersion;
  std::string RequestMethod;
  bool KeepAlive = false;
  std::string LogicalPath;
  std::string PhysicalPath;
  std::string ExecutablePath;
  std::string QueryString;
  std::string RequestRange;
  std::string RefererUrl;
  std::string FromAddress;
  std::string UserAgent;
  std::string RemoteHost;
  std::string RemoteAddress;
  std::string AuthenticatedUsername;
  std::string AuthenticatedPassword;
  std::string AuthenticationMethod;
  std::string AuthenticationRealm;
  std::string ContentType;
  int32_t ContentLength = 0;
  BoundedArray<NameValue, 0, MaxSectionEntries> AcceptList;
  int16_t AcceptCount = 0;
  BoundedArray<NameValue, 0, MaxSectionEntries> ExtraHeaderList;
  int16_t ExtraHeaderCount = 0;
  BoundedArray<NameValue, 0, MaxSectionEntries> FormFieldList;
  int16_t FormFieldCount = 0;
  BoundedArray<SpooledField, 0, MaxSpooledFields> SpooledFieldList;
  int16_t SpooledFieldCount = 0;
  BoundedArray<UploadField, 0, MaxUploads> UploadList;
  int16_t UploadCount = 0;
  double GmtOffset = 0;  // fraction of a day
  std::string ContentFile;
  std::string OutputFile;
  bool DebugMode = false;
  std::string ProfilePath;
  std::FILE* ResponseFile = nullptr;
  std::string ErrorText;
  BoundedArray<std::string, 0, MaxCommandArgs - 1> CommandArgs;
  // The process command line: the arguments after the program's path, joined
  // by single blanks.
  std::string CommandLine;
};

// The request of this run.
extern CgiRequest Request;

// Exit statuses of a program.
inline constexpr int kExitResponse = 0;       // a page (or nothing) was written
inline constexpr int kExitErrorResponse = 1;  // the error response was written
inline constexpr int kExitNoResponse = 2;     // no response file could be written

// --- Start-up, response output and error response ---

// The start procedure: reads the request, runs HandleRequest, closes the
// response file; any failure becomes the error response. Returns the exit
// status of the program.
int GatewayMain(int argc, char** argv);
// The two start messages of a program started without a command line.
void ShowStartMessage();
// One line and CR LF to the response file, in windows-1252.
void EmitLine(std::string_view line);
// Writes the error response over the response file from its first byte, cuts
// the file after it and closes it.
void EmitErrorPage();
// A local date and time (seconds since the epoch, read as local time) as
// "ddd dd mmm yyyy hh:mm:ss GMT", less GmtOffset.
std::string FormatHttpDate(double local_time);
// The empty "204" reply; no program calls it.
void EmitNoContent();

// The program's title, the caption of its start messages ("Quillow").
extern const char* const ApplicationTitle;

// --- CGI profile and command line ---

void ReadCgiProfile();
int16_t SplitCommandLine(BoundedArray<std::string, 0, MaxCommandArgs - 1>& args);
std::string ReadProfileValue(std::string_view section, std::string_view key);
void ReadAcceptSection();
void ReadExtraHeaderSection();
void ReadFormSections();
void SplitUploadLine(std::string_view value, UploadField& entry);
// The "GMT Offset" in seconds as a fraction of a day. Real offsets lie within
// a day: a larger one (or no number at all) counts as 0, with a notice at the
// server, so that the error response's date line stays well-formed.
double GmtOffsetFromSeconds(double seconds);

// --- Form field lookups ---

std::string GetFormFieldValue(std::string_view name);
bool HasFormField(std::string_view name);
std::string GetExtraHeaderValue(std::string_view name);
void ReplacePlusWithSpace(std::string& text);
std::string DecodePercentEscapes(std::string_view text);
std::string DecodeHexPair(std::string_view pair);

// Empties the request state, as at the start of a process (for tests).
void ResetCgiRequest();

// --- The request hook, defined by each program ---

void HandleRequest();
void SelectPage();

}  // namespace quillow

#endif  // QUILLOW_GATEWAY_GATEWAY_H_
