// What every fuzz target of the readers shares: a scratch folder of its own
// that goes when the process ends, whole-file writes, and the report of a
// broken promise (which ends the run as a crash, so libFuzzer keeps the input).
#ifndef QUILLOW_FUZZ_FUZZ_SUPPORT_H_
#define QUILLOW_FUZZ_FUZZ_SUPPORT_H_

#include <string>
#include <string_view>

namespace quillow::fuzz {

// A fresh folder under $TMPDIR (or /tmp), made at the first call and removed
// with everything in it when the process exits normally.
const std::string& ScratchFolder();

// Makes the folders of path as needed and writes data as the whole file.
void WriteWholeFile(const std::string& path, std::string_view data);

// Reports a promise of the code under test that did not hold, and aborts.
[[noreturn]] void Broken(const char* promise, const char* file, int line,
                         std::string_view detail = {});

}  // namespace quillow::fuzz

// FUZZ_EXPECT(condition[, detail]): the code under test promises condition.
#define FUZZ_EXPECT(condition, ...) \
  ((condition)                      \
       ? (void)0                    \
       : ::quillow::fuzz::Broken(#condition, __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__))

#endif  // QUILLOW_FUZZ_FUZZ_SUPPORT_H_
