// slot-line: the program slots' line on its own, without programs: how long
// a line of waiting requests takes to pass through a few slots each held for
// a fixed time, against the floor (waiters x hold / slots), and the processor
// time the line cost meanwhile.
//
//   slot-line [--slots N] [--hold-ms MS] [--clients N] [--waiters N]...
//
// Each waiter is a thread of its own (as each connection of the server is),
// of one of --clients clients in turn; all join the line before the first
// slot comes free. Without --waiters: 256, then 4,000. A line whose cost
// grows with its length shows as a ratio to the floor that grows with it.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "server/program_slots.h"

namespace quillow::bench {
namespace {

using Clock = std::chrono::steady_clock;

double ProcessorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Passage {
  double seconds;
  double processor_seconds;
  int served;
};

Passage Measure(int slots_count, int hold_ms, int clients, int waiters) {
  server::ProgramSlots slots(slots_count);
  std::vector<server::ProgramSlots::Lease> held;
  for (int i = 0; i < slots_count; ++i) held.push_back(*slots.Acquire([] { return false; }));
  std::atomic<int> served{0};
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(waiters));
  for (int i = 0; i < waiters; ++i) {
    threads.emplace_back([&, i] {
      std::optional<server::ProgramSlots::Lease> lease =
          slots.Acquire("client " + std::to_string(i % clients), [] { return false; });
      if (!lease) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(hold_ms));
      ++served;
    });
  }
  while (slots.waiting() < static_cast<size_t>(waiters)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double processor_before = ProcessorSeconds();
  const Clock::time_point start = Clock::now();
  held.clear();
  for (std::thread& thread : threads) thread.join();
  return Passage{std::chrono::duration<double>(Clock::now() - start).count(),
                 ProcessorSeconds() - processor_before, served.load()};
}

int Main(int argc, char** argv) {
  int slots = 4;
  int hold_ms = 20;
  int clients = 64;
  std::vector<int> waiters;
  for (int i = 1; i < argc; ++i) {
    auto value = [&]() -> int {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "slot-line: %s needs a number\n", argv[i]);
        std::exit(2);
      }
      return std::atoi(argv[++i]);
    };
    if (std::strcmp(argv[i], "--slots") == 0) {
      slots = value();
    } else if (std::strcmp(argv[i], "--hold-ms") == 0) {
      hold_ms = value();
    } else if (std::strcmp(argv[i], "--clients") == 0) {
      clients = value();
    } else if (std::strcmp(argv[i], "--waiters") == 0) {
      waiters.push_back(value());
    } else {
      std::fprintf(stderr,
                   "usage: slot-line [--slots N] [--hold-ms MS] [--clients N] [--waiters N]...\n");
      return 2;
    }
  }
  if (slots < 1 || hold_ms < 0 || clients < 1) {
    std::fprintf(stderr, "slot-line: --slots and --clients at least 1, --hold-ms at least 0\n");
    return 2;
  }
  if (waiters.empty()) waiters = {256, 4000};
  std::printf("%d slots held %d ms each, waiters of %d clients in turn\n", slots, hold_ms, clients);
  std::printf("%8s %10s %10s %8s %14s %8s\n", "waiters", "seconds", "floor", "ratio", "cpu seconds",
              "served");
  for (int count : waiters) {
    const Passage passage = Measure(slots, hold_ms, clients, count);
    const double floor = static_cast<double>(count) * hold_ms / 1000.0 / slots;
    std::printf("%8d %10.2f %10.2f %8.2f %14.2f %8d\n", count, passage.seconds, floor,
                floor > 0 ? passage.seconds / floor : 0.0, passage.processor_seconds,
                passage.served);
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace quillow::bench

int main(int argc, char** argv) { return quillow::bench::Main(argc, argv); }
