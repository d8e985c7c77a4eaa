#include "server/server_options.h"

#include <gmock/gmock.h>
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

// Every refusal names the flag, the value and the values it takes.
TEST(ParseServerOptions, RefusesBadCommandLinesSayingWhatIsTaken) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const Case cases[] = {
      {{"--colour", "red"}, "unknown option: --colour"},
      {{"--port"}, "--port: a value is missing (a whole number from 0 to 65535)"},
      {{"--port", "70000"}, "--port: bad value \"70000\": a whole number from 0 to 65535"},
      {{"--port", "8x"}, "--port: bad value \"8x\": a whole number from 0 to 65535"},
      {{"--max-programs=0"}, "--max-programs: bad value \"0\": a whole number from 1 to 1024"},
      {{"--min-rate", "0"}, "--min-rate: bad value \"0\": a whole number from 1 to 1073741824"},
      {{"--max-body", "-1"}, "--max-body: bad value \"-1\": a whole number from 0 to 2147483647"},
      {{"--max-spool", "lots"}, "--max-spool: bad value \"lots\": a whole number, 0 or more"},
      {{"--max-connections", "2000000"},
       "--max-connections: bad value \"2000000\": a whole number from 0 to 1000000"},
      {{"--drive", "C:/x"},
       "--drive: bad value \"C:/x\": LETTER=DIR, a drive letter, \"=\" and a folder"},
      {{"--drive", "1=/x"}, "--drive: bad value \"1=/x\": LETTER=DIR"},
      {{"--docroot="}, "--docroot: bad value \"\": a folder"},
      {{"--html-charset="}, "--html-charset: bad value \"\": a charset name"},
      {{"--listen", "localhost"},
       "--listen: bad value \"localhost\": a numeric IPv4 or IPv6 address (no host name)"},
      {{"--trusted-proxy", "10.0.0.0/8"},
       "--trusted-proxy: bad value \"10.0.0.0/8\": a numeric IPv4 or IPv6 address of one proxy, "
       "not a host name, a network, a port or a zone"},
      // A request with a body of --max-body that the budget cannot hold, its
      // folder, body and profile in whole blocks, could never be held: it
      // would be refused as if the server were busy, for ever.
      {{"--max-body", "300000000"},
       "--max-spool 268435456 cannot hold a request with a body of --max-body 300000000: it "
       "takes 300011712 bytes on disk"},
      {{"--max-spool", "1000000"}, "--max-spool 1000000 cannot hold a request with a body of"},
      // Below --max-spool, but past the three quarters a big request may hold.
      {{"--max-spool=10000000", "--max-body", "8388608"},
       "--max-spool 10000000 cannot hold a request with a body of --max-body 8388608"},
      // Even a request with no body takes three blocks.
      {{"--max-spool=100", "--max-body", "0"}, "it takes 12480 bytes on disk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Result<CommandLine> command_line = ParseServerOptions(c.args, ServerOptions{});
    ASSERT_FALSE(command_line.ok());
    EXPECT_THAT(command_line.failure().detail, ::testing::HasSubstr(c.says));
  }
  // A body whose request the budget can hold is taken, and so is an address to listen
  // on that needs no look-up.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--max-spool", "16777216", "--max-body", "8388608"},
        std::vector<std::string>{"--max-spool", "12480", "--max-body", "4096"},
        std::vector<std::string>{"--listen", "::"},
        std::vector<std::string>{"--listen", "0.0.0.0"}}) {
    EXPECT_TRUE(ParseServerOptions(args, ServerOptions{}).ok()) << args[1];
  }
}

// The connections in all, from the options and what the system allows.
TEST(SizeConnections, TakesWhatTheDescriptorAndProcessLimitsLeaveRoomFor) {
  struct Case {
    const char* label;
    int max_connections;  // --max-connections
    SystemLimits limits;
    int connections;
    std::string note;  // a part of it; "" for none
  };
  auto limits = [](uint64_t descriptors, std::optional<uint64_t> processes = std::nullopt,
                   uint64_t in_use = 0) {
    SystemLimits system;
    system.descriptors = descriptors;
    system.processes = processes;
    system.processes_in_use = in_use;
    return system;
  };
  // With --max-programs 4: each connection 4 descriptors beside 64 kept, a
  // thread beside the user's own, the programs and 16 kept.
  const Case cases[] = {
      {"roomy limits", 0, limits(1 << 20, 1 << 20, 300), 4096, ""},
      {"no process limit", 0, limits(20000), 4096, ""},
      {"the descriptors hold them", 0, limits(1024), 240,
       "the descriptor limit (1024) leaves room for 240 connections in all"},
      {"the processes hold them", 0, limits(20000, 300, 20), 260,
       "the process limit (300, of which the server's user has 20 in use, and 4 kept for the "
       "programs) leaves room for 260 connections in all"},
      {"the lower of the two", 0, limits(1024, 300, 100), 180, "the process limit (300"},
      {"no room at all: the fewest", 0, limits(40, 30, 25), 16, "leaves room for 16"},
      {"an asked number the limits allow", 5000, limits(1 << 20), 5000, ""},
      {"an asked number below the fewest", 8, limits(40, 30, 25), 8, ""},
      {"an asked number the descriptors do not allow", 5000, limits(4096), 1008,
       "--max-connections 5000 lowered to 1008: the descriptor limit (4096) leaves room for no "
       "more"},
      {"an asked number the processes do not allow", 1000, limits(1 << 20, 500, 80), 400,
       "--max-connections 1000 lowered to 400: the process limit (500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ServerOptions options;
    options.max_programs = 4;
    options.max_connections = c.max_connections;
    ConnectionCount count = SizeConnections(options, c.limits);
    EXPECT_EQ(count.connections, c.connections);
    if (c.note.empty()) {
      EXPECT_EQ(count.note, "");
    } else {
      EXPECT_THAT(count.note, ::testing::HasSubstr(c.note));
    }
  }
  // Room is kept for each program.
  ServerOptions options;
  options.max_programs = 100;
  EXPECT_EQ(SizeConnections(options, limits(20000, 300, 20)).connections, 164);
}

}  // namespace
}  // namespace quillow::server
