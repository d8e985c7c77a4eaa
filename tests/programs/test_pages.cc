// The page routines of the test programs.
#include "tests/programs/test_pages.h"

#include <string>

#include "gateway/form_fields.h"
#include "gateway/request.h"
#include "gateway/response.h"
#include "platform/value.h"

namespace quillow {
namespace {

// CR and LF become the two characters \r and \n, so every value stays on one line. "a\r\nb" is
// written as a\r\nb, six characters.
std::string Escaped(std::string_view value) {
  std::string text;
  for (char c : value) {
    if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else {
      text += c;
    }
  }
  return text;
}

// The "name=value" form is what the run test's EchoValues splits at the first '='.
void Line(std::string_view name, std::string_view value) {
  EmitLine(std::string(name) + "=" + Escaped(value));
}

void Line(std::string_view name, int64_t value) { Line(name, NumberText(value)); }

// Flags are written as True or False, the text the run test expects, e.g. "KeepAlive=False".
void FlagLine(std::string_view name, bool value) {
  Line(name, std::string_view(value ? "True" : "False"));
}

// Slot("AcceptList", 0, "Name") gives "AcceptList(0).Name".
std::string Slot(std::string_view table, int index, std::string_view field) {
  return std::string(table) + "(" + std::to_string(index) + ")." + std::string(field);
}

void PageHead() {
  EmitLine("Content-type: text/html");
  EmitLine("");
}

}  // namespace

void EchoRequest() {
  const CgiRequest& r = Request;
  PageHead();
  Line("ServerSoftware", r.ServerSoftware);
  Line("ServerName", r.ServerName);
  Line("ServerPort", int64_t{r.ServerPort});
  Line("RequestProtocol", r.RequestProtocol);
  Line("ServerAdmin", r.ServerAdmin);
  Line("CgiVersion", r.CgiVersion);
  Line("RequestMethod", r.RequestMethod);
  FlagLine("KeepAlive", r.KeepAlive);
  Line("LogicalPath", r.LogicalPath);
  Line("PhysicalPath", r.PhysicalPath);
  Line("ExecutablePath", r.ExecutablePath);
  Line("QueryString", r.QueryString);
  Line("RequestRange", r.RequestRange);
  Line("RefererUrl", r.RefererUrl);
  Line("FromAddress", r.FromAddress);
  Line("UserAgent", r.UserAgent);
  Line("RemoteHost", r.RemoteHost);
  Line("RemoteAddress", r.RemoteAddress);
  Line("AuthenticatedUsername", r.AuthenticatedUsername);
  Line("AuthenticatedPassword", r.AuthenticatedPassword);
  Line("AuthenticationMethod", r.AuthenticationMethod);
  Line("AuthenticationRealm", r.AuthenticationRealm);
  Line("ContentType", r.ContentType);
  Line("ContentLength", int64_t{r.ContentLength});
  Line("AcceptCount", int64_t{r.AcceptCount});
  // Each loop runs to the request's own count, so a table is echoed only as far as the request
  // filled it.
  for (int i = 0; i < r.AcceptCount; ++i) {
    Line(Slot("AcceptList", i, "Name"), r.AcceptList[i].Name);
    Line(Slot("AcceptList", i, "Value"), r.AcceptList[i].Value);
  }
  Line("ExtraHeaderCount", int64_t{r.ExtraHeaderCount});
  for (int i = 0; i < r.ExtraHeaderCount; ++i) {
    Line(Slot("ExtraHeaderList", i, "Name"), r.ExtraHeaderList[i].Name);
    Line(Slot("ExtraHeaderList", i, "Value"), r.ExtraHeaderList[i].Value);
  }
  Line("FormFieldCount", int64_t{r.FormFieldCount});
  for (int i = 0; i < r.FormFieldCount; ++i) {
    Line(Slot("FormFieldList", i, "Name"), r.FormFieldList[i].Name);
    Line(Slot("FormFieldList", i, "Value"), r.FormFieldList[i].Value);
  }
  Line("SpooledFieldCount", int64_t{r.SpooledFieldCount});
  for (int i = 0; i < r.SpooledFieldCount; ++i) {
    Line(Slot("SpooledFieldList", i, "Name"), r.SpooledFieldList[i].Name);
    Line(Slot("SpooledFieldList", i, "Offset"), int64_t{r.SpooledFieldList[i].Offset});
    Line(Slot("SpooledFieldList", i, "Length"), int64_t{r.SpooledFieldList[i].Length});
  }
  Line("UploadCount", int64_t{r.UploadCount});
  for (int i = 0; i < r.UploadCount; ++i) {
    const UploadField& upload = r.UploadList[i];
    Line(Slot("UploadList", i, "Name"), upload.Name);
    Line(Slot("UploadList", i, "SavedPath"), upload.SavedPath);
    Line(Slot("UploadList", i, "Length"), int64_t{upload.Length});
    Line(Slot("UploadList", i, "MimeType"), upload.MimeType);
    Line(Slot("UploadList", i, "Encoding"), upload.Encoding);
    Line(Slot("UploadList", i, "ClientFileName"), upload.ClientFileName);
  }
  // The offset is multiplied by 86400, the seconds in a day, so an offset of 0 is written as "0".
  Line("GmtOffsetSeconds", NumberText(r.GmtOffset * 86400.0));
  Line("ContentFile", r.ContentFile);
  Line("OutputFile", r.OutputFile);
  FlagLine("DebugMode", r.DebugMode);
  Line("ProfilePath", r.ProfilePath);
  // Every slot up to MaxCommandArgs is written, empty ones too, so the run test can expect
  // "CommandArgs(1)=" to be empty.
  for (int i = 0; i < MaxCommandArgs; ++i) {
    Line("CommandArgs(" + std::to_string(i) + ")", r.CommandArgs[i]);
  }
}

void AskMissingField() {
  PageHead();
  EmitLine("<HTML><HEAD><TITLE>Field</TITLE></HEAD><BODY>");
  // The request has no such field, so the program fails here after its head. The run test expects
  // "Unknown form field (error #32757)" to replace the whole page.
  EmitLine(GetFormFieldValue("NoSuchField"));
}

void FailAfterLongPage() {
  PageHead();
  EmitLine("<HTML><HEAD><TITLE>Long page</TITLE></HEAD><BODY>");
  // 200 lines, far more than the 19-line error response, so leftover page bytes would show.
  for (int i = 1; i <= 200; ++i) {
    EmitLine("<P>Line " + std::to_string(i) + " of a long page that fails before its end.</P>");
  }
  // The run test expects this conversion to end the program with "Overflow (error #6)" after the
  // long page.
  EmitLine(NumberText(int64_t{TextToCode("70000")}));
}

}  // namespace quillow
