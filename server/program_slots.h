// The bound on programs running at once: a counting semaphore. A request that
// finds every slot taken waits for one; the connection thread that carries it
// blocks, the others go on.
#ifndef QUILLOW_SERVER_PROGRAM_SLOTS_H_
#define QUILLOW_SERVER_PROGRAM_SLOTS_H_

#include <chrono>
#include <condition_variable>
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

  // Waits until a slot is free and takes it; gives up (nullopt) when
  // give_up, asked every few tenths of a second, says so.
  std::optional<Lease> Acquire(const std::function<bool()>& give_up) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (free_ == 0) {
      if (give_up()) return std::nullopt;
      freed_.wait_for(lock, std::chrono::milliseconds(200));
    }
    --free_;
    return Lease(this);
  }

 private:
  void Release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ++free_;
    }
    freed_.notify_one();
  }

  std::mutex mutex_;
  std::condition_variable freed_;
  int free_;
};

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_PROGRAM_SLOTS_H_
