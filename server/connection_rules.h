// The rules every connection is held to, decided from times and byte counts
// alone, so that each rule can be shown in milliseconds without a socket:
// - what a connection waits for and until when (a header, a body, a program,
//   the client taking its reply), with the least rate of a body and of a
//   reply judged over the whole wait and over a moving window, so that
//   bytes sent early buy no stall later; a client that takes nothing of
//   what the system holds for it is judged by its connection, whatever it
//   sends meanwhile, and the bytes of a next request are told from those its
//   requests used, however they came;
// - the server's own lateness: time the server did not run is no client's;
// - the shares of one client: its connections and what its requests hold on
//   disk at once, counted by its address (an IPv6 client by its /64, which
//   any single IPv6 host has whole).
#ifndef QUILLOW_SERVER_CONNECTION_RULES_H_
#define QUILLOW_SERVER_CONNECTION_RULES_H_

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quillow::server {

using RuleClock = std::chrono::steady_clock;
using RuleTime = RuleClock::time_point;
using Milliseconds = std::chrono::milliseconds;

// What a connection waits for. In every wait, whatever requests it sends
// meanwhile, the client is held to taking what the system holds for it of
// its replies: at the least rate, and never nothing for the send allowance.
enum class Waiting {
  kHeader,    // the next request: idle until its first byte, then its whole header
  kBody,      // the rest of the request body
  kProgram,   // a program slot and the program (held to the program's own time limit)
  kReply,     // the client, to take the reply being sent
  kDraining,  // the client, to take what of a sent reply the system still holds; and
              // the next request's whole header once a byte of it has come
};

struct ConnectionLimits {
  // From a request's first byte to its whole header; for bytes that came
  // while an earlier request was being answered, from the end of that
  // request.
  Milliseconds header_timeout{10000};
  // How long a connection may wait with no byte of a request: closed quietly
  // after it, as an idle kept connection is no fault of anyone's.
  Milliseconds idle_timeout{60000};
  // The first allowance of a body and of the client's taking of its replies
  // (from when the system holds bytes for it until it holds none), and the
  // window over which each must move min_rate bytes a second once that
  // allowance is spent.
  Milliseconds body_allowance{20000};
  Milliseconds send_allowance{20000};
  int64_t min_rate = 500;
};

// What the system says of a connection's socket at one moment.
struct SocketProgress {
  uint64_t received = 0;          // bytes received from the client so far
  std::optional<uint64_t> acked;  // bytes the client has acknowledged (nullopt: not said)
  uint64_t unacknowledged = 0;    // bytes handed to the system the client has not yet taken
};

struct Verdict {
  enum class Kind {
    kKeep,
    kCloseQuietly,  // an idle connection, past its idle time
    kCut,           // a client that failed its deadline; fault says how
  };
  Kind kind = Kind::kKeep;
  std::string fault;  // "sent no whole request header within 10000 ms"
};

// The deadlines of one connection. Not thread-safe: the server guards each
// with its watch's mutex.
class ConnectionDeadlines {
 public:
  ConnectionDeadlines(const ConnectionLimits& limits, RuleTime now, const SocketProgress& progress);

  // From now on the connection waits for waiting. Saying the same again
  // changes nothing; kDraining after kReply goes on judging the same reply.
  // kDraining says the request has ended: what the connection has received
  // beyond the bytes its requests used is the next request's.
  void Await(Waiting waiting, RuleTime now, const SocketProgress& progress);
  // A request's whole header has come: bytes of the connection, from its
  // request line to the empty line that ends it (as libmicrohttpd counts a
  // header's size; the empty lines it skips before a request line are not
  // counted, and one of them is allowed for).
  void AddHeader(uint64_t bytes);
  // More of the body has come (while waiting for it).
  void AddBody(uint64_t bytes);

  // Judges the connection at now, from what its socket says.
  Verdict Check(RuleTime now, const SocketProgress& progress);

  // Moves every deadline later by lost: time in which the server did not run.
  void Shift(RuleClock::duration lost);

  Waiting waiting() const { return waiting_; }

 private:
  struct Sample {
    RuleTime at;
    uint64_t moved;  // the bytes moved since the flow began
  };
  // A flow held to the least rate: a body coming in, or the client taking
  // what the system holds for it.
  struct Flow {
    RuleTime since;
    uint64_t count_at_start = 0;  // the bytes received, or acknowledged, when it began
    std::deque<Sample> samples;
  };
  static Flow StartFlow(RuleTime now, uint64_t count);
  void Begin(Waiting waiting, RuleTime now);
  // Notes what the client has acknowledged: the clock of its taking nothing,
  // and its taking from when the system holds bytes for it until it holds
  // none; a reply queued begins that taking, though none of it is sent yet.
  void TakeAcknowledged(RuleTime now, const SocketProgress& progress, bool reply_queued = false);
  // The fault of a flow whose count is now count ("sent N bytes of its body
  // in T ms, slower than R bytes a second"), or "" while it keeps the rate.
  std::string RateFault(Flow* flow, RuleTime now, uint64_t count, Milliseconds allowance,
                        const char* verb, const char* what);

  ConnectionLimits limits_;
  Waiting waiting_ = Waiting::kHeader;
  RuleTime since_;
  // The bytes of the connection its requests have used, their headers and
  // bodies: whatever it has received beyond them is its next request's.
  uint64_t used_ = 0;
  // Of the bytes beyond used_, how many may be line ends between requests,
  // which libmicrohttpd skips and counts in no header: two with each
  // request, an empty line that HTTP has a server skip before a request
  // line, and two more after each request with a body, a CR LF that clients
  // once sent after a body. Those alone begin no request.
  uint64_t line_ends_ = 0;
  bool request_has_body_ = false;
  // kHeader, kDraining: when a byte of the next request was first seen (or
  // the request before it ended, for one that came while it was answered).
  std::optional<RuleTime> header_started_;
  // kBody: the body received so far, and its flow.
  uint64_t body_received_ = 0;
  Flow body_;
  // The connection's, in every wait, whatever requests come meanwhile: the
  // most the client has acknowledged, since when it has taken nothing while
  // the system held bytes for it, and its taking of them (none while the
  // system holds nothing for it).
  uint64_t acked_ = 0;
  RuleTime acked_since_;
  std::optional<Flow> taking_;
};

// The key a client is counted by: an IPv4 address as it is ("192.0.2.7"),
// an IPv4-mapped IPv6 address as its IPv4 address, any other IPv6 address by
// its /64 network ("2001:db8:1:2::/64"). Empty for another family.
std::string ClientKey(const sockaddr* address, socklen_t length);
// The same for a numeric address as text ("2001:db8:1:2::7"); empty for
// text that is no address.
std::string ClientKeyOf(const std::string& address);

// Notices that the watchdog's own check, due every interval, came late: the
// server did not run for a while (stopped, its machine paused or swapping).
class LatenessMeter {
 public:
  LatenessMeter(Milliseconds interval, RuleTime now) : interval_(interval), last_(now) {}
  // The time lost since the last check: how much later than due this check
  // comes beyond a second's grace, else zero.
  RuleClock::duration Lost(RuleTime now);

 private:
  Milliseconds interval_;
  RuleTime last_;
};

// What a file of `bytes` takes on disk, in a file system of blocks of
// `block` bytes: whole blocks, one at least (its inode), and its entry in
// its folder. A folder is such a file, empty.
uint64_t FileOnDisk(uint64_t bytes, uint64_t block);
// The least block the disk is counted in, whatever the file system says.
inline constexpr uint64_t kLeastDiskBlock = 4096;

// What a program request with a body of body_bytes takes on disk at the
// least, in blocks of block bytes: its folder, its content file and its
// profile.
uint64_t RequestOnDisk(uint64_t body_bytes, uint64_t block);

// The connections of each client, and what requests hold on disk at once
// (their folders, bodies, form value files, uploads and profiles), in all
// and of each client. Thread-safe.
//
// A connection counts for its client until its close is reported, which
// comes a little after the client has closed it: at its limit, a client's
// connections that it has closed while they waited for its next request
// stop counting at once, so that a client that closes one and opens
// another is not refused for the one it no longer has. One that carries a
// request, whatever its client has closed, counts: it holds a thread.
//
// A request takes its share of the budget before anything of it is
// written: its folder and its body as soon as its header is in (by the
// body's announced length, or as its chunks arrive), so that a body once
// taken is never refused halfway, after its client has sent it; the files
// its form fans out into once its fields are known. The last quarter of the
// budget is kept for small requests (at most kSmallRequest on disk, every
// form of the dialogue): larger ones may take only the first three
// quarters, so big requests holding the budget never keep a form out. A
// client holds no more than its share, whatever the shape of its requests.
class ClientShares {
 public:
  static constexpr uint64_t kSmallRequest = 16 * 1024;

  // What a request taking bytes on disk may ever hold of a budget of
  // spool_limit: all of it when it is small, else the first three quarters.
  static uint64_t RoomFor(uint64_t spool_limit, uint64_t bytes) {
    return bytes <= kSmallRequest ? spool_limit : spool_limit - spool_limit / 4;
  }

  // What became of a request's asking for more of the budget.
  enum class Hold {
    kHeld,
    kFull,      // the budget, or the client's share of it, cannot give it now
    kTooLarge,  // more than one client may ever hold for a request of that size
  };

  // max_per_client: connections of one client; spool_limit: bytes held on
  // disk at once in all; spool_per_client: of one client.
  ClientShares(int max_per_client, uint64_t spool_limit, uint64_t spool_per_client);
  ClientShares(const ClientShares&) = delete;
  ClientShares& operator=(const ClientShares&) = delete;

  // A connection as the shares know it: its owner's token for it.
  using ConnectionToken = const void*;
  // Of a client's connections, those their client has closed while they
  // waited for its next request, with nothing of one received (what their
  // sockets say).
  using ClosedByClient =
      std::function<std::vector<ConnectionToken>(const std::vector<ConnectionToken>&)>;

  // Counts a new connection of key; false, counting nothing, when the client
  // has all its connections already. When it has, those of its connections
  // that closed_by_client says it has closed are counted out first, each
  // once: the later release of one counted out releases nothing. Only that
  // client's connections are looked at. An exempt client (a trusted proxy)
  // is counted by none of the per-client limits.
  bool AdmitConnection(const std::string& key, bool exempt, ConnectionToken connection,
                       const ClosedByClient& closed_by_client);
  void ReleaseConnection(const std::string& key, bool exempt, ConnectionToken connection);

  // Grows a request's holding of client key from `held` to `bytes` bytes;
  // anything but kHeld leaves it holding what it held.
  Hold HoldDisk(const std::string& key, uint64_t held, uint64_t bytes);
  void ReleaseDisk(const std::string& key, uint64_t held);

  // The bytes held in all (for tests and the benchmarks).
  uint64_t held() const;

 private:
  const int max_per_client_;
  const uint64_t spool_limit_;
  const uint64_t spool_per_client_;
  // The connections counted for each client; a mutex of their own, since
  // admitting a client at its limit looks at its sockets.
  std::mutex connections_mutex_;
  std::map<std::string, std::set<ConnectionToken>> connections_;
  // What requests larger than kSmallRequest may take of the budget.
  const uint64_t big_limit_;
  mutable std::mutex mutex_;
  std::map<std::string, uint64_t> spooled_;
  uint64_t spooled_total_ = 0;
};

// One request's holding of the shares, given back when it goes.
class DiskHolding {
 public:
  DiskHolding() = default;
  ~DiskHolding() { Reset(); }
  DiskHolding(const DiskHolding&) = delete;
  DiskHolding& operator=(const DiskHolding&) = delete;

  // Grows the holding to at least bytes (always of the same shares and
  // client); anything but kHeld leaves the holding as it was.
  ClientShares::Hold Cover(ClientShares* shares, const std::string& key, uint64_t bytes);
  // Gives the whole holding back.
  void Reset();
  uint64_t bytes() const { return bytes_; }

 private:
  ClientShares* shares_ = nullptr;
  std::string key_;
  uint64_t bytes_ = 0;
};

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_CONNECTION_RULES_H_
