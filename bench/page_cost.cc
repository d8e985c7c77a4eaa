// page-cost: the heaviest pages on a large process model, at full size and at
// a smaller scale, side by side.
//
//   page-cost [--rounds N] [--scale F] [--prepare DIR] [--programs DIR]...
//
// Builds the model at scale 1 and at scale F (1/4 unless told) under a
// temporary drive C of each, then runs every page at both sizes, and the null
// program, in rounds shuffled each time. Printed per page: median wall time
// and output bytes at both sizes, their ratios, and the ratio of ratios (time
// growth over output growth; 1 or less: the page grows no faster than what it
// writes), once for the whole time and once for the time over the null
// program (the page's own work without the cost of starting a process).
// With --prepare, the models and requests are written under DIR and kept, and
// the command of each page is printed (to run it under perf or valgrind).
// With --programs given more than once, the programs of each folder (another
// build's cgi-win/) run in the same rounds, one table each.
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
#include "bench/large_model.h"

#ifndef QUILLOW_SCHEMA_SQL
#error "QUILLOW_SCHEMA_SQL must name the schema script"
#endif

namespace quillow::bench {
namespace {

struct Page {
  std::string label;
  testing::CgiCall call;
  std::string counted;  // a piece the page writes once per entry of its list
  int expected = 0;     // how many times
};

std::vector<Page> HeavyPages(const ModelShape& shape) {
  std::vector<std::string> situations, intentions;
  std::string methods_chain = ";";
  std::vector<std::string> methods;
  for (int i = 1; i <= shape.chosen; ++i) {
    situations.push_back(SituationName(i));
    intentions.push_back(IntentionName(i));
  }
  for (int m = 1; m <= shape.methods; ++m) {
    methods.push_back(std::to_string(m));
    methods_chain += std::to_string(m) + ";";
  }
  auto matching = [&](const std::string& or_and) {
    testing::CgiCall call{.program = "matchPick"};
    AddRepeatedField(call.form, "sitList", situations);
    call.form.emplace_back("OR_AND", or_and);
    AddRepeatedField(call.form, "goalPick", intentions);
    call.form.emplace_back("ChaineMeth", methods_chain);
    return call;
  };
  testing::CgiCall selection{.program = "goalPick"};
  AddRepeatedField(selection.form, "methods", methods);
  auto code = [](int value) { return std::to_string(value); };
  const std::string entry = "NAME=\"EntryStep\"";
  const std::string component = "NAME=\"Components\"";
  const std::string alternative = "NAME=\"Alternatives\"";
  return {
      // And: the contexts of situation k and intention k. Or: those and the
      // contexts of the situation alone; of the intention alone.
      {"matchPick And, all methods", matching("And"), entry, shape.chosen},
      {"matchPick Or, all methods", matching("Or"), entry, 3 * shape.chosen},
      {"goalPick, all methods", selection, "<option>", 0},
      {"entryStep big plan",
       {.program = "entryStep", .form = {{"EntryStep", code(shape.big_plan)}}},
       component,
       shape.big},
      {"schemeStep GlobalV big plan",
       {.program = "schemeStep", .form = {{"HidVar", "GlobalV"}, {"HidCxt", code(shape.big_plan)}}},
       component,
       shape.big},
      {"entryStep big choice",
       {.program = "entryStep", .form = {{"EntryStep", code(shape.big_choice)}}},
       alternative,
       shape.big},
      {"forkStep HowTo big choice",
       {.program = "forkStep", .form = {{"HidVar", "HowTo"}, {"HidCxt", code(shape.big_choice)}}},
       alternative,
       shape.big},
      {"actStep Next, many steps",
       {.program = "actStep", .form = {{"HidVar", "Next"}, {"HidCxt", code(shape.stepped)}}},
       "NAME=\"NextStep\"",
       shape.big},
  };
}

int Occurrences(const std::string& text, const std::string& piece) {
  int count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos;
       at = text.find(piece, at + piece.size())) {
    ++count;
  }
  return count;
}

struct Size {
  double scale = 1;
  std::string drive_c = "";
  ModelShape shape = {};
  std::vector<Page> pages = {};
  std::vector<PreparedRequest> prepared = {};
  std::vector<std::vector<std::vector<double>>> ms = {};  // per program folder, per page
  std::vector<std::size_t> bytes = {};                    // per page
  Launch null_program = {};
  std::vector<double> null_ms = {};
};

void PrepareSize(Size& size, const std::string& root) {
  size.drive_c = root + "/drive-c";
  std::filesystem::create_directories(size.drive_c + "/configWeb");
  std::filesystem::create_directories(size.drive_c + "/VoraProj/AccessBase");
  WriteWholeFile(size.drive_c + "/configWeb/siteLedger.dat",
                 "\"C:\\VoraProj\\AccessBase\\contextes.mdb\",\"/images\",\"/cgi-win\"\r\n");
  size.shape = ShapeAt(size.scale);
  WriteLargeModel(size.drive_c + "/VoraProj/AccessBase/contextes.mdb", QUILLOW_SCHEMA_SQL,
                  size.shape);
  size.pages = HeavyPages(size.shape);
  for (const Page& page : size.pages) {
    size.prepared.push_back(PrepareRequest({page.label, page.call}, root));
  }
  size.bytes.resize(size.pages.size());
  size.null_program =
      LaunchFor(BenchFolder() + "/cgi-win/nullProgram.exe", size.prepared.front(), size.drive_c);
}

Launch PageLaunch(const Size& size, const std::string& folder, std::size_t page) {
  return LaunchFor(folder + "/" + size.pages[page].call.program + ".exe", size.prepared[page],
                   size.drive_c);
}

// Runs each page once and checks its output: a page, not the error response,
// with as many entries as the model gives it.
bool CheckPages(Size& size, const std::string& folder) {
  bool good = true;
  for (std::size_t i = 0; i < size.pages.size(); ++i) {
    const PreparedRequest& prepared = size.prepared[i];
    std::filesystem::remove(prepared.output_path);
    const RunResult result = RunTimed(PageLaunch(size, folder, i));
    const std::string page =
        std::filesystem::exists(prepared.output_path) ? ReadWholeFile(prepared.output_path) : "";
    const Page& expected = size.pages[i];
    const int entries = Occurrences(page, expected.counted);
    if (result.exit_status != 0 || !page.starts_with("Content-type: text/html\r\n") ||
        (expected.expected > 0 && entries != expected.expected)) {
      std::fprintf(stderr,
                   "page-cost: %s at scale %g: exit status %d, %d entries where %d were "
                   "expected:\n%.600s\n",
                   expected.label.c_str(), size.scale, result.exit_status, entries,
                   expected.expected, page.c_str());
      good = false;
    }
    if (size.bytes[i] != 0 && size.bytes[i] != page.size()) {
      std::fprintf(stderr, "page-cost: %s at scale %g: %zu bytes from %s, %zu before\n",
                   expected.label.c_str(), size.scale, page.size(), folder.c_str(), size.bytes[i]);
    }
    size.bytes[i] = page.size();
  }
  return good;
}

int Run(int rounds, double small_scale, const std::string& prepare_folder,
        const std::vector<std::string>& folders) {
  testing::TempFolder scratch;
  const std::string folder = prepare_folder.empty() ? scratch.path() : prepare_folder;
  std::vector<Size> sizes = {{.scale = 1.0}, {.scale = small_scale}};
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    const std::string root = folder + "/size-" + std::to_string(s);
    std::filesystem::create_directories(root);
    PrepareSize(sizes[s], root);
    sizes[s].ms.assign(folders.size(), std::vector<std::vector<double>>(sizes[s].pages.size()));
    for (const std::string& programs : folders) {
      if (!CheckPages(sizes[s], programs)) return 1;
    }
  }
  if (!prepare_folder.empty()) {
    for (const Size& size : sizes) {
      for (std::size_t i = 0; i < size.pages.size(); ++i) {
        const Launch launch = PageLaunch(size, folders.front(), i);
        std::printf("# %s, scale %g\ncd %s && env -i %s %s %s\n", size.pages[i].label.c_str(),
                    size.scale, launch.working_folder.c_str(), launch.environment[0].c_str(),
                    launch.executable.c_str(), launch.arguments[0].c_str());
      }
    }
    return 0;
  }

  // (size, folder, page): page -1 is the null program (once per size).
  struct Run {
    std::size_t size;
    std::size_t folder;
    int page;
  };
  std::vector<Run> order;
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    order.push_back({s, 0, -1});
    for (std::size_t f = 0; f < folders.size(); ++f) {
      for (int page = 0; page < static_cast<int>(sizes[s].pages.size()); ++page) {
        order.push_back({s, f, page});
      }
    }
  }
  std::mt19937 shuffle(2024);
  const int warmup = 2;
  for (int round = 0; round < warmup + rounds; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (const Run& run : order) {
      Size& size = sizes[run.size];
      if (run.page >= 0) std::filesystem::remove(size.prepared[run.page].output_path);
      const RunResult result = RunTimed(
          run.page < 0 ? size.null_program : PageLaunch(size, folders[run.folder], run.page));
      if (result.exit_status != 0) {
        std::fprintf(stderr, "page-cost: exit status %d\n", result.exit_status);
        return 1;
      }
      if (round < warmup) continue;
      (run.page < 0 ? size.null_ms : size.ms[run.folder][run.page]).push_back(result.wall_ms);
    }
  }

  const Size& full = sizes[0];
  const Size& small = sizes[1];
  const double full_null = Median(full.null_ms);
  const double small_null = Median(small.null_ms);
  std::printf("page-cost: %d rounds, medians of wall time per request; nproc %d\n", rounds,
              ProcessorCount());
  std::printf("full model: %d contexts, %d methods, %d situations, %d intentions, lists of %d\n",
              full.shape.contexts, full.shape.methods, full.shape.situations, full.shape.intentions,
              full.shape.big);
  std::printf(
      "small model (scale %g): %d contexts, %d methods, %d situations, %d intentions, "
      "lists of %d\n",
      small.scale, small.shape.contexts, small.shape.methods, small.shape.situations,
      small.shape.intentions, small.shape.big);
  std::printf("null program: %.3f ms (full), %.3f ms (small)\n", full_null, small_null);
  for (std::size_t f = 0; f < folders.size(); ++f) {
    if (folders.size() > 1) std::printf("programs of %s:\n", folders[f].c_str());
    std::vector<std::vector<std::string>> table = {
        {"page", "full ms", "full bytes", "small ms", "small bytes", "ms ratio", "bytes ratio",
         "ratio of ratios", "own ms full", "own ms small", "own ratio of ratios"}};
    double worst_ms = 0;
    for (std::size_t i = 0; i < full.pages.size(); ++i) {
      const double full_ms = Median(full.ms[f][i]);
      const double small_ms = Median(small.ms[f][i]);
      const double bytes_ratio =
          static_cast<double>(full.bytes[i]) / static_cast<double>(small.bytes[i]);
      const double own_full = std::max(full_ms - full_null, 0.001);
      const double own_small = std::max(small_ms - small_null, 0.001);
      worst_ms = std::max(worst_ms, full_ms);
      table.push_back({full.pages[i].label, Fixed(full_ms, 2), std::to_string(full.bytes[i]),
                       Fixed(small_ms, 2), std::to_string(small.bytes[i]),
                       Fixed(full_ms / small_ms, 2), Fixed(bytes_ratio, 2),
                       Fixed(full_ms / small_ms / bytes_ratio, 2), Fixed(own_full, 2),
                       Fixed(own_small, 2), Fixed(own_full / own_small / bytes_ratio, 2)});
    }
    PrintTable(table);
    std::printf("slowest page at full size %.2f ms (target < 50 ms: %s)\n", worst_ms,
                worst_ms < 50 ? "met" : "MISSED");
  }
  return 0;
}

}  // namespace
}  // namespace quillow::bench

int main(int argc, char** argv) {
  int rounds = 20;
  double scale = 0.25;
  std::string prepare_folder;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
      rounds = std::max(1, std::atoi(argv[++i]));
    } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      scale = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--programs") == 0 && i + 1 < argc) {
      folders.push_back(std::filesystem::absolute(argv[++i]).lexically_normal().string());
    } else if (std::strcmp(argv[i], "--prepare") == 0 && i + 1 < argc) {
      prepare_folder = std::filesystem::absolute(argv[++i]).lexically_normal().string();
    } else {
      std::fprintf(stderr,
                   "usage: %s [--rounds N] [--scale F] [--prepare DIR] [--programs DIR]...\n",
                   argv[0]);
      return 2;
    }
  }
  if (!(scale > 0 && scale < 1)) {
    std::fprintf(stderr, "page-cost: the smaller scale must lie between 0 and 1\n");
    return 2;
  }
  if (folders.empty()) folders.push_back(quillow::bench::ProgramFolder());
  try {
    return quillow::bench::Run(rounds, scale, prepare_folder, folders);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "page-cost: %s\n", error.what());
    return 1;
  }
}
