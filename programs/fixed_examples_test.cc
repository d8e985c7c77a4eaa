// The picture folder of aboutStep's examples page: the image server comes from
// the environment, with a local default.
#include "programs/fixed_examples.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/environment_setting.h"

namespace quillow {
namespace {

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
    testing::EnvironmentSetting setting(kImageHostVariable, c.host);
    EXPECT_EQ(FixedExampleImageBase(), c.base);
  }
}

}  // namespace
}  // namespace quillow
