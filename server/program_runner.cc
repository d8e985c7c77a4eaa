// Running a program for a request through the Windows CGI interface.
#include "server/program_runner.h"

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
#include "server/file_io.h"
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

// log_detail, when given, holds causes (paths, system errors) that stay in
// the server's log.
ProgramOutcome Failure(RequestStatus status, std::string detail, std::string log_detail = "") {
  ProgramOutcome outcome;
  outcome.status = status;
  outcome.log_detail = log_detail.empty() ? detail : std::move(log_detail);
  outcome.detail = std::move(detail);
  return outcome;
}

constexpr char kNotPrepared[] = "the request could not be prepared for the program";

// The four form sections for the fields of a request, with the values that
// leave the profile written into the request folder; nullopt when they are
// placed, else the failure.
std::optional<ProgramOutcome> PlaceFormFields(const ProgramCall& call, const ServerOptions& options,
                                              std::vector<ProfileSection>* sections) {
  const TempDir& folder = *call.folder;
  FormLimits limits{options.max_fields, options.max_file_parts};
  FormReading form = call.method == "POST"
                         ? ReadBodyFields(call.body, HeaderValue(call, "content-type"), limits)
                         : ReadQueryFields(call.raw_query, limits);
  if (form.status != RequestStatus::kOk) return Failure(form.status, form.error);
  std::vector<std::string> names;
  for (const FormField& field : form.fields) {
    if (!IsAcceptableFieldName(field.name)) {
      return Failure(RequestStatus::kBadRequest,
                     "the form field name \"" + field.name + "\" cannot be passed to a program");
    }
    names.push_back(field.name);
  }
  std::vector<std::string> keys = ProfileKeys(names);
  if (!KeysAreDistinct(keys)) {
    return Failure(RequestStatus::kBadRequest,
                   "the form's field names cannot be told apart by a program");
  }
  ProfileSection literal{"Form Literal", {}};
  ProfileSection external{"Form External", {}};
  ProfileSection huge{"Form Huge", {}};
  ProfileSection files{"Form File", {}};
  std::string error;
  int upload_count = 0;
  for (size_t i = 0; i < form.fields.size(); ++i) {
    FormField& field = form.fields[i];
    if (field.is_upload) {
      field.saved_path = folder.PathOf("upload-" + std::to_string(++upload_count) + ".dat");
      if (!WriteNewFile(field.saved_path, call.body.substr(field.raw_offset, field.raw_length),
                        &error)) {
        return Failure(RequestStatus::kServerFailure, kNotPrepared, error);
      }
      files.entries.emplace_back(keys[i], UploadLine(field));
      continue;
    }
    // A value too long for a file of its own is left where it lies in the
    // content file.
    FormSection section =
        field.length > kMaxExternalLength ? FormSection::kHuge : SectionForValue(field.value);
    switch (section) {
      case FormSection::kLiteral:
        literal.entries.emplace_back(keys[i], field.value);
        break;
      case FormSection::kExternal: {
        std::string path = folder.PathOf("field-" + std::to_string(i + 1) + ".val");
        if (!WriteNewFile(path, field.value, &error)) {
          return Failure(RequestStatus::kServerFailure, kNotPrepared, error);
        }
        external.entries.emplace_back(keys[i], path + " " + std::to_string(field.value.size()));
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
  sections->push_back(std::move(files));
  return std::nullopt;
}

// What became of a program that has ended, from its end and its output file.
ProgramOutcome OutcomeOf(const std::string& name, ChildEnd end, const std::string& output_file,
                         const ServerOptions& options) {
  std::string standard_error = std::move(end.standard_error);
  if (end.standard_error_cut) standard_error += "\n(standard error cut)";
  auto outcome = [&standard_error](RequestStatus status, std::string detail,
                                   std::string log_detail = "") {
    ProgramOutcome result = Failure(status, std::move(detail), std::move(log_detail));
    result.standard_error = std::move(standard_error);
    return result;
  };
  if (end.kind == ChildEnd::Kind::kAbandoned) {
    return outcome(RequestStatus::kClientGone,
                   "the client left; " + name + " was stopped before its end");
  }
  if (end.kind == ChildEnd::Kind::kTimedOut) {
    return outcome(
        RequestStatus::kProgramTimedOut,
        name + " ran past " + std::to_string(options.timeout_ms) + " ms and was stopped");
  }
  if (end.kind == ChildEnd::Kind::kSignaled) {
    if (end.signal == SIGXFSZ) {
      return outcome(RequestStatus::kOutputTooLarge, name + " wrote more than the output limit");
    }
    const char* description = ::sigdescr_np(end.signal);
    return outcome(RequestStatus::kProgramCrashed,
                   name + " ended by signal " + std::to_string(end.signal) + " (" +
                       (description != nullptr ? description : "unknown") + ")");
  }
  const std::string exit_text = "exit status " + std::to_string(end.exit_status);
  std::string output;
  bool too_large = false;
  std::string error;
  if (!ReadSmallFile(output_file, static_cast<size_t>(options.max_output), &output, &too_large,
                     &error)) {
    if (too_large) {
      return outcome(RequestStatus::kOutputTooLarge,
                     name + " wrote more than " + std::to_string(options.max_output) + " bytes");
    }
    std::string detail = name + " left no output (" + exit_text + ")";
    return outcome(RequestStatus::kProgramFailed, detail, detail + ": " + error);
  }
  if (output.empty() && end.exit_status != 0) {
    return outcome(RequestStatus::kProgramFailed, name + " wrote nothing (" + exit_text + ")");
  }
  OutputReading reading = InterpretProgramOutput(output);
  if (reading.status == RequestStatus::kMalformedOutput) {
    return outcome(RequestStatus::kMalformedOutput, name + ": " + reading.fault);
  }
  ProgramOutcome result = outcome(reading.status, "");
  result.reply = std::move(reading.reply);
  return result;
}

}  // namespace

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

ProgramRunner::ProgramRunner(ServerOptions options, int server_port, std::string request_parent,
                             std::vector<std::string> environment)
    : options_(std::move(options)),
      server_port_(server_port),
      request_parent_(std::move(request_parent)),
      environment_(std::move(environment)),
      slots_(options_.max_programs) {}

std::optional<TempDir> ProgramRunner::NewRequestFolder(std::string* error) const {
  return TempDir::Create(request_parent_, "request-", error);
}

ProgramOutcome ProgramRunner::Run(const ProgramCall& call) {
  std::string error;
  const TempDir* folder = call.folder;
  const std::string& content_file = call.content_file;
  const std::string output_file = folder->PathOf("response.out");
  const std::string profile_file = folder->PathOf("request.ini");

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
  if (std::optional<ProgramOutcome> failure = PlaceFormFields(call, options_, &profile)) {
    return std::move(*failure);
  }
  if (!WriteNewFile(profile_file, FormatProfile(profile), &error)) {
    return Failure(RequestStatus::kServerFailure, kNotPrepared, error);
  }

  // A client that leaves while its request waits for a slot takes none.
  std::optional<ProgramSlots::Lease> slot =
      slots_.Acquire([&call] { return ClientHasLeft(call.client_socket); });
  if (!slot) {
    return Failure(RequestStatus::kClientGone,
                   "the client left before " + call.program_name + " could start");
  }
  SpawnRequest spawn;
  spawn.program = options_.programs_folder + "/" + call.program_name;
  spawn.args = {profile_file};
  spawn.environment = environment_;
  spawn.working_folder = folder->path();
  spawn.max_file_size = static_cast<uint64_t>(options_.max_output) + 1;
  std::optional<ChildProcess> child = ChildProcess::Spawn(spawn, &error);
  if (!child) {
    return Failure(RequestStatus::kServerFailure, call.program_name + " could not be started",
                   error);
  }
  ChildEnd end = child->Wait(std::chrono::milliseconds(options_.timeout_ms), kTerminateGrace,
                             kMaxStandardError, call.client_socket);
  return OutcomeOf(call.program_name, std::move(end), output_file, options_);
}

}  // namespace quillow::server
