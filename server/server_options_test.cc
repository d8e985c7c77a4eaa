#include "server/server_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillow::server {
namespace {

TEST(ParseServerOptions, ReadsEveryFlagForm) {
  Result<CommandLine> command_line =
      ParseServerOptions({"--port=0", "--listen", "::1", "--drive", "c=/srv/c", "--drive=D=/srv/d",
                          "--max-body", "1000", "--timeout-ms=250", "--server-admin", ""},
                         ServerOptions{});
  ASSERT_TRUE(command_line.ok()) << command_line.failure().detail;
  EXPECT_FALSE(command_line->help);
  const ServerOptions* options = &command_line->options;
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
      {"--colour", "red"},  {"--port"},          {"--port", "70000"}, {"--port", "8x"},
      {"--max-programs=0"}, {"--drive", "C:/x"}, {"--drive", "1=/x"}, {"--max-body", "-1"},
      {"--docroot="},       {"--min-rate", "0"},
  };
  for (const auto& args : cases) {
    Result<CommandLine> command_line = ParseServerOptions(args, ServerOptions{});
    EXPECT_FALSE(command_line.ok()) << args[0];
    EXPECT_FALSE(command_line.failure().detail.empty()) << args[0];
  }
}

}  // namespace
}  // namespace quillow::server
