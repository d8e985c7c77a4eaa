// Command-line flags of the web server.
#include "server/server_options.h"

#include <netdb.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <filesystem>
#include <functional>
#include <map>

#include "server/client_address.h"
#include "server/connection_rules.h"
#include "server/file_paths.h"

namespace quillow::server {
namespace {

// The connections in all when the limits leave room for them.
constexpr int kMostConnections = 4096;
// And when they leave room for fewer, or none.
constexpr int kFewestConnections = 16;
// Descriptors of one connection at most, and those kept for the server's
// own files and the library's.
constexpr uint64_t kDescriptorsPerConnection = 4;
// These are subtracted before the division: a descriptor limit of 1024 leaves (1024 - 64) / 4 =
// 240 connections, and a limit of 64 or less leaves none.
constexpr uint64_t kReservedDescriptors = 64;
// Processes and threads kept beside the connections' threads and the
// programs: the server's own threads (the listening thread, the watchdog),
// and a margin for the user's others that come and go.
constexpr uint64_t kReservedProcesses = 16;

// std::from_chars reads base 10 and must consume the whole text, so an empty text, a leading blank
// or "+", a trailing unit or a number past int64_t fails. value is written only when the number
// also lies within low and high.
bool ParseNumber(const std::string& text, int64_t low, int64_t high, int64_t* value) {
  int64_t parsed = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if (parsed < low || parsed > high) return false;
  *value = parsed;
  return true;
}

// Replaces the path with its real form only when that form is a folder; otherwise the path stays
// as given, and the message names the flag and that path.
Result<void> RealFolder(const std::string& flag, std::string* path) {
  std::optional<std::string> real = RealPath(*path);
  if (!real || !IsFolder(*real)) return ServerFailure(flag + ": " + *path + " is no folder");
  *path = *real;
  return Result<void>();
}

// An address the server can listen on, as the listening socket reads it:
// numeric, never a host name to look up.
bool IsNumericAddress(const std::string& text) {
  // AI_NUMERICHOST makes getaddrinfo refuse a host name instead of looking it up. An empty text is
  // refused before the call, and the list is freed only after a successful call has made one.
  addrinfo hints{};
  hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (text.empty() || ::getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0) return false;
  ::freeaddrinfo(found);
  return true;
}

// A path that goes into a program's command line and profile intact: the
// command line splits at blanks and the profile is read in windows-1252.
bool IsPlainPath(const std::string& path) {
  // Refuses the blank and every byte below it, DEL, and every byte from 0x80, leaving printable
  // ASCII without spaces.
  for (unsigned char c : path) {
    if (c <= 0x20 || c >= 0x7f) return false;
  }
  return true;
}

}  // namespace

// Worked through: 1024 descriptors give 240. A process limit of 500, with 200 in use, 4 programs
// and 16 reserved, keeps 220 and leaves 280. So room is 240 and the cause is the descriptor limit.
// With --max-connections 0 the count is 240, with a note; with 1000 it is lowered to 240, with a
// note; with 10 it stays 10, since an asked count is only ever lowered.
ConnectionCount SizeConnections(const ServerOptions& options, const SystemLimits& limits) {
  const uint64_t by_descriptors =
      limits.descriptors > kReservedDescriptors
          ? (limits.descriptors - kReservedDescriptors) / kDescriptorsPerConnection
          : 0;
  // With no process limit, by_processes stays at UINT64_MAX, so by_descriptors <= by_processes
  // always holds below, and the branch that reads *limits.processes is never taken.
  uint64_t by_processes = UINT64_MAX;
  if (limits.processes) {
    const uint64_t kept =
        limits.processes_in_use + static_cast<uint64_t>(options.max_programs) + kReservedProcesses;
    // The comparison comes first because the values are unsigned and the subtraction would
    // otherwise wrap.
    by_processes = *limits.processes > kept ? *limits.processes - kept : 0;
  }
  const uint64_t room = std::min(by_descriptors, by_processes);
  const std::string cause =
      by_descriptors <= by_processes
          ? "the descriptor limit (" + std::to_string(limits.descriptors) + ")"
          : "the process limit (" + std::to_string(*limits.processes) + ", of which the server's " +
                "user has " + std::to_string(limits.processes_in_use) + " in use, and " +
                std::to_string(options.max_programs) + " kept for the programs)";
  // max_connections is parsed between 0 and 1000000, so the cast keeps its value.
  const auto asked = static_cast<uint64_t>(options.max_connections);
  ConnectionCount count;
  if (asked > 0) {
    // Room under 16 is raised to 16, but a smaller asked count still wins; the result never
    // exceeds the asked count, so it fits an int.
    count.connections = static_cast<int>(
        std::min(asked, std::max(room, static_cast<uint64_t>(kFewestConnections))));
    if (static_cast<uint64_t>(count.connections) < asked) {
      count.note = "--max-connections " + std::to_string(asked) + " lowered to " +
                   std::to_string(count.connections) + ": " + cause + " leaves room for no more";
    }
    return count;
  }
  // Without an asked count, room is held between 16 and 4096, and only a count under 4096 gets a
  // note.
  count.connections = static_cast<int>(std::clamp(room, static_cast<uint64_t>(kFewestConnections),
                                                  static_cast<uint64_t>(kMostConnections)));
  if (count.connections < kMostConnections) {
    count.note =
        cause + " leaves room for " + std::to_string(count.connections) + " connections in all";
  }
  return count;
}

std::string UsageText() {
  return "usage: quillow-server [options]\n"
         "  --programs DIR      folder of the <name>.exe programs under /cgi-win/\n"
         "                      (cgi-win beside the server)\n"
         "  --docroot DIR       the site's document folder (site/docroot beside the server)\n"
         "  --listen ADDR       address to listen on (127.0.0.1)\n"
         "  --port N            port (8080); 0 picks a free one\n"
         "  --max-programs N    programs running at once (4); more requests wait\n"
         "  --timeout-ms N      run time of one program (30000)\n"
         "  --max-output BYTES  largest program output (8388608)\n"
         "  --max-body BYTES    largest request body (8388608; its request must fit in three\n"
         "                      quarters of --max-spool)\n"
         "  --max-header BYTES  largest request header fields (16384)\n"
         "  --max-fields N      most fields of one form (1000)\n"
         "  --max-file-parts N  most uploaded files of one form (16)\n"
         "  --max-per-address N most connections from one client address (32)\n"
         "  --trusted-proxy ADDR a proxy in front of the server (a numeric address; may\n"
         "                      be repeated): not held to the limits of one address, its\n"
         "                      requests taken to come from the address in X-Real-IP\n"
         "  --max-connections N connections in all (0: as many as the descriptor and\n"
         "                      process limits leave room for, up to 4096)\n"
         "  --idle-timeout-ms N time a connection is kept with no request (60000)\n"
         "  --header-timeout-ms N  time to send a whole request header, from its first\n"
         "                      byte (10000)\n"
         "  --body-timeout-ms N  first allowance to send a request body (20000)\n"
         "  --send-timeout-ms N  first allowance to read a reply, and the longest time a\n"
         "                      client may read none of it (20000)\n"
         "  --min-rate BYTES    bytes a second a client must send its body and read its\n"
         "                      reply once its first allowance is spent (500)\n"
         "  --max-spool BYTES   what program requests hold on disk at once, in all\n"
         "                      (268435456); more are refused with 503 until some\n"
         "                      are done\n"
         "  --tmpdir DIR        where request folders are made ($TMPDIR or /tmp)\n"
         "  --drive LETTER=DIR  the folder of a drive letter for the programs, never\n"
         "                      served (drive C: site/drive-c beside the server)\n"
         "  --server-admin TEXT the administrator's address given to the programs\n"
         "  --server-name TEXT  the server's name given to the programs\n"
         "  --html-charset NAME charset of static .htm/.html pages (none: their meta)\n";
}

// Each argument is either --name=value or --name followed by its value in the next argument,
// looked up in one table. The first argument refused ends the parse with its message. Once every
// argument is set, the spool budget is checked against the largest body.
Result<CommandLine> ParseServerOptions(const std::vector<std::string>& args,
                                       ServerOptions defaults) {
  ServerOptions options = std::move(defaults);
  // Each flag's setter, false for a value it does not take, and the form of
  // the values it takes, said when it refuses one.
  struct Flag {
    std::function<bool(const std::string&)> set;
    std::string accepted;
  };
  // Generic over the field's pointer type: the range check runs on int64_t before the cast to the
  // field's type, so each range given below must fit its field. A high of INT64_MAX is described
  // as "N or more".
  auto number = [](int64_t low, int64_t high, auto* field) {
    return Flag{[=](const std::string& text) {
                  int64_t value = 0;
                  if (!ParseNumber(text, low, high, &value)) return false;
                  *field = static_cast<std::remove_pointer_t<decltype(field)>>(value);
                  return true;
                },
                high == INT64_MAX
                    ? "a whole number, " + std::to_string(low) + " or more"
                    : "a whole number from " + std::to_string(low) + " to " + std::to_string(high)};
  };
  auto text = [](std::string* field) {
    return Flag{[=](const std::string& value) {
                  *field = value;
                  return true;
                },
                "any text"};
  };
  // The field is written even for an empty value, but the false return fails the whole parse, so
  // that value is never used.
  auto non_empty = [](std::string* field, std::string accepted) {
    return Flag{[=](const std::string& value) {
                  *field = value;
                  return !value.empty();
                },
                std::move(accepted)};
  };
  // Sizes stay within the 32-bit lengths of the programs' profile fields.
  const std::map<std::string, Flag> flags = {
      {"--programs", non_empty(&options.programs_folder, "a folder")},
      {"--docroot", non_empty(&options.docroot, "a folder")},
      {"--listen", Flag{[&options](const std::string& value) {
                          options.listen_address = value;
                          return IsNumericAddress(value);
                        },
                        "a numeric IPv4 or IPv6 address (no host name)"}},
      {"--port", number(0, 65535, &options.port)},
      {"--max-programs", number(1, 1024, &options.max_programs)},
      {"--timeout-ms", number(1, 24LL * 3600 * 1000, &options.timeout_ms)},
      {"--max-output", number(0, INT32_MAX, &options.max_output)},
      {"--max-body", number(0, INT32_MAX, &options.max_body)},
      {"--max-header", number(1, 1 << 20, &options.max_header)},
      {"--max-fields", number(1, 1000000, &options.max_fields)},
      {"--max-file-parts", number(0, 10000, &options.max_file_parts)},
      {"--max-per-address", number(1, 100000, &options.max_per_address)},
      {"--max-connections", number(0, 1000000, &options.max_connections)},
      {"--idle-timeout-ms", number(1, 3600 * 1000, &options.idle_timeout_ms)},
      {"--header-timeout-ms", number(1, 3600 * 1000, &options.header_timeout_ms)},
      {"--body-timeout-ms", number(1, 3600 * 1000, &options.body_timeout_ms)},
      {"--send-timeout-ms", number(1, 3600 * 1000, &options.send_timeout_ms)},
      {"--min-rate", number(1, 1LL << 30, &options.min_rate)},
      {"--max-spool", number(0, INT64_MAX, &options.max_spool)},
      {"--tmpdir", non_empty(&options.tmpdir, "a folder")},
      {"--server-admin", text(&options.server_admin)},
      {"--server-name", text(&options.server_name)},
      {"--html-charset", non_empty(&options.html_charset, "a charset name")},
      {"--trusted-proxy",
       Flag{[&options](const std::string& value) {
              // Each repeat of the flag appends one more proxy; only an address that
              // CanonicalAddress gives back is kept, in the form it gives.
              std::optional<std::string> address = CanonicalAddress(value);
              if (address) options.trusted_proxies.push_back(*address);
              return address.has_value();
            },
            "a numeric IPv4 or IPv6 address of one proxy, not a host name, a network, a port "
            "or a zone"}},
      {"--drive", Flag{[&options](const std::string& value) {
                         // Needs a letter, "=" and at least one more character: "c=/srv/c" becomes
                         // drive C with folder "/srv/c", while "c=" and "cc=/x" are refused.
                         if (value.size() < 3 || value[1] != '=' ||
                             !std::isalpha(static_cast<unsigned char>(value[0]))) {
                           return false;
                         }
                         options.drives.emplace_back(
                             static_cast<char>(std::toupper(static_cast<unsigned char>(value[0]))),
                             value.substr(2));
                         return true;
                       },
                       "LETTER=DIR, a drive letter, \"=\" and a folder"}},
  };

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help is answered as soon as it is met: the arguments after it are not read, and the options
    // set by those before it come back with it.
    if (arg == "--help" || arg == "-h") {
      return CommandLine{std::move(options), true};
    }
    std::string name = arg;
    std::optional<std::string> value;
    // Only an argument starting with "--" is split, at its first "=": "--drive=D=/x" gives
    // "--drive" and "D=/x". Any other argument goes whole to the lookup and is an unknown option.
    if (size_t equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    auto flag = flags.find(name);
    if (flag == flags.end()) {
      return ServerFailure("unknown option: " + arg);
    }
    if (!value) {
      if (i + 1 >= args.size()) {
        return ServerFailure(name + ": a value is missing (" + flag->second.accepted + ")");
      }
      // The next argument is taken whatever it looks like: "--server-name --port" names the server
      // "--port".
      value = args[++i];
    }
    if (!flag->second.set(*value)) {
      return ServerFailure(name + ": bad value \"" + *value + "\": " + flag->second.accepted);
    }
  }
  // Blocks of 4096 bytes are the least the disk is counted in; the server
  // checks again with its file system's own once it has made its folder.
  if (Result<void> holds = CheckSpoolHoldsLargestBody(options, kLeastDiskBlock); !holds) {
    return holds.failure();
  }
  return CommandLine{std::move(options), false};
}

// The block size is a parameter, so the same test serves with 4096 while parsing and with a file
// system's own block size later.
Result<void> CheckSpoolHoldsLargestBody(const ServerOptions& options, uint64_t block) {
  // A body the budget cannot hold, with its request's folder and profile in
  // whole blocks, would be refused on an idle server as on a loaded one, for
  // ever.
  const uint64_t largest = RequestOnDisk(static_cast<uint64_t>(options.max_body), block);
  // max_spool and max_body are parsed as 0 or more, so the unsigned casts keep their values.
  const uint64_t spool = static_cast<uint64_t>(options.max_spool);
  // Passes when the largest request on disk fits the room that RoomFor grants a request of that
  // size out of the spool; the long message is built only on failure.
  if (largest <= ClientShares::RoomFor(spool, largest)) return Result<void>();
  return ServerFailure("--max-spool " + std::to_string(options.max_spool) +
                       " cannot hold a request with a body of --max-body " +
                       std::to_string(options.max_body) + ": it takes " + std::to_string(largest) +
                       " bytes on disk (its folder, body and profile in whole blocks of " +
                       std::to_string(block) + " bytes), and one of more than " +
                       std::to_string(ClientShares::kSmallRequest) +
                       " bytes may hold no more than three quarters of --max-spool; raise "
                       "--max-spool or lower --max-body");
}

// Resolves the three folders in turn and stops at the first that is no folder; the tmpdir test
// then runs on the path that RealPath gave back, not on the one typed.
Result<void> ResolveServerFolders(ServerOptions* options) {
  // The pairs carry pointers into options, so RealFolder's rewrite lands in the options
  // themselves, even though each pair is a copy.
  for (auto [flag, folder] :
       {std::pair{"--programs", &options->programs_folder},
        std::pair{"--docroot", &options->docroot}, std::pair{"--tmpdir", &options->tmpdir}}) {
    if (Result<void> real = RealFolder(flag, folder); !real) return real;
  }
  if (!IsPlainPath(options->tmpdir)) {
    return ServerFailure(
        "--tmpdir: " + options->tmpdir +
        " holds a blank, a control or a non-ASCII character that the programs cannot take");
  }
  // A drive folder is never refused here, even when it is missing; only the form of its path may
  // change.
  for (auto& [letter, folder] : options->drives) {
    // A drive folder that does not exist yet is passed on as written, made
    // absolute; it is compared as a real path when a request comes.
    if (std::optional<std::string> real = RealPath(folder)) {
      folder = *real;
    } else {
      std::error_code ignored;
      // The error_code form does not throw; on failure it gives an empty path, and the folder
      // stays as written. lexically_normal drops "." and folds ".." by text alone, without reading
      // the disk.
      std::filesystem::path absolute = std::filesystem::absolute(folder, ignored);
      if (!absolute.empty()) folder = absolute.lexically_normal().string();
    }
  }
  return Result<void>();
}

}  // namespace quillow::server
