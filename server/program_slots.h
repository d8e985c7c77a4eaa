// The bound on programs running at once: a counting semaphore that serves
// the requests waiting for a slot first come, first served. A request that
// finds every slot taken, or others already waiting, joins the end of the
// line; the connection thread that carries it blocks, the others go on. A
// waiting request whose client leaves gives its place up, and the line
// moves on without it.
#ifndef QUILLOW_SERVER_PROGRAM_SLOTS_H_
#define QUILLOW_SERVER_PROGRAM_SLOTS_H_

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace quillow::server {

class ProgramSlots {
 public:
  explicit ProgramSlots(int count) : free_(count) {}
  ProgramSlots(const ProgramSlots&) = delete;
  ProgramSlots& operator=(const ProgramSlots&) = delete;

  // A taken slot, given back when the lease goes away.
  class Lease {
   public:
    explicit Lease(ProgramSlots* slots) : slots_(slots) {}
    ~Lease() {
      if (slots_ != nullptr) slots_->Release();
    }
    Lease(Lease&& other) noexcept : slots_(other.slots_) { other.slots_ = nullptr; }
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

   private:
    ProgramSlots* slots_;
  };

  // Waits until a slot is free and every request that came before has had
  // one, and takes it; gives up (nullopt) when give_up, asked every few
  // tenths of a second while waiting, says so.
  std::optional<Lease> Acquire(const std::function<bool()>& give_up) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (free_ > 0 && line_.empty()) {
      --free_;
      return Lease(this);
    }
    Waiter self;
    line_.push_back(&self);
    while (line_.front() != &self || free_ == 0) {
      if (give_up()) {
        line_.erase(std::find(line_.begin(), line_.end(), &self));
        // The one now first may find a slot that this one was woken for.
        WakeFirst();
        return std::nullopt;
      }
      self.turn.wait_for(lock, std::chrono::milliseconds(200));
    }
    line_.pop_front();
    --free_;
    WakeFirst();  // more than one slot may have come free at once
    return Lease(this);
  }

  // The number of requests waiting for a slot.
  size_t waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return line_.size();
  }

 private:
  // A request in the line; only the first is woken when a slot comes free.
  struct Waiter {
    std::condition_variable turn;
  };

  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++free_;
    WakeFirst();
  }

  // With the lock held.
  void WakeFirst() {
    if (free_ > 0 && !line_.empty()) line_.front()->turn.notify_one();
  }

  std::mutex mutex_;
  std::deque<Waiter*> line_;
  int free_;
};

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_PROGRAM_SLOTS_H_
