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
  Begin(Waiting::kHeader, now, progress);
  // Whatever a new connection has sent already is the first of its request.
  received_at_start_ = 0;
}

void ConnectionDeadlines::Begin(Waiting waiting, RuleTime now, const SocketProgress& progress) {
  waiting_ = waiting;
  since_ = now;
  received_at_start_ = progress.received;
  header_started_.reset();
  body_received_ = 0;
  acked_at_start_ = acked_ = progress.acked.value_or(0);
  acked_since_ = now;
  samples_.clear();
  samples_.push_back(Sample{now, 0});
}

void ConnectionDeadlines::Await(Waiting waiting, RuleTime now, const SocketProgress& progress) {
  if (waiting == waiting_) return;
  if (waiting == Waiting::kDraining && waiting_ == Waiting::kReply) {
    // The same reply, the rest of it in the system's hands; what the client
    // sends from now on is its next request.
    waiting_ = Waiting::kDraining;
    received_at_start_ = progress.received;
    return;
  }
  Begin(waiting, now, progress);
}

void ConnectionDeadlines::Record(RuleTime now, uint64_t moved, Milliseconds window) {
  if (now - samples_.back().at >= window / 16) samples_.push_back(Sample{now, moved});
  // One sample at or before the window's start is all that is needed of
  // those older.
  while (samples_.size() >= 2 && samples_[1].at <= now - window) samples_.pop_front();
}

std::string ConnectionDeadlines::RateFault(RuleTime now, uint64_t moved, Milliseconds allowance,
                                           const char* verb, const char* what) {
  const int64_t rate = limits_.min_rate;
  const RuleClock::duration elapsed = now - since_;
  std::string fault;
  // Over the whole wait: the first allowance, and a second more for every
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
    for (const Sample& sample : samples_) {
      if (sample.at <= now - allowance) start = &sample;
    }
    const uint64_t needed = static_cast<uint64_t>(rate) * allowance.count() / 1000;
    if (start != nullptr && moved - start->moved < needed) {
      fault = std::string(verb) + " only " + std::to_string(moved - start->moved) + " bytes " +
              what + " in the last " + std::to_string(MillisecondsOf(now - start->at)) +
              " ms, slower than " + std::to_string(rate) + " bytes a second";
    }
  }
  Record(now, moved, allowance);
  return fault;
}

Verdict ConnectionDeadlines::Check(RuleTime now, const SocketProgress& progress) {
  auto cut = [](std::string fault) {
    return fault.empty() ? Verdict{} : Verdict{Verdict::Kind::kCut, std::move(fault)};
  };
  switch (waiting_) {
    case Waiting::kHeader:
      if (progress.received == received_at_start_) {
        if (now - since_ < limits_.idle_timeout) return Verdict{};
        return Verdict{Verdict::Kind::kCloseQuietly, ""};
      }
      // Trickling does not renew the deadline: it runs from the first byte.
      if (!header_started_) header_started_ = now;
      if (now - *header_started_ < limits_.header_timeout) return Verdict{};
      return cut("sent no whole request header within " +
                 std::to_string(limits_.header_timeout.count()) + " ms");
    case Waiting::kBody:
      return cut(RateFault(now, body_received_, limits_.body_allowance, "sent", "of its body"));
    case Waiting::kProgram:
      return Verdict{};
    case Waiting::kReply:
    case Waiting::kDraining: {
      // Where the system does not say what the client has taken, its reply
      // is not judged.
      if (!progress.acked) {
        if (waiting_ == Waiting::kDraining) Begin(Waiting::kHeader, now, progress);
        return Verdict{};
      }
      if (*progress.acked > acked_) {
        acked_ = *progress.acked;
        acked_since_ = now;
      }
      if (waiting_ == Waiting::kDraining && progress.unacknowledged == 0) {
        // The client has taken the whole reply: from now on the connection
        // waits for its next request, whose bytes may have come already.
        const uint64_t received_after_reply = received_at_start_;
        Begin(Waiting::kHeader, now, progress);
        received_at_start_ = received_after_reply;
        return Check(now, progress);
      }
      // With nothing of the reply in the system's hands, the client has
      // nothing it could take.
      if (progress.unacknowledged == 0) {
        acked_since_ = now;
        return Verdict{};
      }
      if (now - acked_since_ >= limits_.send_allowance) {
        return cut("took nothing of its reply for " +
                   std::to_string(limits_.send_allowance.count()) + " ms");
      }
      return cut(
          RateFault(now, acked_ - acked_at_start_, limits_.send_allowance, "took", "of its reply"));
    }
  }
  return Verdict{};
}

void ConnectionDeadlines::Shift(RuleClock::duration lost) {
  since_ += lost;
  if (header_started_) *header_started_ += lost;
  acked_since_ += lost;
  for (Sample& sample : samples_) sample.at += lost;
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

ClientShares::ClientShares(int max_per_client, uint64_t spool_limit, uint64_t spool_per_client)
    : max_per_client_(max_per_client),
      spool_limit_(spool_limit),
      spool_per_client_(spool_per_client),
      big_limit_(spool_limit - spool_limit / 4) {}

bool ClientShares::AdmitConnection(const std::string& key, bool exempt) {
  if (exempt) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  int& count = connections_[key];
  if (count >= max_per_client_) {
    if (count == 0) connections_.erase(key);
    return false;
  }
  ++count;
  return true;
}

void ClientShares::ReleaseConnection(const std::string& key, bool exempt) {
  if (exempt) return;
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = connections_.find(key);
  if (found != connections_.end() && --found->second <= 0) connections_.erase(found);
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
