// The database build refuses a text that windows-1252, the pages' code page,
// cannot hold, and leaves no database behind.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// exit_status stays -1 when the pipe cannot be opened or the tool did not exit normally, so
// neither case can pass as a successful build.
struct BuildResult {
  int exit_status = -1;
  std::string messages;
};

BuildResult BuildDatabase(const std::string& output, const std::string& script) {
  BuildResult result;
  // Each path is wrapped in single quotes for the shell. Standard error is merged into the pipe so
  // that the refusal message is read along with the normal output.
  const std::string command =
      std::string("'") + QUILLOW_BUILD_DATABASE + "' '" + output + "' '" + script + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[512];
  // The loop reads until fread returns 0 at the end of the pipe. pclose then waits for the child
  // and returns its wait status.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.messages.append(buffer, got);
  }
  const int status = ::pclose(pipe);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Each case writes a one-table script with a single insert. A refused text must make the tool fail
// and leave no output file. The message must name the table, row, column and offending character,
// and must mention windows-1252.
TEST(BuildDatabase, RefusesTextsOutsideWindows1252) {
  struct Case {
    const char* label;
    const char* insert;
    bool built;
    const char* message;  // part of the refusal; "" when built
  };
  const Case cases[] = {
      {"windows-1252 letters, euro sign and quotes",
       "INSERT INTO Methode VALUES (1, 'Goal-driven élicitation € “quoted”');", true, ""},
      {"a mathematical sign", "INSERT INTO Methode VALUES (2, 'cost ≤ budget');", false,
       "table Methode, row 1, column NomMethode: the text \"cost ≤ budget\" holds \"≤\""},
      {"a letter of another alphabet", "INSERT INTO Methode VALUES (3, 'Ωmega');", false,
       "holds \"Ω\""},
      {"a question mark alone is a character like any", "INSERT INTO Methode VALUES (4, 'Why?');",
       true, ""},
  };
  quillow::testing::TempFolder folder("quillow-build");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string script = folder.path() + "/model.sql";
    const std::string output = folder.path() + "/model.mdb";
    quillow::testing::WriteWholeFile(
        script, "CREATE TABLE Methode (CodeMethode INTEGER PRIMARY KEY, NomMethode TEXT);\n" +
                    std::string(c.insert) + "\n");
    const BuildResult result = BuildDatabase(output, script);
    EXPECT_EQ(result.exit_status == 0, c.built) << result.messages;
    EXPECT_EQ(fs::exists(output), c.built);
    if (!c.built) {
      EXPECT_NE(result.messages.find(c.message), std::string::npos) << result.messages;
      EXPECT_NE(result.messages.find("windows-1252"), std::string::npos) << result.messages;
    }
    // Every case writes to the same two paths, so removing the output stops the next case from
    // seeing a file left by this one.
    fs::remove(output);
  }
}

}  // namespace
