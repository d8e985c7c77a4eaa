// The bound on programs running at once: a counting semaphore whose waiting
// requests take the slots by turns among their clients. Each client with
// requests waiting has a place in a rotation and its own line: a slot that
// comes free goes to the client first in the rotation, to the first request
// in its line; the client then goes to the end of the rotation if it has more
// waiting, and leaves it if not. A client that newly has a request waiting
// joins the rotation at its end. So a client's wait grows with the number of
// clients waiting, never with the requests another keeps in line.
//
// A slot that comes free is handed to its next holder at once, in a time
// that does not grow with the line: that request alone is told. A slot is
// free only while nobody waits, so a request that comes finds a free slot
// only when the line is empty, and otherwise joins its client's line. A
// waiting request whose client leaves gives its place up; a slot handed to a
// request whose client has left, or leaves as it is handed, goes on to the
// next.
#ifndef QUILLOW_SERVER_PROGRAM_SLOTS_H_
#define QUILLOW_SERVER_PROGRAM_SLOTS_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quillow::server {

class ProgramSlots {
 public:
  explicit ProgramSlots(int count) : free_(count) {}
  ProgramSlots(const ProgramSlots&) = delete;
  ProgramSlots& operator=(const ProgramSlots&) = delete;

  // A taken slot, given back when the lease goes away.
  class Lease {
   public:
    ~Lease() {
      if (slots_ != nullptr) slots_->Release();
    }
    Lease(Lease&& other) noexcept : slots_(other.slots_) { other.slots_ = nullptr; }
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

   private:
    friend class ProgramSlots;
    explicit Lease(ProgramSlots* slots) : slots_(slots) {}
    ProgramSlots* slots_;
  };

  // Takes a slot for a request of client: at once when one is free (then
  // nobody waits), else once its turn comes (its client first in the
  // rotation, the request first in its client's line). Gives up (nullopt)
  // when give_up says so; give_up is asked, without the slots' lock held,
  // every half second while the request waits and once more when a slot is
  // handed to it, which then goes on to the next.
  std::optional<Lease> Acquire(const std::string& client, const std::function<bool()>& give_up) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (free_ > 0) {
      --free_;
      return Lease(this);
    }
    Waiter self;
    Join(client, &self);
    for (;;) {
      self.told.wait_for(lock, kAskEvery, [&self] { return self.granted; });
      // Asked without the lock, so that a slow answer keeps no other
      // request waiting; asked too when a slot is handed over, so that a
      // client that has left takes none.
      lock.unlock();
      const bool leaving = give_up();
      lock.lock();
      if (!leaving) {
        if (self.granted) return Lease(this);
        continue;
      }
      if (!self.granted) {
        Leave(&self);
        return std::nullopt;
      }
      // The slot handed to it goes on to the next.
      ++free_;
      HandOver();
      return std::nullopt;
    }
  }
  std::optional<Lease> Acquire(const std::function<bool()>& give_up) {
    return Acquire("", give_up);
  }

  // The number of requests waiting for a slot.
  size_t waiting() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiting_;
  }

 private:
  static constexpr std::chrono::milliseconds kAskEvery{500};

  struct Waiter;
  // A client with requests waiting: its line, and its place in the rotation.
  struct Client {
    std::list<Waiter*> line;
    std::list<std::string>::iterator turn;
  };
  // A waiting request, told alone when a slot is handed to it.
  struct Waiter {
    std::condition_variable told;
    bool granted = false;
    Client* client = nullptr;
    std::list<Waiter*>::iterator place;
  };

  // With the lock held: waiter joins the end of client's line, and the
  // client the end of the rotation if it had nobody waiting.
  void Join(const std::string& client, Waiter* waiter) {
    auto [found, fresh] = clients_.try_emplace(client);
    Client& own = found->second;
    if (fresh) own.turn = rotation_.insert(rotation_.end(), client);
    waiter->client = &own;
    waiter->place = own.line.insert(own.line.end(), waiter);
    ++waiting_;
  }

  // With the lock held: waiter gives its place up, and its client its place
  // in the rotation if nobody else of it waits.
  void Leave(Waiter* waiter) {
    Client* client = waiter->client;
    client->line.erase(waiter->place);
    --waiting_;
    if (client->line.empty()) {
      const std::list<std::string>::iterator turn = client->turn;
      clients_.erase(*turn);
      rotation_.erase(turn);
    }
  }

  // With the lock held: each free slot goes to the first request of the
  // client first in the rotation, which then goes to the end of it.
  void HandOver() {
    while (free_ > 0 && !rotation_.empty()) {
      const std::list<std::string>::iterator turn = rotation_.begin();
      Client& client = clients_.find(*turn)->second;
      Waiter* next = client.line.front();
      client.line.pop_front();
      --waiting_;
      --free_;
      next->granted = true;
      // Told with the lock held: once the lock is free the waiter may see
      // granted, return, and take its condition variable with it.
      next->told.notify_one();
      if (client.line.empty()) {
        clients_.erase(*turn);
        rotation_.erase(turn);
      } else {
        rotation_.splice(rotation_.end(), rotation_, turn);
      }
    }
  }

  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++free_;
    HandOver();
  }

  std::mutex mutex_;
  int free_;
  size_t waiting_ = 0;
  // The clients with requests waiting, whose turn comes in this order.
  std::list<std::string> rotation_;
  std::unordered_map<std::string, Client> clients_;
};

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_PROGRAM_SLOTS_H_
