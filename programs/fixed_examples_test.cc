// The picture folder of aboutStep's examples page: the image server comes from
// the environment, with a local default.
#include "programs/fixed_examples.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace quillow {
namespace {

// Sets (or unsets) the image server for the life of the object.
class ImageHostSetting {
 public:
  explicit ImageHostSetting(std::optional<std::string> host) {
    if (const char* previous = getenv(kImageHostVariable)) previous_ = previous;
    if (host) {
      setenv(kImageHostVariable, host->c_str(), 1);
    } else {
      unsetenv(kImageHostVariable);
    }
  }
  ~ImageHostSetting() {
    if (previous_) {
      setenv(kImageHostVariable, previous_->c_str(), 1);
    } else {
      unsetenv(kImageHostVariable);
    }
  }

 private:
  std::optional<std::string> previous_;
};

TEST(FixedExampleImageBase, PutsTheImageServerBeforeTheFixedFolder) {
  const struct {
    const char* label;
    std::optional<std::string> host;
    std::string base;
  } cases[] = {
      {"unset", std::nullopt, "http://127.0.0.1:8080/VoraProjWeb/images/MyImage/ExeImage"},
      {"empty", "", "http://127.0.0.1:8080/VoraProjWeb/images/MyImage/ExeImage"},
      {"set", "images.example.org:81",
       "http://images.example.org:81/VoraProjWeb/images/MyImage/ExeImage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ImageHostSetting setting(c.host);
    EXPECT_EQ(FixedExampleImageBase(), c.base);
  }
}

}  // namespace
}  // namespace quillow
