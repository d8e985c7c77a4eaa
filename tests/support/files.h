// Whole-file reading and writing for tests, benchmarks and their tools.
#ifndef QUILLOW_TESTS_SUPPORT_FILES_H_
#define QUILLOW_TESTS_SUPPORT_FILES_H_

#include <string>
#include <string_view>

namespace quillow::testing {

// The file's bytes as stored. Throws std::runtime_error when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Replaces the file's content with these bytes (creating the file, not its
// folder). Throws std::runtime_error when it cannot be written.
void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace quillow::testing

#endif  // QUILLOW_TESTS_SUPPORT_FILES_H_
