// The scratch folder, file writes and reports of the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace quillow::fuzz {
namespace {

std::string* scratch = nullptr;

void RemoveScratch() {
  if (scratch == nullptr) return;
  std::error_code ignored;
  std::filesystem::remove_all(*scratch, ignored);
}

}  // namespace

const std::string& ScratchFolder() {
  if (scratch == nullptr) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quillow-fuzz-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
      std::perror("quillow fuzz: making the scratch folder");
      std::abort();
    }
    scratch = new std::string(name.data());
    std::atexit(RemoveScratch);
  }
  return *scratch;
}

void WriteWholeFile(const std::string& path, std::string_view data) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(data.data(), static_cast<std::streamsize>(data.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "quillow fuzz: cannot write %s\n", path.c_str());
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
