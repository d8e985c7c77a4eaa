// The bound on request bodies held in request folders at once (--max-spool):
// each program request takes its share of the budget before its body is
// written (by its Content-Length, or as its bytes arrive), and gives it back
// once its folder is gone. A request whose share does not fit is refused;
// the rest of the site goes on answering.
#ifndef QUILLOW_SERVER_SPOOL_BUDGET_H_
#define QUILLOW_SERVER_SPOOL_BUDGET_H_

#include <atomic>
#include <cstdint>

namespace quillow::server {

class SpoolBudget {
 public:
  explicit SpoolBudget(uint64_t limit) : limit_(limit) {}
  SpoolBudget(const SpoolBudget&) = delete;
  SpoolBudget& operator=(const SpoolBudget&) = delete;

  // Takes bytes of the budget; false, taking nothing, when they do not fit.
  bool Take(uint64_t bytes) {
    uint64_t used = used_.load();
    do {
      if (bytes > limit_ || used > limit_ - bytes) return false;
    } while (!used_.compare_exchange_weak(used, used + bytes));
    return true;
  }
  void Give(uint64_t bytes) { used_ -= bytes; }

 private:
  const uint64_t limit_;
  std::atomic<uint64_t> used_{0};
};

// One request's share of a budget, given back when the share goes.
class SpoolShare {
 public:
  SpoolShare() = default;
  ~SpoolShare() { Reset(); }
  SpoolShare(const SpoolShare&) = delete;
  SpoolShare& operator=(const SpoolShare&) = delete;

  // Grows the share to at least bytes of budget (always the same budget);
  // false, the share as it was, when the budget cannot give the rest.
  bool Cover(SpoolBudget* budget, uint64_t bytes) {
    if (bytes <= bytes_) return true;
    if (!budget->Take(bytes - bytes_)) return false;
    budget_ = budget;
    bytes_ = bytes;
    return true;
  }

  // Gives the whole share back.
  void Reset() {
    if (budget_ != nullptr) budget_->Give(bytes_);
    budget_ = nullptr;
    bytes_ = 0;
  }

 private:
  SpoolBudget* budget_ = nullptr;
  uint64_t bytes_ = 0;
};

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_SPOOL_BUDGET_H_
