// libmicrohttpd glue: routing, request limits, replies and the request log.
#include "server/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "server/client_address.h"
#include "server/connection_rules.h"
#include "server/file_io.h"
#include "server/mapped_file.h"
#include "server/program_runner.h"
#include "server/request_checks.h"
#include "server/request_status.h"
#include "server/server_log.h"
#include "server/static_files.h"
#include "server/temp_dir.h"
#include "server/text.h"
#include "server/unique_fd.h"

namespace quillow::server {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kProgramPrefix = "/cgi-win/";
constexpr std::string_view kProgramSuffix = ".exe";
// How often the deadlines of the connections are checked and the log says
// what it has counted.
constexpr std::chrono::milliseconds kWatchInterval(250);
// The library's own idle timer is off: the watchdog holds every connection
// to its deadline, in every wait, and moves them all when the server itself
// did not run. The library's timer, whatever its time, would close
// connections by it alone: those whose deadlines lie later, and all of them
// after a pause of the server.
constexpr unsigned kNoLibraryTimeout = 0;
// The most lines of a program's standard error logged for one request.
constexpr int kMaxNoticeLines = 4;

// What libmicrohttpd says when an accept failed for want of a descriptor
// (or of memory), and how long its listening thread then waits before it
// tries again: with a thread per connection it polls the listening socket
// whatever it says of that limit, and would otherwise try again at once, a
// processor's whole time, for as long as a client waits to be taken.
constexpr std::string_view kAcceptShortage = "Hit process or system resource limit";
constexpr std::chrono::milliseconds kAcceptRetryPause(50);

// Defined below, with the connections: whether the server has answered this
// thread's request in the library's place; and the answer in its place to a
// request the library says it refuses.
bool AnsweredForTheLibrary();
void AnswerForTheLibrary(std::string_view message);

void LogFromLibrary(void*, const char* format, va_list args) {
  // What the library says of its own answer, which the server replaced.
  if (AnsweredForTheLibrary()) return;
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  std::string_view message(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
    message.remove_suffix(1);
  }
  LogLine("microhttpd: " + Printable(message, sizeof text));
  // Said in the listening thread, right after the accept that failed.
  if (message.substr(0, kAcceptShortage.size()) == kAcceptShortage) {
    std::this_thread::sleep_for(kAcceptRetryPause);
  }
  AnswerForTheLibrary(message);
}

// What the server keeps of a request between the calls libmicrohttpd makes.
struct RequestState {
  Clock::time_point start = Clock::now();
  std::string raw_target;  // as received, undecoded, up to any NUL byte in it
  // Where the library holds the target, to find its whole length on the
  // request line (from where the protocol version follows it).
  const char* target_at = nullptr;
  std::string method;
  HeaderList headers;  // in the order received
  bool seen = false;
  std::string program_name;  // a program request
  // Whom a program request is taken to come from (see ClientAddress), for
  // the program and the log, and the client it is counted for (a trusted
  // proxy's request as the client it names); set once its header is in.
  std::string client_address;
  std::string client_key;
  // A program request's share of what requests hold on disk at once, given
  // back after its folder has gone (members go in the reverse order); the
  // folder, and its content file, which takes the body as it arrives.
  DiskHolding spool;
  std::optional<TempDir> folder;
  UniqueFd content;
  uint64_t body_bytes = 0;
  // Why the body, in chunks, did not fit into --max-spool.
  std::optional<Failure> spool_refused;
  std::string spool_error;  // why the body could not be kept
  int code = 0;             // the status sent
  uint64_t bytes = 0;
  bool announces_body = false;
  // An answer decided from the header of a trusted proxy's request goes
  // once its body has been read (and dropped): the proxy sends a body whole
  // and at once, and a close with its body unread would reset the
  // connection under it, which its client would get as the proxy's 502.
  bool answer_after_body = false;
  // The body comes in chunks: the library reads their lines and the trailer
  // after them as it reads header lines, none of which the server sees, so
  // the connection is closed after the answer (see Send).
  bool chunked = false;
  // The body's bytes received so far, kept or not.
  uint64_t body_arrived = 0;
  // Set from the library's second call on (the first comes when the header
  // is in).
  bool past_header_call = false;
  // An answer decided from the header, sent in the library's next call.
  std::unique_ptr<MHD_Response, void (*)(MHD_Response*)> held{nullptr, &MHD_destroy_response};

  // The target's path, and its query without "?".
  std::string_view raw_path() const {
    return std::string_view(raw_target).substr(0, raw_target.find('?'));
  }
  std::string_view raw_query() const {
    size_t mark = raw_target.find('?');
    return mark == std::string::npos ? std::string_view()
                                     : std::string_view(raw_target).substr(mark + 1);
  }
};

// What the server keeps of a connection, from its opening to its closing;
// the request it carries lives in it, so that a request the library drops
// without finishing it goes when its connection goes.
struct ConnectionState {
  HttpServer::State* server = nullptr;  // the server it is a connection of
  int socket = -1;
  sockaddr_storage peer{};
  socklen_t peer_length = 0;
  std::optional<RequestState> request;
  // The client it is counted for, whether it is a trusted proxy's (counted
  // by no per-client limit), and whether it was let in.
  std::string key;
  bool exempt = false;
  bool admitted = false;
  // Whether the connection waits for its next request (from its opening, and
  // once a request is done, until the library begins another), and the bytes
  // it had received by then: another connection of its client, admitted at
  // its limit, reads them.
  std::atomic<bool> resting{true};
  std::atomic<uint64_t> received_at_rest{0};
  // Guarded by the watch's mutex: what the connection waits for, and until
  // when.
  std::optional<ConnectionDeadlines> deadlines;
  bool cut = false;
};

// What the system says of a connection's socket now: bytes received, bytes
// the client has acknowledged (nullopt when the system does not say), and
// bytes handed to the system that the client has not yet taken.
SocketProgress ProgressOf(int socket) {
  SocketProgress progress;
  tcp_info info{};
  socklen_t length = sizeof info;
  if (::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0) {
    if (length >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
      progress.received = info.tcpi_bytes_received;
    }
    if (length >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
      progress.acked = info.tcpi_bytes_acked;
    }
  }
  int queued = 0;
  if (::ioctl(socket, SIOCOUTQ, &queued) == 0 && queued > 0) {
    progress.unacknowledged = static_cast<uint64_t>(queued);
  }
  return progress;
}

// Whether the connection's socket is still its own: its peer is the same
// (the library may have closed it and the number gone to a new connection).
bool IsStillItsSocket(const ConnectionState& client) {
  sockaddr_storage peer{};
  socklen_t length = sizeof peer;
  return ::getpeername(client.socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
         length == client.peer_length && std::memcmp(&peer, &client.peer, length) == 0;
}

// The bytes of data received on a socket so far; the system counts the
// client's close (a FIN) as one more.
uint64_t DataReceived(int socket) {
  pollfd watched{socket, POLLRDHUP, 0};
  const bool closed = ::poll(&watched, 1, 0) > 0 && (watched.revents & POLLRDHUP) != 0;
  const uint64_t received = ProgressOf(socket).received;
  return closed && received > 0 ? received - 1 : received;
}

// Whether a connection whose client has closed it (or which failed) waits
// for its next request with nothing of one received since the last: it
// holds nothing, and the library closes it as soon as it reads the end. One
// whose socket the library has closed already is over too: its number may
// serve another connection by now.
bool HasNothingLeft(const ConnectionState& client) {
  if (!IsStillItsSocket(client)) return true;
  int unread = 0;
  return ::ioctl(client.socket, FIONREAD, &unread) == 0 && unread == 0 &&
         DataReceived(client.socket) == client.received_at_rest.load(std::memory_order_acquire);
}

// Of a client's connections, those it has closed while they waited for its
// next request (see HasNothingLeft). Their sockets are asked in one call:
// this runs for each connection of a client at its limit.
std::vector<ClientShares::ConnectionToken> ClosedWhileResting(
    const std::vector<ClientShares::ConnectionToken>& connections) {
  std::vector<const ConnectionState*> resting;
  std::vector<pollfd> watched;
  for (ClientShares::ConnectionToken token : connections) {
    const auto* client = static_cast<const ConnectionState*>(token);
    if (!client->resting.load(std::memory_order_acquire)) continue;
    resting.push_back(client);
    watched.push_back(pollfd{client->socket, POLLRDHUP, 0});
  }
  std::vector<ClientShares::ConnectionToken> closed;
  if (watched.empty() || ::poll(watched.data(), watched.size(), 0) <= 0) return closed;
  for (size_t i = 0; i < watched.size(); ++i) {
    const short events = watched[i].revents;
    if ((events & POLLNVAL) != 0 ||
        ((events & (POLLRDHUP | POLLHUP | POLLERR)) != 0 && HasNothingLeft(*resting[i]))) {
      closed.push_back(resting[i]);
    }
  }
  return closed;
}

bool IsProgramName(std::string_view name) {
  return name.size() > kProgramSuffix.size() && name.front() != '.' &&
         name.find('/') == std::string_view::npos &&
         name.substr(name.size() - kProgramSuffix.size()) == kProgramSuffix;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The request header fields as the library parsed them.
struct ReceivedHeaders {
  HeaderList fields;  // in the order received
  // Whether a field was continued on an obsolete folded line (one that
  // begins with a blank).
  bool folded = false;
  // Where each field's name and value lie in the library's memory.
  std::vector<std::pair<const char*, const char*>> places;
};

// libmicrohttpd (0.9.75) takes an obsolete folded line without a word: it
// appends the line to the field's name, copied elsewhere in its memory, and
// keeps the value of the first line. It parses every line in place, so a
// field's value lies right after its name, the colon (made a NUL) and any
// blanks between; a name found anywhere else is one it joined a folded line
// onto. Both lie in the connection's memory (of memory_limit bytes), so the
// bytes between them can be read.
bool LiesInPlace(const char* name, const char* value, size_t memory_limit) {
  if (name == nullptr || value == nullptr) return false;
  const char* after = name + std::strlen(name) + 1;
  const auto after_at = reinterpret_cast<uintptr_t>(after);
  const auto value_at = reinterpret_cast<uintptr_t>(value);
  if (value_at < after_at || value_at - after_at > memory_limit) return false;
  for (const char* c = after; c != value; ++c) {
    if (*c != ' ' && *c != '\t') return false;
  }
  return true;
}

struct HeaderCollection {
  ReceivedHeaders* headers;
  size_t memory_limit;
};

MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* collection = static_cast<HeaderCollection*>(cls);
  if (!LiesInPlace(key, value, collection->memory_limit)) collection->headers->folded = true;
  collection->headers->fields.emplace_back(key != nullptr ? key : "",
                                           value != nullptr ? value : "");
  collection->headers->places.emplace_back(key, value);
  return MHD_YES;
}

ReceivedHeaders RequestHeaders(MHD_Connection* connection, size_t memory_limit) {
  ReceivedHeaders headers;
  HeaderCollection collection{&headers, memory_limit};
  MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &collection);
  return headers;
}

// The request header as it lies in the library's memory: from the request
// line's start (where the method lies) for the header's size, as the library
// counts it. Nothing is concluded (nullopt) where the version and the fields
// do not lie in it, in order, each ended by a NUL within it, or where the
// header is larger than the connection's memory.
std::optional<HeaderInPlace> HeaderAsItLies(MHD_Connection* connection, const char* method,
                                            const char* version, const ReceivedHeaders& received,
                                            size_t memory_limit) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  if (info == nullptr || method == nullptr || info->header_size == 0 ||
      info->header_size > memory_limit) {
    return std::nullopt;
  }
  HeaderInPlace header;
  header.bytes = std::string_view(method, info->header_size);
  const auto start = reinterpret_cast<uintptr_t>(method);
  // The offset of a string that begins at or after from and ends within
  // the header: where it begins and where its NUL lies.
  auto lying = [&](const char* text, size_t from) -> std::optional<std::pair<size_t, size_t>> {
    const auto at = reinterpret_cast<uintptr_t>(text);
    if (text == nullptr || at < start || at - start < from || at - start >= header.bytes.size()) {
      return std::nullopt;
    }
    const size_t begin = at - start;
    const size_t end = header.bytes.find('\0', begin);
    if (end == std::string_view::npos) return std::nullopt;
    return std::make_pair(begin, end);
  };
  std::optional<std::pair<size_t, size_t>> line = lying(version, 0);
  if (!line) return std::nullopt;
  header.version_end = line->second;
  for (const auto& [name, value] : received.places) {
    std::optional<std::pair<size_t, size_t>> name_at = lying(name, line->second + 1);
    if (!name_at) return std::nullopt;
    line = lying(value, name_at->second + 1);
    if (!line) return std::nullopt;
    header.fields.emplace_back(name_at->first, line->second);
  }
  return header;
}

size_t HeaderBytes(const HeaderList& headers) {
  size_t bytes = 0;
  for (const auto& [name, value] : headers) bytes += name.size() + value.size() + 4;  // ": " CR LF
  return bytes;
}

std::string AddressText(const void* socket_address) {
  char text[INET6_ADDRSTRLEN] = "";
  const auto* address = static_cast<const sockaddr*>(socket_address);
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                sizeof text);
  } else if (address->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                sizeof text);
  }
  return text;
}

std::string RemoteAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "";
  return AddressText(info->client_addr);
}

MHD_Result Queue(MHD_Connection* connection, int code, MHD_Response* response) {
  MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(code), response);
  MHD_destroy_response(response);
  return queued;
}

// An answer decided in the library's first call, from the header alone, is
// held until its next call when the request has no body: the library keeps
// a connection only for an answer queued once the request counts as read
// whole, so that requests pipelined behind it are answered too. One whose
// body is still unread goes at once, and the connection is closed after it
// (the body is never read); on a trusted proxy's connection it is held
// until the body has been read and dropped (see answer_after_body).
MHD_Result Send(MHD_Connection* connection, RequestState* request, int code, MHD_Response* response,
                uint64_t bytes) {
  request->code = code;
  request->bytes = bytes;
  // Whatever follows a body in chunks may have been read as more of it by a
  // proxy in front (a line end of another kind, a bare CR or a folded line
  // among its chunk lines or in its trailer): it is never read as a request.
  if (request->chunked &&
      MHD_get_response_header(response, MHD_HTTP_HEADER_CONNECTION) == nullptr) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
  }
  if (!request->past_header_call && (!request->announces_body || request->answer_after_body)) {
    request->held.reset(response);
    return MHD_YES;
  }
  return Queue(connection, code, response);
}

// What becomes of the connection after an answer.
enum class AfterAnswer {
  kAsAsked,  // kept for the next request, unless the client asks to close it
  // Closed: the request's framing is in doubt, and what follows it on the
  // connection may be the body a proxy in front read in it.
  kClose,
};

MHD_Result SendStatus(MHD_Connection* connection, RequestState* request, RequestStatus status,
                      std::string_view detail, AfterAnswer after = AfterAnswer::kAsAsked) {
  std::string page = status == RequestStatus::kNoContent ? "" : ErrorPage(status, detail);
  MHD_Response* response =
      MHD_create_response_from_buffer(page.size(), page.data(), MHD_RESPMEM_MUST_COPY);
  if (response == nullptr) return MHD_NO;
  // libmicrohttpd closes the connection after an answer that says so; a
  // body whose framing is in doubt is never read.
  if (after == AfterAnswer::kClose) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    request->answer_after_body = false;
  }
  if (!page.empty()) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                            "text/html; charset=windows-1252");
  }
  if (int seconds = RetryAfterSeconds(status); seconds > 0) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, std::to_string(seconds).c_str());
  }
  if (status == RequestStatus::kMethodNotAllowed) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW,
                            request->program_name.empty() ? "GET, HEAD" : "GET, HEAD, POST");
  }
  return Send(connection, request, HttpCode(status), response, page.size());
}

// The date of an answer's Date header, as libmicrohttpd writes it.
std::string HttpDate() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char text[64] = "";
  if (::gmtime_r(&now, &utc) != nullptr) {
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  }
  return text;
}

constexpr char kSpoolFullDetail[] =
    "the server holds as many request bodies as it can take; try again later";

// How long a connection refused while its body still comes is read, and
// what is read dropped, before it is closed.
constexpr std::chrono::seconds kDrainAfterRefusal(2);

// Refuses a request while its body is still coming, and closes the
// connection. libmicrohttpd 0.9.75 queues no answer before the request is
// read whole, so the answer is written on the socket here, as the library
// would write it (the same page, "Connection: close"); the sending side is
// shut and what the client still sends is read and dropped for a little
// while, since a close with bytes unread resets the connection, and a
// reset may take the answer away before the client has read it. MHD_NO
// has the library close the connection.
MHD_Result SendStatusBeforeBodyEnd(int socket, RequestState* request, RequestStatus status,
                                   std::string_view detail) {
  const int code = HttpCode(status);
  const std::string page = ErrorPage(status, detail);
  const char* reason = MHD_get_reason_phrase_for(static_cast<unsigned>(code));
  std::string answer = "HTTP/1.1 " + std::to_string(code) + " " + reason +
                       "\r\nDate: " + HttpDate() +
                       "\r\nConnection: close\r\nContent-Type: text/html; charset=windows-1252"
                       "\r\nContent-Length: " +
                       std::to_string(page.size()) + "\r\n\r\n";
  if (request->method != "HEAD") answer += page;
  request->code = code;
  request->bytes = page.size();
  if (socket < 0) return MHD_NO;
  const Clock::time_point give_up = Clock::now() + kDrainAfterRefusal;
  // Waits until the socket is ready for events; false at the deadline.
  auto ready = [&](short events) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now()).count();
    if (left <= 0) return false;
    pollfd watched{socket, events, 0};
    const int polled = ::poll(&watched, 1, static_cast<int>(left));
    return polled > 0 || (polled < 0 && errno == EINTR);
  };
  std::string_view rest = answer;
  while (!rest.empty() && ready(POLLOUT)) {
    ssize_t sent = ::send(socket, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (sent <= 0) return MHD_NO;
    rest.remove_prefix(static_cast<size_t>(sent));
  }
  ::shutdown(socket, SHUT_WR);
  char dropped[16384];
  while (ready(POLLIN)) {
    ssize_t received = ::recv(socket, dropped, sizeof dropped, MSG_DONTWAIT);
    if (received < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (received <= 0) break;  // the client has closed its side, or the connection is gone
  }
  return MHD_NO;
}

// Answers a failure; its causes go to the log.
MHD_Result SendFailure(MHD_Connection* connection, RequestState* request, const Failure& failure) {
  LogLine("error: " + Printable(request->method) + " " + Printable(request->raw_path()) + ": " +
          Printable(failure.ForLog(), kMaxLoggedDetail));
  return SendStatus(connection, request, failure.status, failure.detail);
}

// A program's standard error, as notices tagged with its request: a few
// lines, a few hundred bytes of them at most, since a program may echo what
// a client sent.
void LogNotices(const RequestState& request, std::string_view standard_error) {
  const std::string tag =
      "notice: " + Printable(request.method) + " " + Printable(request.raw_path()) + ": ";
  int lines = 0;
  size_t room = kMaxLoggedDetail;
  std::string_view rest = standard_error;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty()) continue;
    if (lines++ == kMaxNoticeLines || room == 0) {
      const size_t left = standard_error.size() - (line.data() - standard_error.data());
      LogLine(tag + "... and " + std::to_string(left) + " more bytes");
      return;
    }
    LogLine(tag + Printable(line, room));
    room -= std::min(room, line.size());
  }
}

// Sends a program's reply, its body straight from the output file: the open
// descriptor keeps the bytes after the request folder has gone, and the
// library sends them from there (sendfile), never through the server's
// memory.
MHD_Result SendReply(MHD_Connection* connection, RequestState* request, HttpReply* reply) {
  MHD_Response* response =
      reply->body_length > 0 ? MHD_create_response_from_fd_at_offset64(
                                   reply->body_length, reply->body_file.get(), reply->body_offset)
                             : MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
  if (response == nullptr) return MHD_NO;
  if (reply->body_length > 0) reply->body_file.Release();  // the response closes it
  for (const auto& [name, value] : reply->headers) {
    // The library sends no header with an empty value; such a line says nothing.
    if (value.empty()) continue;
    if (MHD_add_response_header(response, name.c_str(), value.c_str()) == MHD_NO) {
      MHD_destroy_response(response);
      return SendStatus(connection, request, RequestStatus::kMalformedOutput,
                        request->program_name + ": the header " + name + " cannot be sent");
    }
  }
  if (reply->http_1_0) MHD_set_response_options(response, MHD_RF_HTTP_1_0_SERVER, MHD_RO_END);
  return Send(connection, request, reply->code, response, reply->body_length);
}

}  // namespace

struct HttpServer::State {
  ServerOptions options;
  std::vector<std::string> refused_folders;
  int port = 0;
  size_t memory_limit = 0;  // of one connection's buffers
  // Owns the server's own folder of request folders, removed when it stops.
  std::unique_ptr<ProgramRunner> runner;
  ConnectionLimits limits;
  // The connections and the bodies held of each client, and in all.
  std::optional<ClientShares> shares;
  MHD_Daemon* daemon = nullptr;

  // The open connections, for their deadlines.
  std::mutex watch_mutex;
  std::condition_variable watch_wake;
  bool stopping = false;
  std::set<ConnectionState*> connections;
  std::thread watchdog;

  void Watch();
  void Await(ConnectionState* client, Waiting waiting, uint64_t header_bytes = 0,
             uint64_t body_bytes = 0);
  MHD_Result SendStaticFile(MHD_Connection* connection, RequestState* request, const char* url);
  // What a request's folder takes on disk with its content file, a body of
  // body_bytes.
  uint64_t FolderOnDisk(uint64_t body_bytes) const {
    return FileOnDisk(0, runner->disk_block()) + FileOnDisk(body_bytes, runner->disk_block());
  }
  // Grows the request's holding of the spool to bytes; a failure to answer
  // with when it cannot be had: kSpoolFull, or too_large when the request
  // takes more than one client may ever hold.
  Result<void> Hold(RequestState* request, uint64_t bytes, RequestStatus too_large);
  MHD_Result StartProgramRequest(MHD_Connection* connection, RequestState* request);
  MHD_Result RunProgram(MHD_Connection* connection, ConnectionState* client, RequestState* request,
                        const char* version);
  MHD_Result Answer(MHD_Connection* connection, const char* url, const char* method,
                    const char* version, const char* upload_data, size_t* upload_size,
                    ConnectionState* client);
};

// Every few tenths of a second: a connection past its deadline is shut down
// (the library then closes it through its own path), however slowly it
// trickles bytes, and one idle past its time is closed quietly; and the log
// says what it has counted. When the check itself comes late, the server
// did not run for a while (stopped, or its machine paused): that time is no
// client's, and every deadline moves by it.
void HttpServer::State::Watch() {
  std::unique_lock<std::mutex> lock(watch_mutex);
  LatenessMeter lateness(kWatchInterval, Clock::now());
  while (!stopping) {
    watch_wake.wait_for(lock, kWatchInterval);
    Clock::time_point now = Clock::now();
    const Clock::duration lost = lateness.Lost(now);
    for (ConnectionState* client : connections) {
      if (client->cut || !client->deadlines) continue;
      if (lost != Clock::duration::zero()) client->deadlines->Shift(lost);
      Verdict verdict = client->deadlines->Check(now, ProgressOf(client->socket));
      if (verdict.kind == Verdict::Kind::kKeep || !IsStillItsSocket(*client)) continue;
      client->cut = true;
      if (verdict.kind == Verdict::Kind::kCloseQuietly) {
        ::shutdown(client->socket, SHUT_RDWR);
        continue;
      }
      // Nothing more is owed to the client: what is still queued for it
      // goes at the close, not over minutes of retries.
      linger abort{1, 0};
      ::setsockopt(client->socket, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
      ::shutdown(client->socket, SHUT_RDWR);
      // A client's fault, not the server's: said as the server's own news.
      LogLine("quillow-server: a connection from " + AddressText(&client->peer) + " " +
              verdict.fault + "; closed");
    }
    if (lost != Clock::duration::zero()) {
      LogLine("quillow-server: the server did not run for " +
              std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(lost).count()) +
              " ms; every connection's deadline moved by that time");
    }
    lock.unlock();
    FlushLog();
    // Request folders whose removal failed (the server short of descriptors)
    // are tried again.
    runner->SweepLeftovers();
    lock.lock();
  }
}

// Says what the connection waits for from now on; a request's header of
// header_bytes has come, or body_bytes more of its body.
void HttpServer::State::Await(ConnectionState* client, Waiting waiting, uint64_t header_bytes,
                              uint64_t body_bytes) {
  const SocketProgress progress = ProgressOf(client->socket);
  std::lock_guard<std::mutex> lock(watch_mutex);
  if (!client->deadlines) return;
  client->deadlines->Await(waiting, Clock::now(), progress);
  if (header_bytes > 0) client->deadlines->AddHeader(header_bytes);
  client->deadlines->AddBody(body_bytes);
}

MHD_Result HttpServer::State::SendStaticFile(MHD_Connection* connection, RequestState* request,
                                             const char* url) {
  // The server's own folder is refused under every name it has had.
  Result<std::string> path =
      ResolveStaticFile(options.docroot, refused_folders, url, *runner->PrivateFolderPaths());
  if (!path) return SendStatus(connection, request, path.failure().status, path.failure().detail);
  UniqueFd file(::open(path->c_str(), O_RDONLY | O_CLOEXEC));
  // A page that is there but cannot be opened for want of a descriptor is
  // not missing: the client may try again a moment later.
  if (!file.valid() && IsDescriptorShortage(errno)) {
    return SendFailure(connection, request,
                       Refused(RequestStatus::kOutOfDescriptors,
                               "the server is short of file descriptors; try again later",
                               ErrnoText("opening " + *path)));
  }
  struct stat info {};
  if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return SendStatus(connection, request, RequestStatus::kNotFound, "no such file");
  }
  uint64_t size = static_cast<uint64_t>(info.st_size);
  MHD_Response* response = MHD_create_response_from_fd64(size, file.get());
  if (response == nullptr) return MHD_NO;
  file.Release();  // the response closes it
  MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                          ContentTypeFor(*path, options.html_charset).c_str());
  return Send(connection, request, 200, response, size);
}

Result<void> HttpServer::State::Hold(RequestState* request, uint64_t bytes,
                                     RequestStatus too_large) {
  switch (request->spool.Cover(&*shares, request->client_key, bytes)) {
    case ClientShares::Hold::kHeld:
      return Result<void>();
    case ClientShares::Hold::kFull:
      return Refused(RequestStatus::kSpoolFull, std::string(kSpoolFullDetail));
    case ClientShares::Hold::kTooLarge:
      break;
  }
  // More than one client may ever hold: trying again changes nothing.
  return Refused(too_large, "the request takes " + std::to_string(bytes) +
                                " bytes on the server's disk, more than it holds for one client");
}

MHD_Result HttpServer::State::StartProgramRequest(MHD_Connection* connection,
                                                  RequestState* request) {
  Result<TempDir> folder = runner->NewRequestFolder();
  if (!folder) return SendFailure(connection, request, NotPrepared(folder.failure()));
  // Made through the folder's descriptor, as every file of it.
  Result<UniqueFd> content = folder->CreateFile(std::string(kContentFileName));
  if (!content) {
    // The folder is removed when this returns.
    return SendFailure(connection, request, NotPrepared(content.failure()));
  }
  request->content = std::move(*content);
  request->folder.emplace(std::move(*folder));
  return MHD_YES;  // the body comes in the next calls
}

MHD_Result HttpServer::State::RunProgram(MHD_Connection* connection, ConnectionState* client,
                                         RequestState* request, const char* version) {
  std::optional<MappedFile> body;
  if (request->spool_error.empty()) {
    Result<MappedFile> mapped = MappedFile::Map(request->content.get(), request->body_bytes);
    if (mapped) {
      body.emplace(std::move(*mapped));
    } else {
      request->spool_error = mapped.failure().detail;
    }
  }
  if (!body) {
    return SendFailure(connection, request, NotPrepared(ServerFailure(request->spool_error)));
  }
  request->content.Reset();  // the mapping stays
  ProgramCall call;
  call.program_name = request->program_name;
  call.method = request->method;
  call.protocol = version != nullptr ? version : "";
  call.raw_query = std::string(request->raw_query());
  call.remote_address = request->client_address;
  // A trusted proxy's requests share the slots fairly among the clients it
  // names, not as one client of its own.
  call.client_key = request->client_key;
  call.headers = std::move(request->headers);
  call.folder = &*request->folder;
  call.body = body->bytes();
  call.client_socket = client->socket;
  call.hold_files = [this, request](uint64_t bytes) {
    return Hold(request, request->spool.bytes() + bytes, RequestStatus::kFormTooLarge);
  };
  ProgramOutcome outcome = runner->Run(call);
  // A folder removed under the request (a temp cleaner at the private
  // folder) took its files, or the program's output, with it: the server's
  // failure, not the program's, and gone at the next try, which makes the
  // private folder again.
  if (!outcome.reply && outcome.reply.failure().status != RequestStatus::kClientGone) {
    if (Result<void> there = request->folder->CheckPath(); !there) {
      const std::string& cause = outcome.reply.failure().ForLog();
      outcome.reply = Refused(
          RequestStatus::kFolderRemoved,
          "the server's temporary folder was removed while the request was in it; try again",
          cause == there.failure().detail ? cause : there.failure().detail + "; " + cause);
    }
  }
  // The request's files are gone before the answer goes out.
  body.reset();
  request->folder.reset();
  request->spool.Reset();
  LogNotices(*request, outcome.standard_error);
  if (outcome.reply) return SendReply(connection, request, &*outcome.reply);
  const Failure& failure = outcome.reply.failure();
  if (failure.status == RequestStatus::kClientGone) {
    // Nobody to answer: the connection is closed.
    request->code = HttpCode(failure.status);
    return MHD_NO;
  }
  return SendFailure(connection, request, failure);
}

MHD_Result HttpServer::State::Answer(MHD_Connection* connection, const char* url,
                                     const char* method, const char* version,
                                     const char* upload_data, size_t* upload_size,
                                     ConnectionState* client) {
  RequestState* request = &*client->request;
  // Said before the body is read, by its Content-Length.
  auto refuse_body = [&] {
    return SendStatus(
        connection, request, RequestStatus::kBodyTooLarge,
        "the request body is larger than " + std::to_string(options.max_body) + " bytes");
  };
  if (!request->seen) {
    request->seen = true;
    request->method = method;
    ReceivedHeaders received = RequestHeaders(connection, memory_limit);
    request->headers = std::move(received.fields);
    const HeaderList& headers = request->headers;
    request->announces_body = AnnouncesBody(headers);
    for (const auto& [name, value] : headers) {
      if (Lower(name) == "transfer-encoding") request->chunked = true;
    }
    // A body of announced length from a trusted proxy is read, whatever
    // the answer (the library reads no more than that length).
    request->answer_after_body = client->exempt && request->announces_body && !request->chunked;
    // A request whose framing is in doubt is answered, and its connection
    // closed, before anything else is said of it.
    auto refuse_framing = [&](const Failure& failure) {
      return SendStatus(connection, request, failure.status, failure.detail, AfterAnswer::kClose);
    };
    // A proxy in front may read a folded line as a field of its own.
    if (received.folded) {
      return refuse_framing(Refused(RequestStatus::kBadRequest, "an obsolete folded header line"));
    }
    if (std::optional<HeaderInPlace> in_place =
            HeaderAsItLies(connection, method, version, received, memory_limit)) {
      Result<void> lines = CheckHeaderInPlace(*in_place);
      if (!lines) return refuse_framing(lines.failure());
    }
    const std::string& raw_target = request->raw_target;
    // The library gives the target as a C string, cut at a NUL byte; the
    // protocol version follows the whole target on the request line, in the
    // same buffer. Where the two do not lie that way, nothing is concluded.
    size_t target_length = raw_target.size();
    const auto target_at = reinterpret_cast<uintptr_t>(request->target_at);
    const auto version_at = reinterpret_cast<uintptr_t>(version);
    if (version != nullptr && target_at != 0 && version_at > target_at &&
        version_at - target_at <= memory_limit) {
      target_length = version_at - target_at - 1;
    }
    Result<void> framing = CheckRequestFraming(raw_target, target_length, headers);
    if (!framing) return refuse_framing(framing.failure());
    // The method lies right before the target, in the same buffer, and is
    // given as a C string too.
    const auto method_at = reinterpret_cast<uintptr_t>(method);
    if (method != nullptr && target_at > method_at && target_at - method_at <= memory_limit) {
      Result<void> method_line =
          CheckRequestMethod(std::string_view(method, target_at - method_at));
      if (!method_line) return refuse_framing(method_line.failure());
    }
    if (HeaderBytes(headers) > static_cast<size_t>(options.max_header)) {
      return SendStatus(connection, request, RequestStatus::kHeaderTooLarge,
                        "the request header fields are larger than " +
                            std::to_string(options.max_header) + " bytes");
    }
    Result<void> host = CheckHost(version != nullptr ? version : "", headers);
    if (!host) return SendStatus(connection, request, host.failure().status, host.failure().detail);
    // A NUL would cut the decoded path short of what was asked for.
    if (request->raw_path().find("%00") != std::string::npos) {
      return SendStatus(connection, request, RequestStatus::kBadRequest, "bad path");
    }
    std::string_view path(url);
    if (path.substr(0, kProgramPrefix.size()) != kProgramPrefix) {
      if (request->method != "GET" && request->method != "HEAD") {
        return SendStatus(connection, request, RequestStatus::kMethodNotAllowed, "");
      }
      return SendStaticFile(connection, request, url);
    }
    std::string name(path.substr(kProgramPrefix.size()));
    if (!IsProgramName(name) || !IsRegularFile(options.programs_folder + "/" + name)) {
      return SendStatus(connection, request, RequestStatus::kNotFound, "no such program");
    }
    request->program_name = name;
    if (request->method != "GET" && request->method != "HEAD" && request->method != "POST") {
      return SendStatus(connection, request, RequestStatus::kMethodNotAllowed, "");
    }
    // The request's folder and a body of announced length take their whole
    // share of the spool before anything is written; a body in chunks takes
    // it as the chunks come.
    const char* length =
        MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    uint64_t announced = 0;
    if (length != nullptr) {
      announced = std::strtoull(length, nullptr, 10);
      if (announced > static_cast<uint64_t>(options.max_body)) return refuse_body();
    }
    request->client_address =
        ClientAddress(RemoteAddress(connection), request->headers, options.trusted_proxies);
    // A trusted proxy's requests are counted as the clients it names, not as
    // one client of its own.
    request->client_key = client->exempt ? ClientKeyOf(request->client_address) : client->key;
    Result<void> held = Hold(request, FolderOnDisk(announced), RequestStatus::kBodyTooLarge);
    if (!held) return SendStatus(connection, request, held.failure().status, held.failure().detail);
    return StartProgramRequest(connection, request);
  }
  request->past_header_call = true;
  if (request->held) {
    // The body of a request answered from its header is dropped as it comes.
    if (*upload_size > 0) {
      *upload_size = 0;
      return MHD_YES;
    }
    return Queue(connection, request->code, request->held.release());
  }
  if (*upload_size > 0) {
    // A body in chunks says its length only at its end: past the limit it is
    // refused at once, and not read on (a body of announced length never
    // comes past it).
    request->body_arrived += *upload_size;
    if (request->body_arrived > static_cast<uint64_t>(options.max_body)) {
      *upload_size = 0;
      // Nothing of the body is kept from here on: its folder goes, and its
      // share of the spool comes back, before the answer.
      request->content.Reset();
      request->folder.reset();
      request->spool.Reset();
      // The connection waits for the client to take its answer now.
      Await(client, Waiting::kReply);
      return SendStatusBeforeBodyEnd(
          client->socket, request, RequestStatus::kBodyTooLarge,
          "the request body is larger than " + std::to_string(options.max_body) + " bytes");
    }
    // The body goes to the content file as it arrives; past the spool's
    // budget, or once the file cannot take more, the rest is read and
    // dropped, and the answer comes when the whole body has been received.
    const uint64_t total = request->body_bytes + *upload_size;
    if (!request->spool_refused && request->spool_error.empty()) {
      if (Result<void> held = Hold(request, FolderOnDisk(total), RequestStatus::kBodyTooLarge);
          !held) {
        request->spool_refused = held.failure();
      } else if (WriteAll(request->content.get(), upload_data, *upload_size)) {
        request->body_bytes += *upload_size;
      } else {
        request->spool_error = ErrnoText("writing the request body");
      }
    }
    *upload_size = 0;
    return MHD_YES;
  }
  if (request->spool_refused) {
    return SendStatus(connection, request, request->spool_refused->status,
                      request->spool_refused->detail);
  }
  return RunProgram(connection, client, request, version);
}

namespace {

void OnConnection(void* cls, MHD_Connection* connection, void** socket_context,
                  MHD_ConnectionNotificationCode code) {
  auto* state = static_cast<HttpServer::State*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    auto* client = new ConnectionState;
    client->server = state;
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    client->socket = info != nullptr ? info->connect_fd : -1;
    client->peer_length = sizeof client->peer;
    if (client->socket < 0 ||
        ::getpeername(client->socket, reinterpret_cast<sockaddr*>(&client->peer),
                      &client->peer_length) != 0) {
      client->peer_length = 0;
    }
    *socket_context = client;
    if (client->peer_length == 0) return;
    client->key = ClientKey(reinterpret_cast<const sockaddr*>(&client->peer), client->peer_length);
    client->exempt = IsTrustedProxy(AddressText(&client->peer), state->options.trusted_proxies);
    client->admitted =
        state->shares->AdmitConnection(client->key, client->exempt, client, &ClosedWhileResting);
    if (!client->admitted) {
      // Beyond its connections a client gets none more: closed at once.
      ::shutdown(client->socket, SHUT_RDWR);
      LogLine("quillow-server: a connection from " + AddressText(&client->peer) + " beyond " +
              std::to_string(state->options.max_per_address) + " of its client; closed");
      return;
    }
    const SocketProgress progress = ProgressOf(client->socket);
    std::lock_guard<std::mutex> lock(state->watch_mutex);
    client->deadlines.emplace(state->limits, Clock::now(), progress);
    state->connections.insert(client);
    return;
  }
  auto* client = static_cast<ConnectionState*>(*socket_context);
  if (client == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(state->watch_mutex);
    state->connections.erase(client);
  }
  if (client->admitted) state->shares->ReleaseConnection(client->key, client->exempt, client);
  *socket_context = nullptr;
  delete client;  // with any request the library dropped, and its folder
}

ConnectionState* ClientOf(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info != nullptr ? static_cast<ConnectionState*>(info->socket_context) : nullptr;
}

// The connection whose request this thread reads: with a thread per
// connection, libmicrohttpd reads each connection's requests in its own
// thread, and says there why it refuses one.
thread_local ConnectionState* reading_client = nullptr;
// Whether the server has answered, in this thread, a request the library
// refused.
thread_local bool answered_for_library = false;

bool AnsweredForTheLibrary() { return answered_for_library; }

// What libmicrohttpd 0.9.75 says when it refuses a request for a
// Content-Length it cannot read (no number, a blank after it, past 2^64),
// before the server sees the request; the answer it would send carries its
// status line and header lines twice.
struct LengthRefusal {
  std::string_view said;
  RequestStatus status;
};
constexpr LengthRefusal kLengthRefusals[] = {
    {"Failed to parse `Content-Length' header", RequestStatus::kBadRequest},
    {"Too large value of 'Content-Length' header", RequestStatus::kBodyTooLarge},
};

// Answers, once, the request the library refuses for its Content-Length, in
// its connection's thread, before the library answers: as any request whose
// framing is in doubt, with "Connection: close", the body and whatever
// follows it unread. The library's own answer then finds the sending side
// shut, and the library closes the connection.
void AnswerForTheLibrary(std::string_view message) {
  const auto refusal = std::find_if(
      std::begin(kLengthRefusals), std::end(kLengthRefusals),
      [&](const LengthRefusal& r) { return message.substr(0, r.said.size()) == r.said; });
  if (refusal == std::end(kLengthRefusals)) return;
  const RequestStatus status = refusal->status;
  ConnectionState* client = reading_client;
  if (client == nullptr || !client->request || client->request->code != 0) return;
  HttpServer::State* state = client->server;
  RequestState* request = &*client->request;
  // The library gives the server no method for a request it refused: "-" in
  // the log.
  request->method = "-";
  answered_for_library = true;
  state->Await(client, Waiting::kReply);
  SendStatusBeforeBodyEnd(client->socket, request, status,
                          status == RequestStatus::kBadRequest
                              ? "a Content-Length that is not digits alone (nothing may follow "
                                "them, not even a blank)"
                              : "the request body is larger than " +
                                    std::to_string(state->options.max_body) + " bytes");
}

// The size of the request's header as libmicrohttpd counts it: from its
// request line to the empty line that ends it, the empty lines it skipped
// before the request line left out.
uint64_t RequestHeaderSize(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  return info != nullptr ? info->header_size : 0;
}

void* OnRequestStart(void*, const char* uri, MHD_Connection* connection) {
  ConnectionState* client = ClientOf(connection);
  if (client == nullptr) return nullptr;
  client->resting.store(false, std::memory_order_release);
  RequestState& request = client->request.emplace();
  request.raw_target = uri != nullptr ? uri : "";
  request.target_at = uri;
  reading_client = client;
  answered_for_library = false;
  return client;
}

void OnRequestCompleted(void* cls, MHD_Connection* connection, void** context,
                        MHD_RequestTerminationCode) {
  auto* client = static_cast<ConnectionState*>(*context);
  *context = nullptr;
  if (reading_client == client) reading_client = nullptr;
  if (client == nullptr || !client->request) return;
  const RequestState& request = *client->request;
  if (request.code != 0) {
    const auto* state = static_cast<HttpServer::State*>(cls);
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - request.start);
    // A program request's header fields have gone to its program; any other
    // request still holds them.
    std::string address = !request.client_address.empty()
                              ? request.client_address
                              : ClientAddress(RemoteAddress(connection), request.headers,
                                              state->options.trusted_proxies);
    if (address.empty()) address = "-";
    LogLine(address + " " + Printable(request.method) + " " + Printable(request.raw_path()) + " " +
            std::to_string(request.code) + " " + std::to_string(request.bytes) + " " +
            std::to_string(elapsed.count()) + "ms");
  }
  client->request.reset();  // its folder goes with it
  client->received_at_rest.store(DataReceived(client->socket), std::memory_order_release);
  client->resting.store(true, std::memory_order_release);
  // The reply may still be on its way: the connection waits for its next
  // request once the client has taken the whole reply.
  static_cast<HttpServer::State*>(cls)->Await(client, Waiting::kDraining);
}

MHD_Result OnRequest(void* cls, MHD_Connection* connection, const char* url, const char* method,
                     const char* version, const char* upload_data, size_t* upload_size,
                     void** context) {
  auto* client = static_cast<ConnectionState*>(*context);
  if (client == nullptr || !client->request) return MHD_NO;  // every request has its state
  auto* state = static_cast<HttpServer::State*>(cls);
  // With the header in, the body is awaited; the last call, which brings
  // nothing more, runs the program. The bytes of the connection the header
  // and the body used are counted: what comes beyond them is the next
  // request's.
  const bool header = !client->request->seen;
  const bool body = header || *upload_size > 0;
  state->Await(client, body ? Waiting::kBody : Waiting::kProgram,
               header ? RequestHeaderSize(connection) : 0, *upload_size);
  MHD_Result answered =
      state->Answer(connection, url, method, version, upload_data, upload_size, client);
  // A queued reply goes out once this returns; one held for the library's
  // next call is not on its way yet.
  if (client->request->code != 0 && !client->request->held) {
    state->Await(client, Waiting::kReply);
  }
  return answered;
}

struct ListeningSocket {
  UniqueFd socket;
  int port = 0;
  bool ipv6 = false;
};

// The listening socket, bound here so that the port is known before the
// first request can arrive.
Result<ListeningSocket> Listen(const std::string& address, int port) {
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int rc = ::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) return ServerFailure("--listen " + address + ": " + ::gai_strerror(rc));
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
  ListeningSocket listening;
  listening.socket.Reset(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0));
  const int fd = listening.socket.get();
  if (fd < 0) return ServerFailure(ErrnoText("creating the listening socket"));
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0) {
    return ServerFailure(ErrnoText("listening on " + address + " port " + std::to_string(port)));
  }
  if (::listen(fd, SOMAXCONN) != 0) return ServerFailure(ErrnoText("listening on " + address));
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
  listening.ipv6 = bound.ss_family == AF_INET6;
  listening.port = ntohs(listening.ipv6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                        : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return listening;
}

ConnectionLimits LimitsOf(const ServerOptions& options) {
  ConnectionLimits limits;
  limits.header_timeout = std::chrono::milliseconds(options.header_timeout_ms);
  limits.idle_timeout = std::chrono::milliseconds(options.idle_timeout_ms);
  limits.body_allowance = std::chrono::milliseconds(options.body_timeout_ms);
  limits.send_allowance = std::chrono::milliseconds(options.send_timeout_ms);
  limits.min_rate = options.min_rate;
  return limits;
}

// The processes and threads of the server's user now, as the system counts
// them against the process limit (by their real user), from /proc.
uint64_t ProcessesOfUser() {
  const std::string user = std::to_string(::getuid());
  uint64_t count = 0;
  std::error_code error;
  for (auto entry = std::filesystem::directory_iterator("/proc", error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry->path() / "status");
    std::string line;
    bool ours = false;
    while (std::getline(status, line)) {
      // "Uid:\t<real>\t<effective>\t...", then "Threads:\t<n>".
      if (line.rfind("Uid:", 0) == 0) {
        std::istringstream fields(line.substr(4));
        std::string real;
        ours = fields >> real && real == user;
        if (!ours) break;
      } else if (ours && line.rfind("Threads:", 0) == 0) {
        count += std::strtoull(line.c_str() + 8, nullptr, 10);
        break;
      }
    }
  }
  return count;
}

struct StartingLimits {
  int connections = 0;
  // The soft descriptor limit the server was started with: its programs
  // get it, not the one the server raises for its connections.
  uint64_t program_descriptors = 0;
};

// The connections in all (see SizeConnections), the soft descriptor limit
// raised to the hard one first, as the common servers do; the process limit
// is taken as it is (the system holds no process of root to it, but a
// server started under one is meant to keep to it). The log says what holds
// them below what was asked.
StartingLimits ConnectionsInAll(const ServerOptions& options) {
  StartingLimits starting;
  SystemLimits limits;
  rlimit descriptors{};
  if (::getrlimit(RLIMIT_NOFILE, &descriptors) == 0) {
    starting.program_descriptors = descriptors.rlim_cur;
    if (descriptors.rlim_cur < descriptors.rlim_max) {
      rlimit raised = descriptors;
      raised.rlim_cur = descriptors.rlim_max;
      if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) descriptors = raised;
    }
    limits.descriptors = descriptors.rlim_cur;
  }
  rlimit processes{};
  if (::getrlimit(RLIMIT_NPROC, &processes) == 0 && processes.rlim_cur != RLIM_INFINITY) {
    limits.processes = processes.rlim_cur;
    limits.processes_in_use = ProcessesOfUser();
  }
  const ConnectionCount count = SizeConnections(options, limits);
  if (!count.note.empty()) LogLine("quillow-server: " + count.note);
  starting.connections = count.connections;
  return starting;
}

}  // namespace

Result<std::unique_ptr<HttpServer>> HttpServer::Start(
    const ServerOptions& options, std::vector<std::string> refused_folders,
    std::vector<std::string> program_environment) {
  auto state = std::make_unique<State>();
  state->options = options;
  state->refused_folders = std::move(refused_folders);
  Result<ListeningSocket> listening = Listen(options.listen_address, options.port);
  if (!listening) return listening.failure();
  UniqueFd& socket = listening->socket;
  const bool ipv6 = listening->ipv6;
  state->port = listening->port;
  // The request folders' parent, the server's own: it alone is refused of
  // the temporary folder, under every name it has (see SendStaticFile).
  Result<std::unique_ptr<PrivateFolder>> private_folder =
      PrivateFolder::Create(options.tmpdir, "quillow-server-");
  if (!private_folder) return private_folder.failure();
  // Read before anything is started: the limits as the server was given them.
  const StartingLimits starting = ConnectionsInAll(options);
  state->runner =
      std::make_unique<ProgramRunner>(options, state->port, std::move(*private_folder),
                                      std::move(program_environment), starting.program_descriptors);
  // One client holds at most an eighth of the spool's budget, and never
  // less than one request with a body of the largest size (its folder, the
  // body and a profile).
  const uint64_t spool = static_cast<uint64_t>(options.max_spool);
  const uint64_t block = state->runner->disk_block();
  // The file system's blocks may be larger than the least the options were
  // checked with.
  if (Result<void> holds = CheckSpoolHoldsLargestBody(options, block); !holds) {
    return holds.failure();
  }
  const uint64_t largest = RequestOnDisk(static_cast<uint64_t>(options.max_body), block);
  state->shares.emplace(options.max_per_address, spool,
                        std::min(spool, std::max(spool / 8, largest)));
  state->limits = LimitsOf(options);
  // Room for the largest header the server answers itself (431) and more.
  size_t memory = static_cast<size_t>(options.max_header) * 2 + 64 * 1024;
  state->memory_limit = memory;
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL |
                   MHD_USE_ERROR_LOG | (ipv6 ? MHD_USE_IPv6 : 0);
  // The logger comes first, so that every message of the library goes through it.
  // Strictness 0: the server itself refuses HTTP/1.1 without one Host (and a
  // blank in the target), where libmicrohttpd 0.9.75's own refusal sends its
  // status line and header lines twice.
  state->daemon = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &OnRequest, state.get(), MHD_OPTION_EXTERNAL_LOGGER,
      &LogFromLibrary, nullptr, MHD_OPTION_LISTEN_SOCKET, socket.get(), MHD_OPTION_URI_LOG_CALLBACK,
      &OnRequestStart, nullptr, MHD_OPTION_NOTIFY_COMPLETED, &OnRequestCompleted, state.get(),
      MHD_OPTION_NOTIFY_CONNECTION, &OnConnection, state.get(), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
      memory, MHD_OPTION_CONNECTION_TIMEOUT, kNoLibraryTimeout, MHD_OPTION_CONNECTION_LIMIT,
      static_cast<unsigned>(starting.connections), MHD_OPTION_STRICT_FOR_CLIENT, 0, MHD_OPTION_END);
  if (state->daemon == nullptr) {
    return ServerFailure("starting the web server on " + options.listen_address + " failed");
  }
  state->watchdog = std::thread([raw = state.get()] { raw->Watch(); });
  socket.Release();  // the daemon closes it when it stops
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(state)));
}

HttpServer::HttpServer(std::unique_ptr<State> state) : state_(std::move(state)) {}

HttpServer::~HttpServer() {
  // Waits for the connection threads, each of which reaps its own program.
  if (state_->daemon != nullptr) MHD_stop_daemon(state_->daemon);
  {
    std::lock_guard<std::mutex> lock(state_->watch_mutex);
    state_->stopping = true;
  }
  state_->watch_wake.notify_all();
  if (state_->watchdog.joinable()) state_->watchdog.join();
  FlushLogAtEnd();
}

int HttpServer::port() const { return state_->port; }

std::string HttpServer::Url() const {
  const std::string& address = state_->options.listen_address;
  std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  return "http://" + host + ":" + std::to_string(state_->port) + "/";
}

}  // namespace quillow::server
