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

TEST(ParseServerOptions, TrustedProxiesAreNumericAddresses) {
  struct Case {
    const char* label;
    std::vector<std::string> args;
    bool ok;
    std::vector<std::string> trusted;  // when ok, in their usual written form
  };
  const Case cases[] = {
      {"none by default", {}, true, {}},
      {"IPv4", {"--trusted-proxy", "127.0.0.1"}, true, {"127.0.0.1"}},
      {"repeated, in order",
       {"--trusted-proxy=10.0.0.2", "--trusted-proxy", "::1", "--trusted-proxy", "10.0.0.1"},
       true,
       {"10.0.0.2", "::1", "10.0.0.1"}},
      {"IPv6 as usually written",
       {"--trusted-proxy", "2001:DB8:0:0:0:0:0:7"},
       true,
       {"2001:db8::7"}},
      // A proxy that reaches a server listening on "::" over IPv4 shows as
      // a mapped address; both forms are one address.
      {"IPv4 mapped into IPv6", {"--trusted-proxy", "::ffff:192.0.2.9"}, true, {"192.0.2.9"}},
      {"a host name", {"--trusted-proxy", "localhost"}, false, {}},
      {"a port", {"--trusted-proxy", "127.0.0.1:80"}, false, {}},
      {"a network", {"--trusted-proxy", "10.0.0.0/8"}, false, {}},
      {"a short IPv4", {"--trusted-proxy", "10.1"}, false, {}},
      {"past 255", {"--trusted-proxy", "10.0.0.256"}, false, {}},
      {"a zone", {"--trusted-proxy", "fe80::1%eth0"}, false, {}},
      {"a bracketed IPv6", {"--trusted-proxy", "[::1]"}, false, {}},
      {"blanks", {"--trusted-proxy", " 127.0.0.1"}, false, {}},
      {"empty", {"--trusted-proxy="}, false, {}},
      {"no value", {"--trusted-proxy"}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Result<CommandLine> command_line = ParseServerOptions(c.args, ServerOptions{});
    ASSERT_EQ(command_line.ok(), c.ok);
    if (!c.ok) {
      EXPECT_NE(command_line.failure().detail.find("--trusted-proxy"), std::string::npos)
          << command_line.failure().detail;
      continue;
    }
    EXPECT_EQ(command_line->options.trusted_proxies, c.trusted);
  }
  EXPECT_NE(UsageText().find("--trusted-proxy"), std::string::npos);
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
