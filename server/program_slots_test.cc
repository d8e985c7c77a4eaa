// The program slots: requests that wait are served in the order they came,
// and one that gives up leaves no gap and takes no slot with it.
#include "server/program_slots.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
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
  // clients: the client of each request (none: all of one client).
  SlotLine(ProgramSlots* slots, int count, bool holding = false,
           std::vector<std::string> clients = {})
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
      queued_ok_ = queued_ok_ && LineReaches(*slots_, static_cast<size_t>(i) + 1);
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

TEST(ProgramSlots, WaitingRequestsAreServedInTheOrderTheyCame) {
  ProgramSlots slots(1);
  std::optional<ProgramSlots::Lease> held = slots.Acquire([] { return false; });
  ASSERT_TRUE(held);
  SlotLine line(&slots, 8);
  ASSERT_TRUE(line.queued_ok());
  held.reset();
  // One that comes as the slot is given back joins the end of the line, even
  // though the slot is free for a moment: it gets none without waiting.
  EXPECT_FALSE(slots.Acquire([] { return true; }));
  line.Join();
  EXPECT_THAT(line.Served(8), ::testing::ElementsAre(0, 1, 2, 3, 4, 5, 6, 7));
  EXPECT_EQ(slots.waiting(), 0u);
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

TEST(ProgramSlots, AClientWithProgramsRunningWaitsBehindOneWithNone) {
  ProgramSlots slots(2);
  std::optional<ProgramSlots::Lease> hog = slots.Acquire("hog", [] { return false; });
  std::optional<ProgramSlots::Lease> other = slots.Acquire("x", [] { return false; });
  ASSERT_TRUE(hog && other);
  // The hog's requests came first; another client's single one came last.
  SlotLine line(&slots, 5, false, {"hog", "hog", "hog", "hog", "late"});
  ASSERT_TRUE(line.queued_ok());
  other.reset();
  line.Join();
  EXPECT_THAT(line.Served(5), ::testing::ElementsAre(4, 0, 1, 2, 3));
}

TEST(ProgramSlots, ARequestThatGivesUpLeavesTheLineAndNoSlotBehind) {
  ProgramSlots slots(1);
  std::optional<ProgramSlots::Lease> held = slots.Acquire([] { return false; });
  ASSERT_TRUE(held);
  SlotLine line(&slots, 4);
  ASSERT_TRUE(line.queued_ok());
  // The first and a middle one leave while the slot is still taken.
  line.GiveUp(0);
  line.GiveUp(2);
  EXPECT_TRUE(LineReaches(slots, 2));
  held.reset();
  line.Join();
  EXPECT_THAT(line.Served(2), ::testing::ElementsAre(1, 3));
  // The slot is free again, with nobody waiting.
  EXPECT_TRUE(slots.Acquire([] { return true; }));
}

}  // namespace
}  // namespace quillow::server
