// generate-model: writes the large process model of the page benchmarks into
// an SQLite file, at full size or scaled.
//
//   generate-model <output file> [--scale F]
//
// Prints the shape of the model: its counts and the codes of the big plan,
// the big choice and the context with the most next steps.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "bench/large_model.h"

#ifndef QUILLOW_SCHEMA_SQL
#error "QUILLOW_SCHEMA_SQL must name the schema script"
#endif

int main(int argc, char** argv) {
  const char* output = nullptr;
  double scale = 1.0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::atof(argv[++i]);
    } else if (output == nullptr && argv[i][0] != '-') {
      output = argv[i];
    } else {
      output = nullptr;
      break;
    }
  }
  if (output == nullptr || !(scale > 0)) {
    std::fprintf(stderr, "usage: %s <output file> [--scale F]\n", argv[0]);
    return 2;
  }
  try {
    const quillow::bench::ModelShape shape = quillow::bench::ShapeAt(scale);
    quillow::bench::WriteLargeModel(output, QUILLOW_SCHEMA_SQL, shape);
    std::printf(
        "%s: %d contexts, %d methods, %d situations, %d intentions; big plan %d, big choice %d "
        "(%d entries each), context %d with %d next steps within plan %d\n",
        output, shape.contexts, shape.methods, shape.situations, shape.intentions, shape.big_plan,
        shape.big_choice, shape.big, shape.stepped, shape.big, shape.stepped_plan);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "generate-model: %s\n", error.what());
    return 1;
  }
  return 0;
}
