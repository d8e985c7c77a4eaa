// The response file: the line writer every page uses, the error response that
// replaces a failed page, and the empty "204" reply.
#include "gateway/response.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>

#include "gateway/request.h"
#include "gateway/start.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/notice.h"

namespace quillow {
namespace {

constexpr const char* kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The machine's local date and time now, as seconds since the epoch read as
// local time (the clock on the wall, without its zone).
double LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return static_cast<double>(::timegm(&local));
}

// Tells the server's log why the error response could not be written, as
// fully as memory allows.
void ReportUnwrittenErrorPage(std::exception_ptr failure) noexcept {
  try {
    std::string cause = "an unknown failure";
    try {
      std::rethrow_exception(failure);
    } catch (const RuntimeError& error) {
      cause = error.description();
    } catch (const std::exception& error) {
      cause = error.what();
    } catch (...) {
    }
    ShowNotice(Request.ExecutablePath + ": the error response could not be written: " + cause +
               " (after: " + Request.ErrorText + ")");
  } catch (...) {
    ShowNoticeQuietly("the error response could not be written");
  }
}

}  // namespace

void EmitLine(std::string_view line) {
  if (!Request.ResponseFile.IsOpen()) Raise(kBadFileNameOrNumber);
  std::string bytes = Utf8ToWindows1252(line);
  bytes += "\r\n";
  Request.ResponseFile.Write(bytes);
}

std::string FormatHttpDate(double local_time) {
  // Whole seconds: the offset is a fraction of a day, so an offset of one hour
  // need not come back as exactly 3600 seconds.
  const std::time_t gmt =
      static_cast<std::time_t>(std::llround(local_time - Request.GmtOffset * 86400.0));
  std::tm parts{};
  ::gmtime_r(&gmt, &parts);
  char text[64];
  std::snprintf(text, sizeof text, "%s %02d %s %04d %02d:%02d:%02d GMT", kDayNames[parts.tm_wday],
                parts.tm_mday, kMonthNames[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour,
                parts.tm_min, parts.tm_sec);
  return text;
}

int EmitErrorPage() {
  try {
    Request.ResponseFile.Rewind();
    EmitLine("HTTP/1.0 500 Internal Error");
    EmitLine("Server: " + Request.ServerSoftware);
    EmitLine("Date: " + FormatHttpDate(LocalNow()));
    EmitLine("Content-type: text/html");
    EmitLine("");
    EmitLine("<HTML><HEAD>");
    EmitLine("<TITLE>Error in " + Request.ExecutablePath + "</TITLE>");
    EmitLine("</HEAD><BODY>");
    EmitLine("<H1>Error in " + Request.ExecutablePath + "</H1>");
    EmitLine("This program's run-time environment reported an internal error in " +
             Request.ExecutablePath + ".");
    EmitLine("<PRE>" + Request.ErrorText + "</PRE>");
    EmitLine("<I>Please</I> note what you were doing when this problem occurred,");
    EmitLine("so we can identify and correct it. Write down the Web page you were using,");
    EmitLine("any data you may have entered into a form or search box, and");
    EmitLine("anything else that may help us duplicate the problem. Then contact the");
    EmitLine("administrator of this service: ");
    EmitLine("<A HREF=\"mailto:" + Request.ServerAdmin + "\">");
    EmitLine("<ADDRESS>&lt;" + Request.ServerAdmin + "&gt;</ADDRESS>");
    EmitLine("</A></BODY></HTML>");

    // The error response replaces the page: whatever a longer partial page
    // wrote past its end is cut off, or the server would send that tail too.
    Request.ResponseFile.CutHere();
    Request.ResponseFile.Close();
  } catch (...) {
    // Nothing is left to report the failure to but the server's log; any
    // failure at all (a refused write, memory run out) ends the program with
    // the status of no response.
    ReportUnwrittenErrorPage(std::current_exception());
    return kExitNoResponse;
  }
  return kExitErrorResponse;
}

void EmitNoContent() {
  EmitLine("HTTP/1.0 204 No Response");
  EmitLine("Server: " + Request.ServerSoftware);
  EmitLine("");
}

}  // namespace quillow
