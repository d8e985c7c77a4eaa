// The settings of the web server, each a command-line flag.
#ifndef QUILLOW_SERVER_SERVER_OPTIONS_H_
#define QUILLOW_SERVER_SERVER_OPTIONS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/result.h"

namespace quillow::server {

struct ServerOptions {
  std::string programs_folder;               // --programs: the folder of <name>.exe
  std::string docroot;                       // --docroot: the site's document folder
  std::string listen_address = "127.0.0.1";  // --listen
  int port = 8080;                           // --port; 0 picks a free port
  int max_programs = 4;                      // --max-programs running at once
  int64_t timeout_ms = 30000;                // --timeout-ms of one program run
  int64_t max_output = 8 << 20;              // --max-output bytes of a program's output
  int64_t max_body = 8 << 20;                // --max-body bytes of a request body
  int64_t max_header = 16 << 10;             // --max-header bytes of request header fields
  int64_t max_fields = 1000;                 // --max-fields of one form
  int64_t max_file_parts = 16;               // --max-file-parts: uploads of one form
  int max_per_address = 32;                  // --max-per-address: connections of one client
  // --max-connections in all; 0: as many as the descriptor and process limits
  // leave room for, up to 4096 (see SizeConnections).
  int max_connections = 0;
  int64_t idle_timeout_ms = 60000;  // --idle-timeout-ms: a connection with no request
  // --trusted-proxy ADDRESS, repeatable: proxies in front of the server
  // (nginx), each a numeric address in its CanonicalAddress form. Their
  // connections are not held to the limits of one client address, and their
  // requests are taken to come from the address they name in X-Real-IP.
  std::vector<std::string> trusted_proxies;
  int64_t header_timeout_ms = 10000;  // --header-timeout-ms: to receive a whole header
  // --body-timeout-ms: the first allowance to receive a request body, and
  // --send-timeout-ms: the first allowance to send a reply and the longest a
  // reply may go without the client taking a byte; each allowance grows by
  // one second for every --min-rate bytes received or taken.
  int64_t body_timeout_ms = 20000;
  int64_t send_timeout_ms = 20000;
  int64_t min_rate = 500;         // --min-rate: bytes a second
  int64_t max_spool = 256 << 20;  // --max-spool: bytes of bodies held at once
  // --tmpdir: where the server makes its own private folder of request folders.
  std::string tmpdir;
  // --drive LETTER=DIR: QUILLOW_DRIVE_<LETTER> for the programs (letter upper case).
  std::vector<std::pair<char, std::string>> drives;
  std::string server_admin = "webmaster@localhost";  // --server-admin
  std::string server_name;                           // --server-name; empty: the listen address
  std::string html_charset;  // --html-charset of static .htm/.html; none: the page decides
};

// What the command line asks for: the options, or the usage text.
struct CommandLine {
  ServerOptions options;
  bool help = false;  // --help
};

// Reads the flags ("--name VALUE" or "--name=VALUE") over the given defaults.
// A failure names an unknown flag, a missing or a bad value and the values
// the flag takes, or two settings that cannot go together.
Result<CommandLine> ParseServerOptions(const std::vector<std::string>& args,
                                       ServerOptions defaults);

// What the system allows the server, read as it starts.
struct SystemLimits {
  // The descriptors the server may open (the soft RLIMIT_NOFILE, once the
  // server has raised it to the hard one).
  uint64_t descriptors = 0;
  // The processes and threads the server's user may have (the soft
  // RLIMIT_NPROC; nullopt: no limit), and those it has already, the
  // server's own among them: the system counts them all against the limit.
  std::optional<uint64_t> processes;
  uint64_t processes_in_use = 0;
};

// The connections in all, and what the log says of them.
struct ConnectionCount {
  int connections = 0;
  // What held them below --max-connections, or below the most the server
  // takes by itself; empty when nothing did.
  std::string note;
};

// The connections in all: --max-connections, or when it is 0 as many as
// the limits leave room for, up to 4096. Each connection takes a few
// descriptors (its socket; while it carries a program request, the
// request's files and the program's pipe) and a thread; room is kept for
// the server's own descriptors and threads and for the --max-programs
// programs, each a process. A --max-connections the limits leave no room
// for is lowered to what they do: the server serves what it can, and says
// why. Never fewer than 16, whatever the limits.
ConnectionCount SizeConnections(const ServerOptions& options, const SystemLimits& limits);

// The usage text for --help and for a bad command line.
std::string UsageText();

// Whether --max-spool can hold a request with a body of --max-body, its
// folder, body and profile counted in whole blocks of block bytes (see
// RequestOnDisk); a failure, naming both, when it never could.
Result<void> CheckSpoolHoldsLargestBody(const ServerOptions& options, uint64_t block);

// Makes the folders absolute and real and checks that they can serve: the
// programs folder and the docroot must be folders; the temporary folder must
// be one whose path a program can take from its command line and profile
// (no blanks, no control or non-ASCII characters). Drive folders are made
// absolute (they are compared as real paths when a request comes). A
// failure names the option.
Result<void> ResolveServerFolders(ServerOptions* options);

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_SERVER_OPTIONS_H_
