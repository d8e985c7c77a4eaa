#include "server/server_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillow::server {
namespace {

TEST(ParseServerOptions, ReadsEveryFlagForm) {
  std::string error;
  bool help = false;
  auto options =
      ParseServerOptions({"--port=0", "--listen", "::1", "--drive", "c=/srv/c", "--drive=D=/srv/d",
                          "--max-body", "1000", "--timeout-ms=250", "--server-admin", ""},
                         ServerOptions{}, &error, &help);
  ASSERT_TRUE(options.has_value()) << error;
  EXPECT_EQ(options->port, 0);
  EXPECT_EQ(options->listen_address, "::1");
  EXPECT_EQ(options->max_body, 1000);
  EXPECT_EQ(options->timeout_ms, 250);
  EXPECT_EQ(options->server_admin, "");
  EXPECT_EQ(options->drives,
            (std::vector<std::pair<char, std::string>>{{'C', "/srv/c"}, {'D', "/srv/d"}}));
  EXPECT_EQ(options->max_programs, ServerOptions{}.max_programs);
}

TEST(ParseServerOptions, RefusesBadCommandLines) {
  const std::vector<std::vector<std::string>> cases = {
      {"--colour", "red"}, {"--port"},           {"--port", "70000"},
      {"--port", "8x"},    {"--max-programs=0"}, {"--drive", "C:/x"},
      {"--drive", "1=/x"}, {"--max-body", "-1"}, {"--docroot="},
  };
  for (const auto& args : cases) {
    std::string error;
    bool help = false;
    EXPECT_FALSE(ParseServerOptions(args, ServerOptions{}, &error, &help).has_value()) << args[0];
    EXPECT_FALSE(error.empty()) << args[0];
  }
}

}  // namespace
}  // namespace quillow::server
