// Builds a sample database file from SQL scripts: build_database <output>
// <script>... runs each UTF-8 script, in order, against a fresh SQLite file.
// Used by the build to make the sample guidance database and the test
// database; any failure leaves no output file behind.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/sqlite_writer.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: build_database <output> <script>...\n";
    return 2;
  }
  try {
    quillow::testing::BuildDatabaseFile(argv[1], std::vector<std::string>(argv + 2, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << error.what() << "\n";
    return 1;
  }
  return 0;
}
