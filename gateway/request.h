// The request state of one run: every value the gateway reads from the CGI
// profile, the tables of its sections, the open response file and the error
// text. One process serves one request, so the state lives in one global,
// Request, for the whole run.
#ifndef QUILLOW_GATEWAY_REQUEST_H_
#define QUILLOW_GATEWAY_REQUEST_H_

#include <cstdint>
#include <cstdio>
#include <string>

#include "gateway/response_file.h"
#include "platform/bounded_array.h"

namespace quillow {

// The bounds of the request's tables (slots from 0).
inline constexpr int MaxSectionEntries = 100;
inline constexpr int MaxSpooledFields = 16;
inline constexpr int MaxUploads = 16;
inline constexpr int MaxCommandArgs = 9;

// An entry of the accept, extra-header and form-field tables.
struct NameValue {
  std::string Name;
  std::string Value;
};

// A "Form Huge" field: where its value lies in the content file.
struct SpooledField {
  std::string Name;
  int32_t Offset = 0;
  int32_t Length = 0;
};

// A "Form File" upload, as the server saved it.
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
  ResponseFileOwner ResponseFile;  // open once the request is read
  std::string ErrorText;
  BoundedArray<std::string, 0, MaxCommandArgs - 1> CommandArgs;
  // The process command line: the arguments after the program's path, joined
  // by single blanks.
  std::string CommandLine;
};

// The request of this run.
extern CgiRequest Request;

// Empties the request state, as at the start of a process; a response file
// left open is closed (for tests).
void ResetCgiRequest();

}  // namespace quillow

#endif  // QUILLOW_GATEWAY_REQUEST_H_
