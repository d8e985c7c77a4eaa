// Running a program for a request through the Windows CGI interface.
#include "server/program_runner.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <set>

#include "server/cgi_profile.h"
#include "server/child_process.h"
#include "server/connection_rules.h"
#include "server/file_io.h"
#include "server/server_log.h"
#include "server/text.h"

namespace quillow::server {
namespace {

// After SIGTERM, the time a program gets to end before SIGKILL.
constexpr std::chrono::milliseconds kTerminateGrace(1000);
// The most of a program's standard error kept for the log.
constexpr size_t kMaxStandardError = 16 * 1024;
// The programs hold the server's port in a 16-bit signed field and fail on a
// larger number before they can write any response; a port above it (a free
// port picked by the system usually is) is written as an empty value, which
// they read as -1. Nothing in them uses the port.
constexpr int kMaxProfilePort = 32767;
// The exit status of a program that could write no response (see the README).
constexpr int kNoResponseExitStatus = 2;
// The files of a request folder the server names in the profile.
constexpr char kOutputFileName[] = "response.out";
constexpr char kProfileFileName[] = "request.ini";

// The values of a request header (any case), joined as HTTP joins repeated ones.
std::string HeaderValue(const ProgramCall& call, std::string_view name) {
  std::string value;
  for (const auto& [header, text] : call.headers) {
    if (Lower(header) != name) continue;
    if (!value.empty()) value += ", ";
    value += text;
  }
  return value;
}

bool KeepsAlive(const ProgramCall& call) {
  std::string connection = Lower(HeaderValue(call, "connection"));
  if (call.protocol == "HTTP/1.0") return connection.find("keep-alive") != std::string::npos;
  return connection.find("close") == std::string::npos;
}

long GmtOffsetSeconds() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local.tm_gmtoff;
}

// Each accepted media type once, without its parameters.
ProfileSection AcceptSection(const ProgramCall& call) {
  ProfileSection section{"Accept", {}};
  std::set<std::string> seen;
  std::string accept = HeaderValue(call, "accept");
  size_t start = 0;
  while (start <= accept.size()) {
    size_t end = accept.find(',', start);
    if (end == std::string::npos) end = accept.size();
    std::string_view item = std::string_view(accept).substr(start, end - start);
    start = end + 1;
    std::string media(Trimmed(item.substr(0, item.find(';'))));
    if (IsAcceptableFieldName(media) && seen.insert(Lower(media)).second) {
      section.entries.emplace_back(media, "Yes");
    }
  }
  return section;
}

// Request headers that have no key of their own in section "CGI". The
// credentials of a request are never written into the profile.
ProfileSection ExtraHeaderSection(const ProgramCall& call) {
  static const std::set<std::string> kMapped = {"accept",  "content-type",  "content-length",
                                                "referer", "from",          "user-agent",
                                                "range",   "authorization", "proxy-authorization"};
  ProfileSection section{"Extra Headers", {}};
  std::set<std::string> seen;
  for (const auto& [name, value] : call.headers) {
    std::string lower = Lower(name);
    if (kMapped.count(lower) != 0 || !IsAcceptableFieldName(name)) continue;
    if (seen.insert(lower).second) section.entries.emplace_back(name, HeaderValue(call, lower));
  }
  return section;
}

// A file of form data that goes into the request folder: a value that
// leaves the profile (moved out of its field), or an upload (where it lies
// in the body).
struct FormFile {
  std::string name;
  std::string value;
  bool is_upload = false;
  std::string_view upload;
  std::string_view bytes() const { return is_upload ? upload : std::string_view(value); }
};

// The four form sections for the fields of a request, and the files of the
// values that leave the profile; nothing is written yet.
Result<void> PlaceFormFields(const ProgramCall& call, const ServerOptions& options,
                             std::vector<ProfileSection>* sections, std::vector<FormFile>* files) {
  const TempDir& folder = *call.folder;
  FormLimits limits{options.max_fields, options.max_file_parts};
  FormReading form = call.method == "POST"
                         ? ReadBodyFields(call.body, HeaderValue(call, "content-type"), limits)
                         : ReadQueryFields(call.raw_query, limits);
  if (!form) return form.failure();
  std::vector<FormField>& fields = *form;
  std::vector<std::string> names;
  for (const FormField& field : fields) {
    if (!IsAcceptableFieldName(field.name)) {
      return Refused(RequestStatus::kBadRequest,
                     "the form field name \"" + field.name + "\" cannot be passed to a program");
    }
    names.push_back(field.name);
  }
  std::vector<std::string> keys = ProfileKeys(names);
  if (!KeysAreDistinct(keys)) {
    return Refused(RequestStatus::kBadRequest,
                   "the form's field names cannot be told apart by a program");
  }
  ProfileSection literal{"Form Literal", {}};
  ProfileSection external{"Form External", {}};
  ProfileSection huge{"Form Huge", {}};
  ProfileSection uploads{"Form File", {}};
  int upload_count = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    FormField& field = fields[i];
    if (field.is_upload) {
      const std::string name = "upload-" + std::to_string(++upload_count) + ".dat";
      field.saved_path = folder.PathOf(name);
      files->push_back(
          FormFile{name, "", true, call.body.substr(field.raw_offset, field.raw_length)});
      uploads.entries.emplace_back(keys[i], UploadLine(field));
      continue;
    }
    // A value too long for a file of its own is left where it lies in the
    // content file. Only a body lies there, and a profile never points at
    // bytes that are not: a query field that long is refused, as the library
    // refuses a longer target.
    if (field.length > kMaxExternalLength && call.method != "POST") {
      return Refused(
          RequestStatus::kTargetTooLong,
          "the query holds a field of more than " + std::to_string(kMaxExternalLength) + " bytes");
    }
    FormSection section =
        field.length > kMaxExternalLength ? FormSection::kHuge : SectionForValue(field.value);
    switch (section) {
      case FormSection::kLiteral:
        literal.entries.emplace_back(keys[i], field.value);
        break;
      case FormSection::kExternal: {
        const std::string name = "field-" + std::to_string(i + 1) + ".val";
        external.entries.emplace_back(
            keys[i], folder.PathOf(name) + " " + std::to_string(field.value.size()));
        files->push_back(FormFile{name, std::move(field.value), false, {}});
        break;
      }
      case FormSection::kHuge:
      case FormSection::kFile:  // (kFile is for uploads only)
        huge.entries.emplace_back(
            keys[i], std::to_string(field.raw_offset) + " " + std::to_string(field.raw_length));
        break;
    }
  }
  sections->push_back(std::move(literal));
  sections->push_back(std::move(external));
  sections->push_back(std::move(huge));
  sections->push_back(std::move(uploads));
  return Result<void>();
}

// What became of a program that has ended, from its end and its output file
// (read through the request folder's descriptor).
Result<HttpReply> ReplyOf(const std::string& name, const ChildEnd& end, const TempDir& folder,
                          const ServerOptions& options) {
  if (end.kind == ChildEnd::Kind::kAbandoned) {
    return Refused(RequestStatus::kClientGone,
                   "the client left; " + name + " was stopped before its end");
  }
  if (end.kind == ChildEnd::Kind::kTimedOut) {
    return Refused(
        RequestStatus::kProgramTimedOut,
        name + " ran past " + std::to_string(options.timeout_ms) + " ms and was stopped");
  }
  if (end.kind == ChildEnd::Kind::kSignaled) {
    if (end.signal == SIGXFSZ) {
      return Refused(RequestStatus::kOutputTooLarge, name + " wrote more than the output limit");
    }
    const char* description = ::sigdescr_np(end.signal);
    return Refused(RequestStatus::kProgramCrashed,
                   name + " ended by signal " + std::to_string(end.signal) + " (" +
                       (description != nullptr ? description : "unknown") + ")");
  }
  const std::string exit_text = "exit status " + std::to_string(end.exit_status);
  // The programs' own word that they could write no response (see the
  // README): whatever part of a page they wrote is no reply.
  if (end.exit_status == kNoResponseExitStatus) {
    return Refused(RequestStatus::kProgramFailed,
                   name + " wrote no whole response (" + exit_text + ")");
  }
  // An output file that cannot be opened or read is as good as none.
  auto no_output = [&](const Failure& cause) {
    std::string detail = name + " left no output (" + exit_text + ")";
    return Refused(RequestStatus::kProgramFailed, detail, detail + ": " + cause.detail);
  };
  Result<OpenFile> output =
      folder.OpenSmallFile(kOutputFileName, static_cast<uint64_t>(options.max_output));
  if (!output && output.failure().status == RequestStatus::kOutputTooLarge) {
    return Refused(RequestStatus::kOutputTooLarge,
                   name + " wrote more than " + std::to_string(options.max_output) + " bytes");
  }
  // The server's shortage, not the program's fault: the client may try again.
  if (!output && output.failure().status == RequestStatus::kOutOfDescriptors) {
    return NotPrepared(output.failure());
  }
  if (!output) return no_output(output.failure());
  if (output->size == 0 && end.exit_status != 0) {
    return Refused(RequestStatus::kProgramFailed, name + " wrote nothing (" + exit_text + ")");
  }
  Result<HttpReply> reply = ReadProgramReply(std::move(*output));
  if (!reply && reply.failure().status == RequestStatus::kMalformedOutput) {
    return Refused(RequestStatus::kMalformedOutput, name + ": " + reply.failure().detail);
  }
  if (!reply) return no_output(reply.failure());
  return reply;
}

}  // namespace

Failure NotPrepared(const Failure& cause) {
  if (cause.status == RequestStatus::kOutOfDescriptors) {
    return Refused(RequestStatus::kOutOfDescriptors,
                   "the server is short of file descriptors; try again later", cause.ForLog());
  }
  if (cause.status == RequestStatus::kOutOfProcesses) {
    return Refused(RequestStatus::kOutOfProcesses,
                   "the server is short of processes; try again later", cause.ForLog());
  }
  return Refused(RequestStatus::kServerFailure, "the request could not be prepared for the program",
                 cause.ForLog());
}

std::vector<std::string> ProgramEnvironment(const ServerOptions& options,
                                            char** server_environment) {
  std::map<std::string, std::string> variables;
  variables["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  for (char** entry = server_environment; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    std::string name(text.substr(0, equals));
    // TZ keeps the programs' local time the one whose offset the profile gives;
    // QUILLOW_* are the programs' own settings (drive folders, picture host).
    if (name == "PATH" || name == "TZ" || name.rfind("QUILLOW_", 0) == 0) {
      variables[name] = std::string(text.substr(equals + 1));
    }
  }
  for (const auto& [letter, folder] : options.drives) {
    variables[std::string("QUILLOW_DRIVE_") + letter] = folder;
  }
  std::vector<std::string> environment;
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  return environment;
}

ProgramRunner::ProgramRunner(ServerOptions options, int server_port,
                             std::unique_ptr<PrivateFolder> private_folder,
                             std::vector<std::string> environment, uint64_t program_descriptors)
    : options_(std::move(options)),
      server_port_(server_port),
      private_folder_(std::move(private_folder)),
      environment_(std::move(environment)),
      program_descriptors_(program_descriptors),
      slots_(options_.max_programs) {
  // The fragment size of the file system of the private folder: the least
  // a file there takes.
  if (Result<std::shared_ptr<const HeldFolder>> held = private_folder_->Current(); held) {
    struct statvfs file_system {};
    if (::fstatvfs((*held)->fd(), &file_system) == 0) {
      disk_block_ = std::max<uint64_t>(disk_block_, file_system.f_frsize);
    }
  }
  // A program may write --max-output bytes, and one more to be caught. Only
  // the soft limit is set for it: a hard limit cannot be raised without a
  // privilege, and one below --max-output cuts the programs' output there.
  struct rlimit file_size {};
  if (::getrlimit(RLIMIT_FSIZE, &file_size) == 0 && file_size.rlim_max != RLIM_INFINITY &&
      file_size.rlim_max < static_cast<rlim_t>(options_.max_output)) {
    LogLine("quillow-server: the hard file size limit (" + std::to_string(file_size.rlim_max) +
            " bytes) is below --max-output (" + std::to_string(options_.max_output) +
            " bytes); a program that writes more is stopped there");
  }
}

Result<TempDir> ProgramRunner::NewRequestFolder() { return private_folder_->NewRequestFolder(); }

ProgramOutcome ProgramRunner::Run(const ProgramCall& call) {
  const TempDir* folder = call.folder;
  const std::string content_file = folder->PathOf(kContentFileName);
  const std::string output_file = folder->PathOf(kOutputFileName);
  const std::string profile_file = folder->PathOf(kProfileFileName);

  std::vector<ProfileSection> profile;
  profile.push_back(ProfileSection{
      "CGI",
      {
          {"Server Software", std::string(kServerSoftware)},
          {"Server Name",
           options_.server_name.empty() ? options_.listen_address : options_.server_name},
          {"Server Port", server_port_ <= kMaxProfilePort ? std::to_string(server_port_) : ""},
          {"Request Protocol", call.protocol},
          {"Server Admin", options_.server_admin},
          {"CGI Version", std::string(kCgiVersion)},
          {"Request Method", call.method},
          {"Request Keep-Alive", KeepsAlive(call) ? "Yes" : "No"},
          {"Logical Path", ""},
          {"Physical Path", ""},
          {"Executable Path", "/cgi-win/" + call.program_name},
          {"Query String", call.raw_query},
          {"Remote Host", call.remote_address},
          {"Remote Address", call.remote_address},
          {"Request Range", HeaderValue(call, "range")},
          {"Referer", HeaderValue(call, "referer")},
          {"From", HeaderValue(call, "from")},
          {"User Agent", HeaderValue(call, "user-agent")},
          {"Authenticated Username", ""},
          {"Authentication Realm", ""},
          {"Authentication Method", ""},
          {"Content Type", HeaderValue(call, "content-type")},
          {"Content Length", std::to_string(call.body.size())},
      }});
  profile.push_back(ProfileSection{"System",
                                   {
                                       {"Content File", content_file},
                                       {"Output File", output_file},
                                       {"GMT Offset", std::to_string(GmtOffsetSeconds())},
                                       {"Debug Mode", "No"},
                                   }});
  profile.push_back(AcceptSection(call));
  profile.push_back(ExtraHeaderSection(call));
  std::vector<FormFile> files;
  Result<void> placed = PlaceFormFields(call, options_, &profile, &files);
  if (!placed) return ProgramOutcome{placed.failure(), ""};
  const std::string profile_text = FormatProfile(profile);
  // What the folder gets now is held on the spool, at its size on disk,
  // before any of it is written: a form of many small values is as many
  // files, each a block and an inode.
  if (call.hold_files) {
    uint64_t bytes = FileOnDisk(profile_text.size(), disk_block_);
    for (const FormFile& file : files) bytes += FileOnDisk(file.bytes().size(), disk_block_);
    Result<void> held = call.hold_files(bytes);
    if (!held) return ProgramOutcome{held.failure(), ""};
  }
  for (const FormFile& file : files) {
    Result<void> saved = folder->WriteNewFile(file.name, file.bytes());
    if (!saved) return ProgramOutcome{NotPrepared(saved.failure()), ""};
  }
  Result<void> written = folder->WriteNewFile(kProfileFileName, profile_text);
  if (!written) return ProgramOutcome{NotPrepared(written.failure()), ""};

  // A client that leaves while its request waits for a slot takes none.
  std::optional<ProgramSlots::Lease> slot =
      slots_.Acquire(call.client_key, [&call] { return ClientHasLeft(call.client_socket); });
  if (!slot) {
    return ProgramOutcome{Refused(RequestStatus::kClientGone,
                                  "the client left before " + call.program_name + " could start"),
                          ""};
  }
  // The program is given paths: they must name the folders the files were
  // written into, and nothing another may have put in their place.
  Result<void> still_there = folder->CheckPath();
  if (!still_there) return ProgramOutcome{NotPrepared(still_there.failure()), ""};
  SpawnRequest spawn;
  spawn.program = options_.programs_folder + "/" + call.program_name;
  spawn.args = {profile_file};
  spawn.environment = environment_;
  spawn.working_folder = folder->path();
  spawn.working_folder_fd = folder->fd();
  spawn.max_file_size = static_cast<uint64_t>(options_.max_output) + 1;
  spawn.max_descriptors = program_descriptors_;
  Result<ChildProcess> child = ChildProcess::Spawn(spawn);
  if (!child) {
    if (child.failure().status == RequestStatus::kOutOfDescriptors ||
        child.failure().status == RequestStatus::kOutOfProcesses) {
      return ProgramOutcome{NotPrepared(child.failure()), ""};
    }
    return ProgramOutcome{
        Refused(RequestStatus::kServerFailure, call.program_name + " could not be started",
                child.failure().detail),
        ""};
  }
  ChildEnd end = child->Wait(std::chrono::milliseconds(options_.timeout_ms), kTerminateGrace,
                             kMaxStandardError, call.client_socket);
  std::string standard_error = std::move(end.standard_error);
  if (end.standard_error_cut) standard_error += "\n(standard error cut)";
  return ProgramOutcome{ReplyOf(call.program_name, end, *folder, options_),
                        std::move(standard_error)};
}

}  // namespace quillow::server
