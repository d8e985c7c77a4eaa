// The scratch folder, file writes and reports of the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace quillow::fuzz {

const std::string& ScratchFolder() {
  // Made at the first call; a static, so that a normal exit removes it.
  static const testing::TempFolder scratch("quillow-fuzz");
  return scratch.path();
}

void WriteWholeFile(const std::string& path, std::string_view data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  try {
    testing::WriteWholeFile(path, data);
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "quillow fuzz: %s\n", error.what());
    std::abort();
  }
}

void Broken(const char* promise, const char* file, int line, std::string_view detail) {
  std::fprintf(stderr, "\n%s:%d: broken promise: %s\n", file, line, promise);
  if (!detail.empty()) {
    std::fputs("  ", stderr);
    std::fwrite(detail.data(), 1, detail.size(), stderr);
    std::fputc('\n', stderr);
  }
  std::abort();
}

}  // namespace quillow::fuzz
