// spawn-floor: how many times per second this machine can start the null
// Windows-CGI program and reap it, from one thread and from several at once.
// No web server does less per request than this; it is the floor the
// server's own throughput is measured against.
//
//   spawn-floor [--seconds S] [--threads N]...
//
// Each thread has a request folder of its own with the null program's profile
// and starts the program with posix_spawn, as the web server does, then waits
// for it with waitpid, again and again until the time is up. Without
// --threads: one thread, then as many as there are processors, then twice
// as many.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"

namespace quillow::bench {
namespace {

struct Floor {
  int threads;
  long long runs;
  double seconds;
};

Floor Measure(int threads, double seconds, const std::string& scratch) {
  std::vector<Launch> launches;
  for (int i = 0; i < threads; ++i) {
    const PreparedRequest prepared = PrepareRequest({"null", {.program = "nullProgram"}}, scratch);
    launches.push_back(LaunchFor(BenchFolder() + "/cgi-win/nullProgram.exe", prepared,
                                 BuildFolder() + "/site/drive-c"));
  }
  std::atomic<bool> stop{false};
  std::atomic<long long> runs{0};
  std::atomic<int> failures{0};
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i) {
    workers.emplace_back([&, i] {
      long long mine = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        if (RunTimed(launches[i]).exit_status != 0) ++failures;
        ++mine;
      }
      runs += mine;
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread& worker : workers) worker.join();
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (failures > 0) std::fprintf(stderr, "spawn-floor: %d runs failed\n", failures.load());
  return {threads, runs.load(), elapsed};
}

}  // namespace
}  // namespace quillow::bench

int main(int argc, char** argv) {
  double seconds = 3;
  std::vector<int> thread_counts;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
      seconds = std::max(0.5, std::atof(argv[++i]));
    } else if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
      thread_counts.push_back(std::max(1, std::atoi(argv[++i])));
    } else {
      std::fprintf(stderr, "usage: %s [--seconds S] [--threads N]...\n", argv[0]);
      return 2;
    }
  }
  const int processors = quillow::bench::ProcessorCount();
  if (thread_counts.empty()) thread_counts = {1, processors, 2 * processors};
  try {
    quillow::testing::TempFolder scratch;
    std::printf(
        "spawn-floor: the null program started with posix_spawn and reaped, %g s per "
        "line; nproc %d\n",
        seconds, processors);
    std::vector<std::vector<std::string>> table = {{"threads", "runs", "runs per second"}};
    for (int threads : thread_counts) {
      const auto floor = quillow::bench::Measure(threads, seconds, scratch.path());
      table.push_back({std::to_string(floor.threads), std::to_string(floor.runs),
                       quillow::bench::Fixed(static_cast<double>(floor.runs) / floor.seconds, 0)});
    }
    quillow::bench::PrintTable(table);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "spawn-floor: %s\n", error.what());
    return 1;
  }
  return 0;
}
