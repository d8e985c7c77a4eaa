// Runs a page program as the web server would and reads its response back.
#include "tests/harness/cgi_harness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "platform/codepage.h"
#include "tests/support/files.h"
#include "tests/support/sqlite_writer.h"

#ifndef QUILLOW_CGI_DIR
#error "QUILLOW_CGI_DIR must name the folder of the page programs"
#endif
#ifndef QUILLOW_SOURCE_DIR
#error "QUILLOW_SOURCE_DIR must name the source folder"
#endif

namespace quillow::testing {
namespace fs = std::filesystem;

namespace {

// The search resumes after the inserted text, so a replacement that contains from is not scanned
// again. For example, "a\b\c" with backslash to slash gives "a/b/c".
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The form as a browser posts it (application/x-www-form-urlencoded), for
// the request's "Content Length".
std::size_t PostedLength(const std::vector<std::pair<std::string, std::string>>& form) {
  // Counts the value as URL-encoded after conversion to windows-1252. Alphanumerics, "-_.*" and
  // space (sent as "+") count 1; every other byte counts 3, as %XX. For example, "a b&é" gives
  // 1+1+1+3+3 = 9.
  auto encoded_length = [](std::string_view utf8) {
    std::size_t length = 0;
    for (unsigned char byte : Utf8ToWindows1252(utf8)) {
      length += (std::isalnum(byte) || std::strchr("-_.*", byte) != nullptr || byte == ' ') ? 1 : 3;
    }
    return length;
  };
  std::size_t length = 0;
  for (const auto& [name, value] : form) {
    // Fields are joined as name=value with "&" between them. For example, {methods=3, OR_AND=Or}
    // gives 9 + 1 + 9 = 19.
    if (length > 0) ++length;  // "&"
    length += encoded_length(name) + 1 + encoded_length(value);
  }
  return length;
}

}  // namespace

// Strips a leading "C:", turns backslashes into slashes, then drops leading slashes. Without that
// last step, fs::path's / would treat the path as absolute and replace root(). For example,
// kDatabasePath becomes root()/VoraProj/AccessBase/contextes.mdb.
std::string SiteFixture::PosixPath(std::string_view path) const {
  std::string_view rest = path;
  if (rest.size() >= 2 && (rest[0] == 'C' || rest[0] == 'c') && rest[1] == ':') {
    rest.remove_prefix(2);
  }
  std::string relative(rest);
  ReplaceAll(relative, "\\", "/");
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  return (fs::path(root()) / relative).string();
}

std::string SiteFixture::WriteFile(std::string_view path, std::string_view utf8_content) const {
  const std::string posix = PosixPath(path);
  fs::create_directories(fs::path(posix).parent_path());
  WriteWholeFile(posix, Utf8ToWindows1252(utf8_content));
  return posix;
}

// The schema is always applied before the fixture SQL, each with its own label for errors. The
// writer is closed before returning, ahead of any program run. The Windows path is returned, not
// the POSIX one.
std::string SiteFixture::MakeDatabase(std::string_view sql) const {
  const std::string posix = PosixPath(kDatabasePath);
  fs::create_directories(fs::path(posix).parent_path());
  SqliteWriter database(posix);
  database.Execute(ReadWholeFile(QUILLOW_SOURCE_DIR "/guidance/schema.sql"), "schema");
  database.Execute(sql, "fixture SQL");
  database.Close();
  return kDatabasePath;
}

void SiteFixture::WriteSiteConfig(std::string_view utf8_content) const {
  WriteFile("C:\\configWeb\\siteLedger.dat", utf8_content);
}

void SiteFixture::UseStandardSiteConfig() const {
  // Three quoted, comma-separated fields ending in CR LF: the database's Windows path (the same as
  // kDatabasePath), the picture root and the program root.
  WriteSiteConfig("\"C:\\VoraProj\\AccessBase\\contextes.mdb\",\"/images\",\"/cgi-win\"\r\n");
}

std::string ProgramPath(const CgiCall& call) {
  // An empty program_folder falls back to the build's folder of page programs.
  const std::string folder = call.program_folder.empty() ? QUILLOW_CGI_DIR : call.program_folder;
  return folder + "/" + call.program + ".exe";
}

// Builds INI text with CR LF lines. The output and content paths stay as placeholders, because
// they are only known once WriteRequestFiles has a call folder.
std::string StandardProfile(const CgiCall& call) {
  std::string profile;
  auto line = [&](std::string_view key, std::string_view value) {
    profile.append(key).append("=").append(value).append("\r\n");
  };
  profile += "[CGI]\r\n";
  line("Request Protocol", "HTTP/1.0");
  line("Request Method", "POST");
  line("Request Keep-Alive", "No");
  line("Executable Path", "/cgi-win/" + call.program + ".exe");
  line("Logical Path", "");
  line("Physical Path", "");
  line("Query String", call.query);
  line("Referer", "http://localhost/");
  line("User Agent", "Quillow-test");
  line("Content Type", "application/x-www-form-urlencoded");
  // Reports the URL-encoded length of the form, while the field values themselves travel in Form
  // Literal.
  line("Content Length", std::to_string(PostedLength(call.form)));
  line("Server Software", "Quillow-test");
  line("Server Name", "localhost");
  line("Server Port", "80");
  line("Server Admin", "webmaster@localhost");
  line("CGI Version", "CGI/1.3a (Win)");
  line("Remote Address", "127.0.0.1");
  line("Remote Host", "localhost");
  profile += "\r\n[System]\r\n";
  line("GMT Offset", "0");
  line("Debug Mode", "No");
  line("Output File", "{OUTPUT_FILE}");
  line("Content File", "{CONTENT_FILE}");
  // Fields are written in form order under the names the caller gave, so repeated fields keep
  // their _1, _2 suffixes.
  if (!call.form.empty()) {
    profile += "\r\n[Form Literal]\r\n";
    for (const auto& [name, value] : call.form) line(name, value);
  }
  // Appended after a blank line, unchanged, so it may add whole sections.
  if (!call.extra_profile.empty()) profile += "\r\n" + call.extra_profile;
  return profile;
}

CgiResult RunProgram(const SiteFixture& site, const CgiCall& call) {
  return RunProgramWithProfile(site, ProgramPath(call), StandardProfile(call));
}

RequestFiles WriteRequestFiles(const std::string& folder, std::string_view profile_text) {
  RequestFiles files;
  files.profile_path = folder + "/request.ini";
  files.output_path = folder + "/response.out";
  const std::string content_path = folder + "/content.dat";
  // The content file is created empty, whatever the form holds.
  WriteWholeFile(content_path, "");

  std::string profile(profile_text);
  ReplaceAll(profile, "{OUTPUT_FILE}", files.output_path);
  ReplaceAll(profile, "{CONTENT_FILE}", content_path);
  WriteWholeFile(files.profile_path, Utf8ToWindows1252(profile));
  return files;
}

CgiResult RunProgramWithProfile(const SiteFixture& site, const std::string& executable,
                                std::string_view profile_text) {
  // The call folder lives until this function returns, so the response is read before it is
  // removed.
  TempFolder call_folder;
  const auto [profile_path, output_path] = WriteRequestFiles(call_folder.path(), profile_text);

  // The profile path is the program's only argument. The site root is passed as drive C, and the
  // program runs inside the call folder.
  ProcessResult process = RunProcess(executable, {profile_path}, site.root(), call_folder.path());
  CgiResult result;
  result.exit_status = process.exit_status;
  result.standard_output = std::move(process.standard_output);
  result.standard_error = std::move(process.standard_error);
  // When the program wrote no response, raw and lines stay empty, and Page then fails on the empty
  // lines.
  result.output_exists = fs::exists(output_path);
  if (result.output_exists) {
    result.raw = ReadWholeFile(output_path);
    result.lines = ResponseLines(result.raw);
  }
  return result;
}

ProcessResult RunProcess(const std::string& executable, const std::vector<std::string>& arguments,
                         const std::string& drive_c, const std::string& working_folder) {
  TempFolder capture;
  const std::string out_path = capture.path() + "/stdout";
  const std::string err_path = capture.path() + "/stderr";

  // Everything the child needs is prepared before fork: between fork and exec
  // only async-signal-safe calls are made.
  std::vector<std::string> environment = {"QUILLOW_DRIVE_C=" + drive_c};
  for (const char* passed : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(passed))
      environment.push_back(std::string(passed) + "=" + value);
  }
  std::vector<char*> envp;
  // envp and argv point into the strings of environment and argument_texts, which are not changed
  // afterwards, so the pointers stay valid through execve.
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argument_texts = {executable};
  argument_texts.insert(argument_texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argument_texts) argv.push_back(argument.data());
  argv.push_back(nullptr);

  // Output goes to files rather than pipes, so the parent need not read while it waits. O_CLOEXEC
  // closes these descriptors at exec; only the dup2 copies on 0, 1 and 2 reach the program.
  const int in_fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int out_fd = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int err_fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) {
    throw std::system_error(errno, std::generic_category(), "open capture files");
  }

  const pid_t child = ::fork();
  if (child == 0) {
    // The child exits with 126 if redirection or chdir fails, and with 127 if execve returns.
    // _exit skips the parent's atexit handlers and the stdio buffers copied by fork.
    if (::dup2(in_fd, 0) < 0 || ::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0 ||
        ::chdir(working_folder.c_str()) != 0) {
      ::_exit(126);
    }
    ::execve(executable.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  // Saved before close, which may overwrite errno.
  const int fork_errno = errno;
  ::close(in_fd);
  ::close(out_fd);
  ::close(err_fd);
  if (child < 0) throw std::system_error(fork_errno, std::generic_category(), "fork");

  int status = 0;
  // A wait interrupted by a signal is retried; any other error throws.
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  ProcessResult result;
  // A normal exit gives its status and a signal N gives -N. Otherwise the value stays -1.
  if (WIFEXITED(status)) {
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exit_status = -WTERMSIG(status);
  }
  // Read only after the child has ended, so both files are complete.
  result.standard_output = ReadWholeFile(out_path);
  result.standard_error = ReadWholeFile(err_path);
  return result;
}

}  // namespace quillow::testing
