// The bound on programs running at once: a counting semaphore that serves
// the requests waiting for a slot first come, first served, among the
// clients that have the fewest programs running: a client with many requests
// in the line never keeps another's single request waiting behind them all.
// A request that finds every slot taken, or others already waiting, joins
// the end of the line; the connection thread that carries it blocks, the
// others go on. A waiting request whose client leaves gives its place up,
// and the line moves on without it.
#ifndef QUILLOW_SERVER_PROGRAM_SLOTS_H_
#define QUILLOW_SERVER_PROGRAM_SLOTS_H_

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quillow::server {

class ProgramSlots {
 public:
  explicit ProgramSlots(int count) : free_(count) {}
  ProgramSlots(const ProgramSlots&) = delete;
  ProgramSlots& operator=(const ProgramSlots&) = delete;

  // A taken slot, given back when the lease goes away.
  class Lease {
   public:
    Lease(ProgramSlots* slots, std::string client) : slots_(slots), client_(std::move(client)) {}
    ~Lease() {
      if (slots_ != nullptr) slots_->Release(client_);
    }
    Lease(Lease&& other) noexcept : slots_(other.slots_), client_(std::move(other.client_)) {
      other.slots_ = nullptr;
    }
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

   private:
    ProgramSlots* slots_;
    std::string client_;
  };

  // Waits until a slot is free and it is this request's turn (every request
  // that came before it has had one, but those of clients with more
  // programs running), and takes it for client; gives up (nullopt) when
  // give_up, asked every few tenths of a second while waiting, says so.
  std::optional<Lease> Acquire(const std::string& client, const std::function<bool()>& give_up) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (free_ > 0 && line_.empty()) return Take(client);
    Waiter self{client, {}};
    line_.push_back(&self);
    while (Next() != &self || free_ == 0) {
      if (give_up()) {
        line_.erase(std::find(line_.begin(), line_.end(), &self));
        // The one now next may find a slot that this one was woken for.
        WakeNext();
        return std::nullopt;
      }
      self.turn.wait_for(lock, std::chrono::milliseconds(200));
    }
    line_.erase(std::find(line_.begin(), line_.end(), &self));
    std::optional<Lease> lease = Take(client);
    WakeNext();  // more than one slot may have come free at once
    return lease;
  }
  std::optional<Lease> Acquire(const std::function<bool()>& give_up) {
    return Acquire("", give_up);
  }

  // The number of requests waiting for a slot.
  size_t waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return line_.size();
  }

 private:
  // A request in the line; only the first is woken when a slot comes free.
  struct Waiter {
    std::string client;
    std::condition_variable turn;
  };

  // With the lock held.
  Lease Take(const std::string& client) {
    --free_;
    ++running_[client];
    return Lease(this, client);
  }

  void Release(const std::string& client) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++free_;
    auto found = running_.find(client);
    if (found != running_.end() && --found->second <= 0) running_.erase(found);
    WakeNext();
  }

  // With the lock held: the request whose turn comes next, the first in the
  // line of those whose client has the fewest programs running.
  Waiter* Next() const {
    Waiter* next = nullptr;
    int fewest = 0;
    for (Waiter* waiter : line_) {
      auto found = running_.find(waiter->client);
      const int running = found != running_.end() ? found->second : 0;
      if (next == nullptr || running < fewest) {
        next = waiter;
        fewest = running;
      }
    }
    return next;
  }

  // With the lock held.
  void WakeNext() {
    if (free_ > 0 && !line_.empty()) Next()->turn.notify_one();
  }

  std::mutex mutex_;
  std::deque<Waiter*> line_;
  std::map<std::string, int> running_;  // programs running, by client
  int free_;
};

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_PROGRAM_SLOTS_H_
