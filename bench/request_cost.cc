// request-cost: what one request costs each of the ten programs on the sample
// site, measured side by side with the null program started the same way with
// the same profile.
//
//   request-cost [--rounds N] [--rss-runs N] [--programs DIR]...
//
// Every round runs each request by its program, by the null program and by the
// SQLite floor (a program that only opens the database read-only and runs one
// query), in an order shuffled per round, so that a noisy machine weighs on
// all alike. The null program's time is mostly the C library's start; the
// ratio to the floor shows what a page costs beyond reading SQLite at all.
// Printed per request: the medians, the ratios to the null program and to the
// floor, and the peak resident memory of the program and of the null program
// (from the tiny probe). With
// --programs given more than once, the programs of each folder (another
// build's cgi-win/) are run in the same rounds and printed side by side.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"

namespace quillow::bench {
namespace {

// The requests of the sample model (samples/README.md) that reach every page.
std::vector<Request> SampleRequests() {
  auto call = [](std::string program, std::vector<std::pair<std::string, std::string>> form,
                 std::string query = "") {
    return testing::CgiCall{
        .program = std::move(program), .form = std::move(form), .query = std::move(query)};
  };
  return {
      {"wayPick", call("wayPick", {})},
      {"goalPick 2 methods", call("goalPick", {{"methods", "1"}, {"methods_1", "2"}})},
      {"matchPick And", call("matchPick", {{"sitList", "Stakeholders identified, goals unknown"},
                                           {"OR_AND", "And"},
                                           {"goalPick", "Discover goals"},
                                           {"ChaineMeth", ";1;2;"}})},
      {"matchPick Or", call("matchPick", {{"sitList", "Stakeholders identified, goals unknown"},
                                          {"OR_AND", "Or"},
                                          {"goalPick", "Structure goals"},
                                          {"ChaineMeth", ";1;"}})},
      {"entryStep plan 101", call("entryStep", {{"EntryStep", "101"}})},
      {"actStep GlobalV 111", call("actStep", {{"HidVar", "GlobalV"}, {"HidCxt", "111"}})},
      {"schemeStep GlobalV 101", call("schemeStep", {{"HidVar", "GlobalV"}, {"HidCxt", "101"}})},
      {"forkStep HowTo 110", call("forkStep", {{"HidVar", "HowTo"}, {"HidCxt", "110"}})},
      {"followStep 114", call("followStep", {{"NextStep", "114"}})},
      {"sampleStep ?111", call("sampleStep", {}, "111")},
      {"aboutStep ?111", call("aboutStep", {}, "111")},
  };
}

struct Measured {
  PreparedRequest prepared;
  Launch null_program;
  std::vector<double> null_ms;
  Launch floor;
  std::vector<double> floor_ms;
  std::vector<Launch> programs;                 // one per program folder
  std::vector<std::vector<double>> program_ms;  // one per program folder
};

int Run(int rounds, int rss_runs, const std::vector<std::string>& folders) {
  const std::string drive_c = BuildFolder() + "/site/drive-c";
  const std::string null_executable = BenchFolder() + "/cgi-win/nullProgram.exe";
  const std::string floor_executable = BenchFolder() + "/cgi-win/sqliteFloor.exe";
  const std::string database = drive_c + "/VoraProj/AccessBase/contextes.mdb";
  if (!std::filesystem::exists(database)) {
    std::fprintf(stderr, "request-cost: no sample site under %s (build target site_layout)\n",
                 drive_c.c_str());
    return 2;
  }
  testing::TempFolder scratch;
  std::vector<Measured> cases;
  for (const Request& request : SampleRequests()) {
    Measured measured;
    measured.prepared = PrepareRequest(request, scratch.path());
    measured.null_program = LaunchFor(null_executable, measured.prepared, drive_c);
    measured.floor = LaunchFor(floor_executable, measured.prepared, drive_c);
    measured.floor.arguments = {database};
    for (const std::string& folder : folders) {
      measured.programs.push_back(
          LaunchFor(folder + "/" + request.call.program + ".exe", measured.prepared, drive_c));
    }
    measured.program_ms.resize(folders.size());
    cases.push_back(std::move(measured));
  }

  // Each page once, checked: a program that fails would be timed for its
  // error response instead of its page.
  for (Measured& measured : cases) {
    for (const Launch& program : measured.programs) {
      std::filesystem::remove(measured.prepared.output_path);
      const RunResult result = RunTimed(program);
      const std::string page = std::filesystem::exists(measured.prepared.output_path)
                                   ? ReadWholeFile(measured.prepared.output_path)
                                   : "";
      if (result.exit_status != 0 || !page.starts_with("Content-type: text/html\r\n")) {
        std::fprintf(stderr, "request-cost: %s gave exit status %d and no page:\n%.400s\n",
                     program.executable.c_str(), result.exit_status, page.c_str());
        return 1;
      }
    }
  }

  // (case, variant): variant -2 is the floor, -1 the null program, else a
  // program folder.
  constexpr int kFloor = -2, kNull = -1;
  std::vector<std::pair<std::size_t, int>> order;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (int variant = kFloor; variant < static_cast<int>(folders.size()); ++variant) {
      order.emplace_back(i, variant);
    }
  }
  std::mt19937 shuffle(12345);
  const int warmup = 3;
  for (int round = 0; round < warmup + rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const auto& [index, variant] : order) {
      Measured& measured = cases[index];
      const Launch& launch = variant == kFloor  ? measured.floor
                             : variant == kNull ? measured.null_program
                                                : measured.programs[variant];
      std::filesystem::remove(measured.prepared.output_path);
      const RunResult result = RunTimed(launch);
      if (result.exit_status != 0) {
        std::fprintf(stderr, "request-cost: %s for %s ended with status %d\n",
                     launch.executable.c_str(), measured.prepared.request.label.c_str(),
                     result.exit_status);
        return 1;
      }
      if (round < warmup) continue;
      (variant == kFloor  ? measured.floor_ms
       : variant == kNull ? measured.null_ms
                          : measured.program_ms[variant])
          .push_back(result.wall_ms);
    }
  }

  std::printf("request-cost: %d rounds, medians of wall time from spawn to reaped end; nproc %d\n",
              rounds, ProcessorCount());
  std::vector<std::string> heading = {"request", "null ms", "floor ms"};
  for (std::size_t v = 0; v < folders.size(); ++v) {
    const std::string tag = folders.size() == 1 ? "" : " [" + std::to_string(v + 1) + "]";
    heading.insert(heading.end(),
                   {"program ms" + tag, "/null" + tag, "/floor" + tag, "peak RSS KiB" + tag});
  }
  heading.push_back("null peak RSS KiB");
  std::vector<std::vector<std::string>> table = {heading};
  std::vector<double> worst_ratio(folders.size(), 0);
  std::vector<double> worst_floor_ratio(folders.size(), 0);
  std::vector<int64_t> worst_rss(folders.size(), 0);
  for (Measured& measured : cases) {
    const double null_ms = Median(measured.null_ms);
    const double floor_ms = Median(measured.floor_ms);
    std::vector<std::string> row = {measured.prepared.request.label, Fixed(null_ms, 3),
                                    Fixed(floor_ms, 3)};
    for (std::size_t v = 0; v < folders.size(); ++v) {
      int64_t rss = 0;
      for (int i = 0; i < rss_runs; ++i) rss = std::max(rss, PeakRssKib(measured.programs[v]));
      const double program_ms = Median(measured.program_ms[v]);
      const double ratio = program_ms / null_ms;
      const double floor_ratio = program_ms / floor_ms;
      worst_ratio[v] = std::max(worst_ratio[v], ratio);
      worst_floor_ratio[v] = std::max(worst_floor_ratio[v], floor_ratio);
      worst_rss[v] = std::max(worst_rss[v], rss);
      row.insert(row.end(), {Fixed(program_ms, 3), Fixed(ratio, 2), Fixed(floor_ratio, 2),
                             std::to_string(rss)});
    }
    int64_t null_rss = 0;
    for (int i = 0; i < rss_runs; ++i)
      null_rss = std::max(null_rss, PeakRssKib(measured.null_program));
    row.push_back(std::to_string(null_rss));
    table.push_back(row);
  }
  PrintTable(table);
  for (std::size_t v = 0; v < folders.size(); ++v) {
    std::printf(
        "%s: worst ratio to the null program %.2f (target <= 1.30: %s); to the floor %.2f "
        "(target <= 1.20: %s); worst peak RSS %lld KiB (target < 8192: %s)\n",
        folders.size() == 1 ? "programs"
                            : ("[" + std::to_string(v + 1) + "] " + folders[v]).c_str(),
        worst_ratio[v], worst_ratio[v] <= 1.30 ? "met" : "MISSED", worst_floor_ratio[v],
        worst_floor_ratio[v] <= 1.20 ? "met" : "MISSED", static_cast<long long>(worst_rss[v]),
        worst_rss[v] < 8192 ? "met" : "MISSED");
  }
  return 0;
}

}  // namespace
}  // namespace quillow::bench

int main(int argc, char** argv) {
  int rounds = 200;
  int rss_runs = 5;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--rss-runs") == 0 && i + 1 < argc) {
      rss_runs = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--programs") == 0 && i + 1 < argc) {
      folders.push_back(std::filesystem::absolute(argv[++i]).lexically_normal().string());
    } else {
      std::fprintf(stderr, "usage: %s [--rounds N] [--rss-runs N] [--programs DIR]...\n", argv[0]);
      return 2;
    }
  }
  if (folders.empty()) folders.push_back(quillow::bench::ProgramFolder());
  try {
    return quillow::bench::Run(rounds, rss_runs, folders);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "request-cost: %s\n", error.what());
    return 1;
  }
}
