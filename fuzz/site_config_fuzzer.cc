// The site configuration reader on any siteLedger.dat.
//
// Promises checked: the reader either fails with a run-time error of its own
// or leaves fields that hold no line end, and the three picture addresses are
// the picture address and their segments.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "guidance/site_config.h"
#include "platform/errors.h"

namespace {

std::string drive_c;

bool HoldsLineEnd(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  drive_c = quillow::fuzz::ScratchFolder() + "/drive-c";
  ::setenv("QUILLOW_DRIVE_C", drive_c.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  using quillow::SiteConfig;
  quillow::fuzz::WriteWholeFile(drive_c + "/configWeb/siteLedger.dat",
                                std::string_view(reinterpret_cast<const char*>(bytes), size));
  SiteConfig = {};
  try {
    quillow::ReadSiteConfig();
  } catch (const quillow::RuntimeError& error) {
    // A group cut short: input past end of file. Nothing else is expected.
    FUZZ_EXPECT(error.number() == quillow::kInputPastEndOfFile, error.description());
    return 0;
  }
  FUZZ_EXPECT(!HoldsLineEnd(SiteConfig.DatabasePath));
  FUZZ_EXPECT(!HoldsLineEnd(SiteConfig.ImageBase));
  FUZZ_EXPECT(!HoldsLineEnd(SiteConfig.ActionBase));
  FUZZ_EXPECT(SiteConfig.SituationImageBase == SiteConfig.ImageBase + "/SitImage");
  FUZZ_EXPECT(SiteConfig.ContextImageBase == SiteConfig.ImageBase + "/CxtImage");
  FUZZ_EXPECT(SiteConfig.ExampleImageBase == SiteConfig.ImageBase + "/ExeImage");
  return 0;
}
