// The deadlines, rates and shares connections are held to.
#include "server/connection_rules.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace quillow::server {
namespace {

int64_t MillisecondsOf(RuleClock::duration duration) {
  return std::chrono::duration_cast<Milliseconds>(duration).count();
}

}  // namespace

ConnectionDeadlines::ConnectionDeadlines(const ConnectionLimits& limits, RuleTime now,
                                         const SocketProgress& progress)
    : limits_(limits) {
  acked_ = progress.acked.value_or(0);
  acked_since_ = now;
  Begin(Waiting::kHeader, now);
  // Whatever a new connection has sent already is the first of its request.
  if (progress.received > 0) header_started_ = now;
}

ConnectionDeadlines::Flow ConnectionDeadlines::StartFlow(RuleTime now, uint64_t count) {
  Flow flow;
  flow.since = now;
  flow.count_at_start = count;
  flow.samples.push_back(Sample{now, 0});
  return flow;
}

void ConnectionDeadlines::Begin(Waiting waiting, RuleTime now) {
  waiting_ = waiting;
  since_ = now;
  header_started_.reset();
  body_received_ = 0;
  body_ = StartFlow(now, 0);
}

void ConnectionDeadlines::Await(Waiting waiting, RuleTime now, const SocketProgress& progress) {
  TakeAcknowledged(now, progress, waiting == Waiting::kReply);
  if (waiting == waiting_) return;
  if (waiting == Waiting::kDraining) {
    // The request has ended: the connection waits for its next one from now
    // on, and bytes of it that came while this one was answered start its
    // header's time now.
    waiting_ = Waiting::kDraining;
    header_started_.reset();
    if (progress.received > used_ + line_ends_) header_started_ = now;
    return;
  }
  Begin(waiting, now);
}

void ConnectionDeadlines::TakeAcknowledged(RuleTime now, const SocketProgress& progress,
                                           bool reply_queued) {
  if (!progress.acked) return;
  const bool took_more = *progress.acked > acked_;
  if (took_more) acked_ = *progress.acked;
  // The clock of a client taking nothing runs while the system holds bytes
  // for it, and stops only when it takes more or nothing is left.
  if (took_more || progress.unacknowledged == 0) acked_since_ = now;
  if (progress.unacknowledged == 0 && !reply_queued) {
    taking_.reset();
  } else if (!taking_) {
    taking_ = StartFlow(now, acked_);
  }
}

void ConnectionDeadlines::AddHeader(uint64_t bytes) {
  used_ += bytes;
  // An empty line the library may have skipped before its request line.
  line_ends_ += 2;
  request_has_body_ = false;
}

void ConnectionDeadlines::AddBody(uint64_t bytes) {
  if (bytes == 0) return;
  body_received_ += bytes;
  used_ += bytes;
  if (!request_has_body_) line_ends_ += 2;
  request_has_body_ = true;
}

std::string ConnectionDeadlines::RateFault(Flow* flow, RuleTime now, uint64_t count,
                                           Milliseconds allowance, const char* verb,
                                           const char* what) {
  const int64_t rate = limits_.min_rate;
  const uint64_t moved = count - flow->count_at_start;
  const RuleClock::duration elapsed = now - flow->since;
  std::string fault;
  // Over the whole flow: the first allowance, and a second more for every
  // min_rate bytes. Counted in milliseconds: the seconds gigabytes earn at a
  // low rate are past what a count of nanoseconds holds.
  const uint64_t per_second = static_cast<uint64_t>(rate);
  const uint64_t earned_ms = moved / per_second * 1000 + moved % per_second * 1000 / per_second;
  const int64_t elapsed_ms = MillisecondsOf(elapsed);
  if (elapsed_ms > 0 &&
      static_cast<uint64_t>(elapsed_ms) > static_cast<uint64_t>(allowance.count()) + earned_ms) {
    fault = std::string(verb) + " " + std::to_string(moved) + " bytes " + what + " in " +
            std::to_string(elapsed_ms) + " ms, slower than " + std::to_string(rate) +
            " bytes a second";
  } else if (elapsed >= allowance + allowance) {
    // Over every window as long as the first allowance, once that allowance
    // is spent: what came earlier excuses no stall now. The window measured
    // is the shortest one back to a sample at or before its start, so never
    // shorter than the allowance.
    const Sample* start = nullptr;
    for (const Sample& sample : flow->samples) {
      if (sample.at <= now - allowance) start = &sample;
    }
    const uint64_t needed = static_cast<uint64_t>(rate) * allowance.count() / 1000;
    if (start != nullptr && moved - start->moved < needed) {
      fault = std::string(verb) + " only " + std::to_string(moved - start->moved) + " bytes " +
              what + " in the last " + std::to_string(MillisecondsOf(now - start->at)) +
              " ms, slower than " + std::to_string(rate) + " bytes a second";
    }
  }
  // A sample every sixteenth of the window; one at or before the window's
  // start is all that is needed of those older.
  std::deque<Sample>& samples = flow->samples;
  if (now - samples.back().at >= allowance / 16) samples.push_back(Sample{now, moved});
  while (samples.size() >= 2 && samples[1].at <= now - allowance) samples.pop_front();
  return fault;
}

Verdict ConnectionDeadlines::Check(RuleTime now, const SocketProgress& progress) {
  auto cut = [](std::string fault) {
    return fault.empty() ? Verdict{} : Verdict{Verdict::Kind::kCut, std::move(fault)};
  };
  // In every wait, whatever requests the client sends meanwhile: its taking
  // of what the system holds for it. Where the system does not say what the
  // client has taken, its replies are not judged.
  TakeAcknowledged(now, progress);
  if (progress.acked && now - acked_since_ >= limits_.send_allowance) {
    return cut("took nothing of its reply for " + std::to_string(limits_.send_allowance.count()) +
               " ms");
  }
  if (progress.acked && taking_) {
    std::string fault =
        RateFault(&*taking_, now, acked_, limits_.send_allowance, "took", "of its reply");
    if (!fault.empty()) return cut(std::move(fault));
  }
  switch (waiting_) {
    case Waiting::kBody:
      return cut(
          RateFault(&body_, now, body_received_, limits_.body_allowance, "sent", "of its body"));
    case Waiting::kProgram:
    case Waiting::kReply:
      return Verdict{};
    case Waiting::kHeader:
    case Waiting::kDraining: {
      // Trickling does not renew the header's deadline: it runs from the
      // first byte of the next request, while its reply drains too.
      if (!header_started_ && progress.received > used_ + line_ends_) header_started_ = now;
      if (header_started_ && now - *header_started_ >= limits_.header_timeout) {
        return cut("sent no whole request header within " +
                   std::to_string(limits_.header_timeout.count()) + " ms");
      }
      // With the whole reply taken (or where the system does not say), the
      // connection is idle from now on until its next request.
      if (waiting_ == Waiting::kDraining && (!progress.acked || progress.unacknowledged == 0)) {
        waiting_ = Waiting::kHeader;
        since_ = now;
      }
      if (waiting_ == Waiting::kDraining || header_started_ ||
          now - since_ < limits_.idle_timeout) {
        return Verdict{};
      }
      return Verdict{Verdict::Kind::kCloseQuietly, ""};
    }
  }
  return Verdict{};
}

void ConnectionDeadlines::Shift(RuleClock::duration lost) {
  since_ += lost;
  if (header_started_) *header_started_ += lost;
  acked_since_ += lost;
  for (Flow* flow : {&body_, taking_ ? &*taking_ : nullptr}) {
    if (flow == nullptr) continue;
    flow->since += lost;
    for (Sample& sample : flow->samples) sample.at += lost;
  }
}

std::string ClientKey(const sockaddr* address, socklen_t length) {
  char text[INET6_ADDRSTRLEN] = "";
  if (address->sa_family == AF_INET && length >= sizeof(sockaddr_in)) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                sizeof text);
    return text;
  }
  if (address->sa_family != AF_INET6 || length < sizeof(sockaddr_in6)) return "";
  in6_addr network = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
  if (IN6_IS_ADDR_V4MAPPED(&network)) {
    ::inet_ntop(AF_INET, &network.s6_addr[12], text, sizeof text);
    return text;
  }
  std::memset(&network.s6_addr[8], 0, 8);
  ::inet_ntop(AF_INET6, &network, text, sizeof text);
  return std::string(text) + "/64";
}

std::string ClientKeyOf(const std::string& address) {
  sockaddr_storage storage{};
  auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage);
  if (::inet_pton(AF_INET, address.c_str(), &ipv4->sin_addr) == 1) {
    ipv4->sin_family = AF_INET;
    return ClientKey(reinterpret_cast<const sockaddr*>(ipv4), sizeof *ipv4);
  }
  auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
  if (::inet_pton(AF_INET6, address.c_str(), &ipv6->sin6_addr) == 1) {
    ipv6->sin6_family = AF_INET6;
    return ClientKey(reinterpret_cast<const sockaddr*>(ipv6), sizeof *ipv6);
  }
  return "";
}

RuleClock::duration LatenessMeter::Lost(RuleTime now) {
  const RuleClock::duration late = now - (last_ + interval_);
  last_ = now;
  return late > std::chrono::seconds(1) ? late : RuleClock::duration::zero();
}

uint64_t FileOnDisk(uint64_t bytes, uint64_t block) {
  // A folder's entry for a name of a few dozen bytes, with what the file
  // system keeps beside it (ext4 takes about 37 bytes a file in a folder of
  // a thousand).
  constexpr uint64_t kEntry = 64;
  const uint64_t blocks = std::max<uint64_t>(1, bytes / block + (bytes % block != 0));
  return blocks * block + kEntry;
}

uint64_t RequestOnDisk(uint64_t body_bytes, uint64_t block) {
  return FileOnDisk(0, block) + FileOnDisk(body_bytes, block) + FileOnDisk(0, block);
}

ClientShares::ClientShares(int max_per_client, uint64_t spool_limit, uint64_t spool_per_client)
    : max_per_client_(max_per_client),
      spool_limit_(spool_limit),
      spool_per_client_(spool_per_client),
      big_limit_(RoomFor(spool_limit, kSmallRequest + 1)) {}

bool ClientShares::AdmitConnection(const std::string& key, bool exempt, ConnectionToken connection,
                                   const ClosedByClient& closed_by_client) {
  if (exempt) return true;
  const auto most = static_cast<size_t>(max_per_client_);
  std::lock_guard<std::mutex> lock(connections_mutex_);
  std::set<ConnectionToken>& counted = connections_[key];
  if (counted.size() >= most && closed_by_client) {
    for (ConnectionToken closed :
         closed_by_client(std::vector<ConnectionToken>(counted.begin(), counted.end()))) {
      counted.erase(closed);
    }
  }
  if (counted.size() >= most) {
    if (counted.empty()) connections_.erase(key);
    return false;
  }
  counted.insert(connection);
  return true;
}

void ClientShares::ReleaseConnection(const std::string& key, bool exempt,
                                     ConnectionToken connection) {
  if (exempt) return;
  std::lock_guard<std::mutex> lock(connections_mutex_);
  auto found = connections_.find(key);
  if (found == connections_.end()) return;
  found->second.erase(connection);
  if (found->second.empty()) connections_.erase(found);
}

ClientShares::Hold ClientShares::HoldDisk(const std::string& key, uint64_t held, uint64_t bytes) {
  if (bytes <= held) return Hold::kHeld;
  const uint64_t room = bytes <= kSmallRequest ? spool_limit_ : big_limit_;
  if (bytes > room || bytes > spool_per_client_) return Hold::kTooLarge;
  const uint64_t more = bytes - held;
  std::lock_guard<std::mutex> lock(mutex_);
  if (more > room - std::min(spooled_total_, room)) return Hold::kFull;
  auto found = spooled_.find(key);
  const uint64_t own = found != spooled_.end() ? found->second : 0;
  if (more > spool_per_client_ - std::min(own, spool_per_client_)) return Hold::kFull;
  spooled_[key] = own + more;
  spooled_total_ += more;
  return Hold::kHeld;
}

void ClientShares::ReleaseDisk(const std::string& key, uint64_t held) {
  if (held == 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  spooled_total_ -= std::min(held, spooled_total_);
  auto found = spooled_.find(key);
  if (found == spooled_.end()) return;
  found->second -= std::min(held, found->second);
  if (found->second == 0) spooled_.erase(found);
}

uint64_t ClientShares::held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return spooled_total_;
}

ClientShares::Hold DiskHolding::Cover(ClientShares* shares, const std::string& key,
                                      uint64_t bytes) {
  if (bytes <= bytes_) return ClientShares::Hold::kHeld;
  const ClientShares::Hold hold = shares->HoldDisk(key, bytes_, bytes);
  if (hold != ClientShares::Hold::kHeld) return hold;
  shares_ = shares;
  key_ = key;
  bytes_ = bytes;
  return hold;
}

void DiskHolding::Reset() {
  if (shares_ != nullptr) shares_->ReleaseDisk(key_, bytes_);
  shares_ = nullptr;
  bytes_ = 0;
}

}  // namespace quillow::server
