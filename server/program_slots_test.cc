// The program slots: the clients with requests waiting take the slots by
// turns, each client's requests in the order they came; a slot that comes
// free goes straight to the next, and a request that gives up, or whose
// client has left when a slot is handed to it, leaves no gap and takes no
// slot with it.
#include "server/program_slots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace quillow::server {
namespace {

using Clock = std::chrono::steady_clock;

// Every wait of these tests ends: a request that is never served gives up
// after this long, and the test then fails on what it sees.
constexpr std::chrono::seconds kLongestWait(10);

// Whether the line holds count requests within the longest wait.
bool LineReaches(ProgramSlots& slots, size_t count) {
  const Clock::time_point deadline = Clock::now() + kLongestWait;
  while (slots.waiting() != count) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Requests that join the line one after the other while every slot is
// taken; each notes its number when it gets a slot, and gives the slot back
// at once, or (holding) once the test lets go.
class SlotLine {
 public:
  // clients: the client of each request (none: all of one client); ahead:
  // the requests already waiting.
  SlotLine(ProgramSlots* slots, int count, bool holding = false,
           std::vector<std::string> clients = {}, size_t ahead = 0)
      : slots_(slots), gave_up_(count) {
    for (int i = 0; i < count; ++i) {
      std::string client = clients.empty() ? "" : clients[i];
      requests_.emplace_back([this, i, holding, client] {
        const Clock::time_point deadline = Clock::now() + kLongestWait;
        std::optional<ProgramSlots::Lease> lease =
            slots_->Acquire(client, [&] { return gave_up_[i] || Clock::now() > deadline; });
        if (!lease) return;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          served_.push_back(i);
        }
        while (holding && !let_go_ && Clock::now() < deadline) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      });
      // The next one comes once this one waits.
      queued_ok_ = queued_ok_ && LineReaches(*slots_, ahead + static_cast<size_t>(i) + 1);
    }
  }
  ~SlotLine() {
    let_go_ = true;
    Join();
  }

  void GiveUp(int i) { gave_up_[i] = true; }
  void LetGo() { let_go_ = true; }
  bool queued_ok() const { return queued_ok_; }
  void Join() {
    for (std::thread& request : requests_) {
      if (request.joinable()) request.join();
    }
  }
  // The numbers served so far, once there are count of them (or the longest
  // wait is over).
  std::vector<int> Served(size_t count) {
    const Clock::time_point deadline = Clock::now() + kLongestWait;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (served_.size() >= count || Clock::now() > deadline) return served_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

 private:
  ProgramSlots* slots_;
  std::vector<std::atomic<bool>> gave_up_;
  std::atomic<bool> let_go_{false};
  std::vector<std::thread> requests_;
  bool queued_ok_ = true;
  std::mutex mutex_;
  std::vector<int> served_;
};

TEST(ProgramSlots, AFreedSlotGoesToTheFirstInLineAndNoneComesBetween) {
  ProgramSlots slots(1);
  std::optional<ProgramSlots::Lease> held = slots.Acquire([] { return false; });
  ASSERT_TRUE(held);
  SlotLine line(&slots, 8, /*holding=*/true);
  ASSERT_TRUE(line.queued_ok());
  held.reset();
  EXPECT_THAT(line.Served(1), ::testing::ElementsAre(0));
  // The slot went straight to the first in line: one that comes as it is
  // given back finds none free, and gives up without one.
  EXPECT_FALSE(slots.Acquire([] { return true; }));
  line.LetGo();
  line.Join();
  EXPECT_THAT(line.Served(8), ::testing::ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
  EXPECT_EQ(slots.waiting(), 0u);
}

TEST(ProgramSlots, ClientsTakeTheSlotByTurnsEachInTheOrderItsRequestsCame) {
  struct Case {
    const char* label;
    std::string holder;                // of the one slot while the line forms
    std::vector<std::string> clients;  // of the requests, in the order they come
    std::vector<int> served;
  };
  const std::vector<Case> cases = {
      {"one client", "x", {"a", "a", "a", "a", "a"}, {0, 1, 2, 3, 4}},
      {"one client with ten in line, two with one",
       "x",
       {"a", "a", "a", "a", "a", "a", "a", "a", "a", "a", "b", "c"},
       {0, 10, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {"clients joining in between", "x", {"a", "a", "b", "a", "c", "b"}, {0, 2, 4, 1, 5, 3}},
      // The holder's program running gives it no turn less and none more.
      {"the holder in line too", "hog", {"hog", "hog", "hog", "hog", "late"}, {0, 4, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    ProgramSlots slots(1);
    std::optional<ProgramSlots::Lease> held = slots.Acquire(c.holder, [] { return false; });
    ASSERT_TRUE(held) << c.label;
    SlotLine line(&slots, static_cast<int>(c.clients.size()), false, c.clients);
    ASSERT_TRUE(line.queued_ok()) << c.label;
    held.reset();
    line.Join();
    EXPECT_EQ(line.Served(c.served.size()), c.served) << c.label;
    EXPECT_EQ(slots.waiting(), 0u) << c.label;
  }
}

TEST(ProgramSlots, SlotsThatComeFreeTogetherGoToTheFirstInLine) {
  ProgramSlots slots(3);
  std::vector<ProgramSlots::Lease> held;
  for (int i = 0; i < 3; ++i) held.push_back(*slots.Acquire([] { return false; }));
  SlotLine line(&slots, 6, /*holding=*/true);
  ASSERT_TRUE(line.queued_ok());
  held.clear();
  EXPECT_THAT(line.Served(3), ::testing::UnorderedElementsAre(0, 1, 2));
  EXPECT_EQ(slots.waiting(), 3u);
  line.LetGo();
  line.Join();
  std::vector<int> served = line.Served(6);
  ASSERT_EQ(served.size(), 6u);
  EXPECT_THAT(std::vector<int>(served.begin() + 3, served.end()),
              ::testing::UnorderedElementsAre(3, 4, 5));
}

TEST(ProgramSlots, ARequestThatGivesUpLeavesTheLineAndNoSlotBehind) {
  struct Case {
    const char* label;
    std::vector<std::string> clients;
    std::vector<int> giving_up;
    std::vector<int> served;
  };
  const std::vector<Case> cases = {
      {"the first and a middle one", {"", "", "", ""}, {0, 2}, {1, 3}},
      {"a client's only one: its turn goes", {"a", "b", "a", "c"}, {1}, {0, 3, 2}},
      {"a client's whole line", {"a", "a", "b"}, {0, 1}, {2}},
  };
  for (const Case& c : cases) {
    ProgramSlots slots(1);
    std::optional<ProgramSlots::Lease> held = slots.Acquire("x", [] { return false; });
    ASSERT_TRUE(held) << c.label;
    SlotLine line(&slots, static_cast<int>(c.clients.size()), false, c.clients);
    ASSERT_TRUE(line.queued_ok()) << c.label;
    // They leave while the slot is still taken.
    for (int i : c.giving_up) line.GiveUp(i);
    EXPECT_TRUE(LineReaches(slots, c.clients.size() - c.giving_up.size())) << c.label;
    held.reset();
    line.Join();
    EXPECT_EQ(line.Served(c.served.size()), c.served) << c.label;
    // The slot is free again, with nobody waiting.
    EXPECT_EQ(slots.waiting(), 0u) << c.label;
    EXPECT_TRUE(slots.Acquire([] { return true; })) << c.label;
  }
}

TEST(ProgramSlots, ASlotHandedToARequestWhoseClientLeftGoesOnToTheNext) {
  struct Case {
    const char* label;
    bool as_asked;                    // the slot is handed over while give_up is asked, else
                                      // once the client has left, between two askings
    std::vector<std::string> behind;  // the clients of the requests behind it
  };
  const std::vector<Case> cases = {
      {"while asked, nobody behind: the slot is free again", true, {}},
      {"while asked, one of its own client behind", true, {"a"}},
      {"while asked, one of another client behind", true, {"b"}},
      {"left before, nobody behind: the slot is free again", false, {}},
      {"left before, one of another client behind", false, {"b"}},
  };
  for (const Case& c : cases) {
    ProgramSlots slots(1);
    std::optional<ProgramSlots::Lease> held = slots.Acquire("x", [] { return false; });
    ASSERT_TRUE(held) << c.label;
    // The first in line leaves once the others wait behind it.
    std::atomic<bool> left{false};
    std::atomic<bool> asked{false};
    std::atomic<bool> got_one{false};
    const Clock::time_point deadline = Clock::now() + kLongestWait;
    auto give_up = [&] {
      if (!left && Clock::now() < deadline) return false;
      if (c.as_asked && !asked.exchange(true)) held.reset();
      return true;
    };
    std::thread leaving([&] { got_one = slots.Acquire("a", give_up).has_value(); });
    EXPECT_TRUE(LineReaches(slots, 1)) << c.label;
    {
      SlotLine line(&slots, static_cast<int>(c.behind.size()), false, c.behind, 1);
      EXPECT_TRUE(line.queued_ok()) << c.label;
      left = true;
      if (!c.as_asked) held.reset();
      leaving.join();
      line.Join();
      EXPECT_EQ(asked, c.as_asked) << c.label;
      EXPECT_FALSE(got_one) << c.label;
      EXPECT_EQ(line.Served(c.behind.size()).size(), c.behind.size()) << c.label;
    }
    // The slot was neither lost nor taken twice: it is free, and it alone.
    std::optional<ProgramSlots::Lease> one = slots.Acquire([] { return true; });
    EXPECT_TRUE(one) << c.label;
    EXPECT_FALSE(slots.Acquire([] { return true; })) << c.label;
    EXPECT_EQ(slots.waiting(), 0u) << c.label;
  }
}

TEST(ProgramSlots, ManyThreadsOfManyClientsNeverHoldMoreThanTheSlotsAndLoseNone) {
  constexpr int kSlots = 4;
  constexpr int kClients = 8;
  constexpr int kThreadsPerClient = 8;
  constexpr int kRounds = 5;
  ProgramSlots slots(kSlots);
  std::atomic<int> holding{0};
  std::atomic<int> most_held{0};
  std::atomic<int> served{0};
  std::atomic<int> unserved{0};  // of the requests that never give up
  std::vector<std::thread> threads;
  for (int t = 0; t < kClients * kThreadsPerClient; ++t) {
    threads.emplace_back([&, t] {
      const std::string client = "client " + std::to_string(t % kClients);
      // Every other thread leaves half the times it is asked, and takes a
      // while to say so (as a look at its connection may): the line is long
      // enough for some to leave waiting and some as they are handed a slot.
      const bool impatient = t % 2 == 1;
      std::minstd_rand coin(static_cast<unsigned>(t));
      for (int round = 0; round < kRounds; ++round) {
        const Clock::time_point deadline = Clock::now() + kLongestWait;
        auto give_up = [&] {
          if (!impatient) return Clock::now() > deadline;
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          return coin() % 2 == 0;
        };
        std::optional<ProgramSlots::Lease> lease = slots.Acquire(client, give_up);
        if (!lease) {
          if (!impatient) ++unserved;
          continue;
        }
        const int now = ++holding;
        int most = most_held;
        while (now > most && !most_held.compare_exchange_weak(most, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        --holding;
        ++served;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(unserved, 0);
  EXPECT_GE(served, kClients * kThreadsPerClient / 2 * kRounds);
  EXPECT_LE(most_held, kSlots);
  EXPECT_EQ(slots.waiting(), 0u);
  // Every slot is free again, and no more than those.
  std::vector<ProgramSlots::Lease> all;
  for (int i = 0; i < kSlots; ++i) {
    std::optional<ProgramSlots::Lease> lease = slots.Acquire([] { return true; });
    ASSERT_TRUE(lease) << i;
    all.push_back(std::move(*lease));
  }
  EXPECT_FALSE(slots.Acquire([] { return true; }));
}

}  // namespace
}  // namespace quillow::server
