// log-cost: what the server's log does with each line, on Google Benchmark:
// the shape a line is counted under (ShapeOf, taken under the log's mutex)
// and the bytes made fit for the log (Printable), on a request's line and
// on the longest failure detail a line carries (kMaxLoggedDetail, 400
// bytes); and a whole line added to a log whose shape has had its lines for
// the second, as a flood of one failure is.
//
//   log-cost [Google Benchmark's options, e.g. --benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <string>

#include "server/server_log.h"

namespace quillow::server {
namespace {

const std::string kRequestLine = "2001:db8:1:2::a8ab POST /cgi-win/wayPick.exe 200 811 7ms";

// A failure's detail of hexadecimal letters and digits, as a program's
// notice or a client's text may be, cut at the most a line carries.
std::string LongDetail() {
  std::string detail = "error: POST /cgi-win/wayPick.exe: ";
  while (detail.size() < kMaxLoggedDetail) detail += "deadbeefcafe0123";
  return detail.substr(0, kMaxLoggedDetail);
}

// A program's notice of 400 bytes, letters beyond ASCII in it.
std::string LongNotice() {
  std::string notice;
  while (notice.size() < kMaxLoggedDetail) notice += "Aucun suivant n'a \u00e9t\u00e9 trouv\u00e9 ";
  return notice.substr(0, kMaxLoggedDetail);
}

void ShapeOfRequestLine(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ShapeOf(kRequestLine));
}
BENCHMARK(ShapeOfRequestLine);

void ShapeOfLongDetail(benchmark::State& state) {
  const std::string line = LongDetail();
  for (auto _ : state) benchmark::DoNotOptimize(ShapeOf(line));
}
BENCHMARK(ShapeOfLongDetail);

void PrintableLongNotice(benchmark::State& state) {
  const std::string notice = LongNotice();
  for (auto _ : state) benchmark::DoNotOptimize(Printable(notice, kMaxLoggedDetail));
}
BENCHMARK(PrintableLongNotice);

void AddLongDetailToAFloodedLog(benchmark::State& state) {
  LogCollapser log([](const std::string&) {});
  const std::string line = LongDetail();
  const LogCollapser::Clock::time_point now = LogCollapser::Clock::now();
  for (auto _ : state) log.Add(line, now);
}
BENCHMARK(AddLongDetailToAFloodedLog);

}  // namespace
}  // namespace quillow::server

BENCHMARK_MAIN();
