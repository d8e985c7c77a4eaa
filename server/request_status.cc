// Outcome -> HTTP status code and error page.
#include "server/request_status.h"

#include <cstdio>

namespace quillow::server {
namespace {

struct StatusEntry {
  RequestStatus status;
  int code;
  std::string_view reason;
  int retry_after_seconds = 0;
};

// Held bodies are done or cut within seconds, and that much room comes back.
constexpr int kSpoolRetryAfterSeconds = 10;
// Descriptors come back as the requests in flight end, within a second or two.
constexpr int kDescriptorsRetryAfterSeconds = 2;
// So do processes, as the programs in flight end.
constexpr int kProcessesRetryAfterSeconds = 2;
// The next request makes the private folder again at once.
constexpr int kFolderRetryAfterSeconds = 1;

// Every outcome and its code, in one table.
constexpr StatusEntry kStatusTable[] = {
    {RequestStatus::kOk, 200, "OK"},
    {RequestStatus::kNoContent, 204, "No Content"},
    {RequestStatus::kBadRequest, 400, "Bad Request"},
    {RequestStatus::kForbidden, 403, "Forbidden"},
    {RequestStatus::kNotFound, 404, "Not Found"},
    {RequestStatus::kMethodNotAllowed, 405, "Method Not Allowed"},
    {RequestStatus::kBodyTooLarge, 413, "Payload Too Large"},
    {RequestStatus::kFormTooLarge, 413, "Payload Too Large"},
    {RequestStatus::kHeaderTooLarge, 431, "Request Header Fields Too Large"},
    {RequestStatus::kTargetTooLong, 414, "URI Too Long"},
    {RequestStatus::kNotImplemented, 501, "Not Implemented"},
    {RequestStatus::kSpoolFull, 503, "Service Unavailable", kSpoolRetryAfterSeconds},
    {RequestStatus::kServerFailure, 500, "Internal Server Error"},
    {RequestStatus::kOutOfDescriptors, 503, "Service Unavailable", kDescriptorsRetryAfterSeconds},
    {RequestStatus::kOutOfProcesses, 503, "Service Unavailable", kProcessesRetryAfterSeconds},
    {RequestStatus::kFolderRemoved, 503, "Service Unavailable", kFolderRetryAfterSeconds},
    {RequestStatus::kProgramCrashed, 502, "Bad Gateway"},
    {RequestStatus::kProgramFailed, 502, "Bad Gateway"},
    {RequestStatus::kOutputTooLarge, 502, "Bad Gateway"},
    {RequestStatus::kMalformedOutput, 502, "Bad Gateway"},
    {RequestStatus::kProgramTimedOut, 504, "Gateway Timeout"},
    {RequestStatus::kClientGone, 499, "Client Closed Request"},
};

const StatusEntry* FindEntry(RequestStatus status) {
  for (const StatusEntry& entry : kStatusTable) {
    if (entry.status == status) return &entry;
  }
  return nullptr;
}

const StatusEntry& EntryOf(RequestStatus status) {
  const StatusEntry* entry = FindEntry(status);
  // An outcome missing from the table is the server's fault.
  return entry != nullptr ? *entry : *FindEntry(RequestStatus::kServerFailure);
}

std::string EscapedAscii(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
    }
  }
  return out;
}

}  // namespace

int HttpCode(RequestStatus status) { return EntryOf(status).code; }

std::string_view ReasonPhrase(RequestStatus status) { return EntryOf(status).reason; }

int RetryAfterSeconds(RequestStatus status) { return EntryOf(status).retry_after_seconds; }

std::string ErrorPage(RequestStatus status, std::string_view detail) {
  const StatusEntry& entry = EntryOf(status);
  std::string title = std::to_string(entry.code) + " " + std::string(entry.reason);
  std::string page = "<!DOCTYPE html>\r\n<html><head><title>" + title + "</title></head><body>\r\n";
  page += "<h1>" + title + "</h1>\r\n";
  if (!detail.empty()) page += "<p>" + EscapedAscii(detail) + "</p>\r\n";
  page += "</body></html>\r\n";
  return page;
}

}  // namespace quillow::server
