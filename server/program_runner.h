// One request to a program through the Windows CGI interface: a private
// request folder, the raw body as the content file, the form fields placed
// in the profile's four form sections, the profile, the program started with
// the profile's path as its one argument (waiting for a free slot first),
// and its output file made into the reply. The files are written and read
// through the folder's descriptor (see temp_dir.h); the program reaped when
// Run returns, and the folder and everything in it gone when its owner goes.
#ifndef QUILLOW_SERVER_PROGRAM_RUNNER_H_
#define QUILLOW_SERVER_PROGRAM_RUNNER_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "server/connection_rules.h"
#include "server/form_data.h"
#include "server/program_output.h"
#include "server/program_slots.h"
#include "server/result.h"
#include "server/server_options.h"
#include "server/temp_dir.h"

namespace quillow::server {

inline constexpr std::string_view kServerSoftware = "Quillow-Server/1.0";
inline constexpr std::string_view kCgiVersion = "CGI/1.3a Win";

// The file of a request's folder that holds the body as received.
inline constexpr std::string_view kContentFileName = "request.content";

// Everything the server knows of one request to a program.
struct ProgramCall {
  std::string program_name;  // "goalPick.exe", a plain file name of the programs folder
  std::string method;        // as received
  std::string protocol;      // "HTTP/1.1"
  std::string raw_query;     // undecoded, without its "?"
  std::string remote_address;
  // The client the request is counted for (its address, or an IPv6 host's
  // network): programs slots are shared fairly among clients.
  std::string client_key;
  std::vector<std::pair<std::string, std::string>> headers;  // request headers, in order
  // The request's private folder, holding the body as received in its
  // file kContentFileName; body is that file's bytes.
  const TempDir* folder = nullptr;
  std::string_view body;
  // The connected client (-1: none): a request whose client has left is
  // given up, its program stopped.
  int client_socket = -1;
  // Takes bytes more of the request's share of the spool for the files
  // about to be written into its folder (form value files, uploads, the
  // profile), before any of them is; a failure to answer with when it
  // cannot be had. None: nothing is counted.
  std::function<Result<void>(uint64_t bytes)> hold_files;
};

struct ProgramOutcome {
  // The program's reply (for empty output, 204), or what went wrong: the
  // status the request gets, the error page's detail, the log's causes.
  Result<HttpReply> reply;
  std::string standard_error;  // what the program wrote on its standard error
};

// The whole environment of a program: PATH and TZ from the server's own
// environment, every QUILLOW_DRIVE_<LETTER> of it, then the --drive folders.
std::vector<std::string> ProgramEnvironment(const ServerOptions& options,
                                            char** server_environment);

// The failure of a request the server could not set up for its program; the
// cause stays in the log.
Failure NotPrepared(const Failure& cause);

class ProgramRunner {
 public:
  // server_port is the port the server listens on; private_folder the
  // server's own folder of request folders, removed with the runner;
  // program_descriptors the soft descriptor limit the programs get (the one
  // the server was started with; 0: the server's own). Says once in the log
  // when the hard file size limit is below --max-output.
  ProgramRunner(ServerOptions options, int server_port,
                std::unique_ptr<PrivateFolder> private_folder, std::vector<std::string> environment,
                uint64_t program_descriptors = 0);

  // A new private folder for a request, in the server's own folder, which is
  // made again first when it has gone, or made anew under a new name when
  // its path is taken; a failure (kOutOfDescriptors for want of a
  // descriptor) when it cannot be made. Request folders whose removal
  // failed are tried again first.
  Result<TempDir> NewRequestFolder();

  // Every path the server's own folder has had: never served.
  std::shared_ptr<const std::vector<std::string>> PrivateFolderPaths() const {
    return private_folder_->paths();
  }

  // Tries again to remove request folders whose removal failed (the
  // server's watchdog calls it every few tenths of a second).
  void SweepLeftovers() { private_folder_->SweepLeftovers(); }

  ProgramOutcome Run(const ProgramCall& call);

  // The block of the file system the request folders lie on (its fragment
  // size, 4096 bytes at least): what a file takes there is counted in whole
  // blocks (see FileOnDisk).
  uint64_t disk_block() const { return disk_block_; }

 private:
  ServerOptions options_;
  int server_port_;
  std::unique_ptr<PrivateFolder> private_folder_;
  std::vector<std::string> environment_;
  uint64_t program_descriptors_;
  ProgramSlots slots_;
  uint64_t disk_block_ = kLeastDiskBlock;
};

}  // namespace quillow::server

#endif  // QUILLOW_SERVER_PROGRAM_RUNNER_H_
