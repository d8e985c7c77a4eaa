// The bound on programs running at once: a counting semaphore. A request that
// finds every slot taken waits for one; the connection thread that carries it
// blocks, the others go on.
#ifndef QUILLOW_SERVER_PROGRAM_SLOTS_H_
#define QUILLOW_SERVER_PROGRAM_SLOTS_H_

#include <condition_variable>
#include <mutex>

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

  // Waits until a slot is free and takes it.
  Lease Acquire() {
    std::unique_lock<std::mutex> lock(mutex_);
    freed_.wait(lock, [this] { return free_ > 0; });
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
