// What the benchmarks share: starting a program the way the web server does
// (its profile's path as the one argument, an environment of its own, a
// working folder, standard streams on /dev/null) and timing it to its end,
// measuring a program's peak memory through the small probe, and medians.
#ifndef QUILLOW_BENCH_BENCH_SUPPORT_H_
#define QUILLOW_BENCH_BENCH_SUPPORT_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/harness/cgi_harness.h"
#include "tests/support/files.h"

namespace quillow::bench {

// The folders the build gives the benchmarks.
std::string BuildFolder();    // the build folder (cgi-win/, site/, bench/)
std::string ProgramFolder();  // the ten programs
std::string BenchFolder();    // the benchmarks, the null programs and the probe

// A program to start: the executable, its arguments, its environment
// ("NAME=value" entries, nothing else) and its working folder.
struct Launch {
  std::string executable;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::string working_folder;
};

struct RunResult {
  double wall_ms = 0;    // from the start request to the reaped end
  int exit_status = -1;  // -N when signal N ended it
};

// Starts the program with posix_spawn and waits for its end with wait4.
RunResult RunTimed(const Launch& launch);

// Runs the program under the memory probe, a tiny static launcher whose own
// footprint is the only memory a fresh child inherits, and returns the
// child's peak resident set in KiB (its ru_maxrss). Measuring a child started
// from this larger process directly would report this process's peak.
int64_t PeakRssKib(const Launch& launch);

// The median of the samples (the mean of the two middle ones for an even count).
double Median(std::vector<double> samples);

using testing::ReadWholeFile;
using testing::WriteWholeFile;

// One request of a benchmark: a label for the tables and the call, whose
// profile is the one the program tests use (the usual sections the web
// server writes, the form in "Form Literal", the query string).
struct Request {
  std::string label;
  testing::CgiCall call;
};

// The values of a repeated field the way the browser posts them: name,
// name_1, name_2, ...
void AddRepeatedField(std::vector<std::pair<std::string, std::string>>& form,
                      const std::string& name, const std::vector<std::string>& values);

// A request folder under parent with request.ini written for the request;
// the program writes response.out there.
struct PreparedRequest {
  Request request;
  std::string folder;
  std::string profile_path;
  std::string output_path;
};
PreparedRequest PrepareRequest(const Request& request, const std::string& parent);

// The launch of executable for a prepared request, QUILLOW_DRIVE_C=drive_c.
Launch LaunchFor(const std::string& executable, const PreparedRequest& prepared,
                 const std::string& drive_c);

// "12.3" with the given number of decimals.
std::string Fixed(double value, int decimals);

// Prints the rows as a table, each column as wide as its widest cell; the
// first row is the heading. Columns after the first are right-aligned.
void PrintTable(const std::vector<std::vector<std::string>>& rows);

// The number of processors online.
int ProcessorCount();

}  // namespace quillow::bench

#endif  // QUILLOW_BENCH_BENCH_SUPPORT_H_
