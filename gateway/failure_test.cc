// A whole run of the gateway whose page fails, in this process, with memory
// that runs out at a chosen moment: whatever fails, the run returns the exit
// status the server reads (the error response, or no response), never ends in
// an abort.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "gateway/request.h"
#include "gateway/response.h"
#include "gateway/start.h"
#include "platform/errors.h"
#include "tests/support/files.h"
#include "tests/support/temp_folder.h"

namespace {

// From the moment this is set, every allocation through operator new fails.
bool memory_exhausted = false;

void* Allocate(std::size_t size) {
  if (memory_exhausted) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace quillow {

const char* const ApplicationTitle = "Quillow";

namespace {

// What the page of this test program does.
enum class PageFailure {
  kRuntimeError,             // a run-time error, memory plenty
  kOutOfMemory,              // memory runs out inside the page
  kOutOfMemoryFromNowOn,     // memory runs out for good inside the page
  kRuntimeErrorThenNoMemory  // a run-time error, and no memory for the error response
};
PageFailure page_failure = PageFailure::kRuntimeError;

}  // namespace

void SelectPage() {
  EmitLine("Content-type: text/html");
  EmitLine("");
  switch (page_failure) {
    case PageFailure::kRuntimeError:
      Raise(kTypeMismatch);
    case PageFailure::kOutOfMemory:
      throw std::bad_alloc();
    case PageFailure::kOutOfMemoryFromNowOn:
      memory_exhausted = true;
      throw std::bad_alloc();
    case PageFailure::kRuntimeErrorThenNoMemory: {
      // The error is made while memory lasts; from its throw on, nothing
      // more can be had.
      RuntimeError error(kTypeMismatch, "Type mismatch");
      memory_exhausted = true;
      throw std::move(error);
    }
  }
}

void HandleRequest() { SelectPage(); }

namespace {

namespace fs = std::filesystem;

// The program's run with the given page, in this process; memory is plenty
// again once it has returned its exit status.
int RunProgram(std::string profile, PageFailure failure) {
  page_failure = failure;
  char program[] = "test.exe";
  char* argv[] = {program, profile.data(), nullptr};
  const int status = GatewayMain(2, argv);
  memory_exhausted = false;
  ResetCgiRequest();
  return status;
}

TEST(GatewayFailure, EveryFailureEndsWithTheStatusTheServerReads) {
  struct Case {
    const char* label;
    PageFailure failure;
    int exit_status;
    const char* error_line;  // line 11 of the error response; "" when none is written
  };
  const Case cases[] = {
      {"run-time error", PageFailure::kRuntimeError, kExitErrorResponse,
       "<PRE>Type mismatch (error #13)</PRE>"},
      {"memory runs out once", PageFailure::kOutOfMemory, kExitErrorResponse,
       "<PRE>Out of memory (error #7)</PRE>"},
      {"memory runs out for good", PageFailure::kOutOfMemoryFromNowOn, kExitNoResponse, ""},
      {"no memory for the error response", PageFailure::kRuntimeErrorThenNoMemory, kExitNoResponse,
       ""},
  };
  testing::TempFolder folder("quillow-failure");
  const std::string profile = folder.path() + "/request.ini";
  const std::string output = folder.path() + "/response.out";
  testing::WriteWholeFile(profile,
                          "[CGI]\r\nExecutable Path=/cgi-win/test.exe\r\nServer Software=test\r\n"
                          "[System]\r\nOutput File=" +
                              output + "\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(output);
    EXPECT_EQ(RunProgram(profile, c.failure), c.exit_status);
    const std::string response = fs::exists(output) ? testing::ReadWholeFile(output) : "";
    if (c.exit_status == kExitErrorResponse) {
      EXPECT_TRUE(response.starts_with("HTTP/1.0 500 Internal Error\r\n")) << response;
      EXPECT_NE(response.find(std::string("\r\n") + c.error_line + "\r\n"), std::string::npos)
          << response;
    } else {
      EXPECT_FALSE(response.starts_with("HTTP/1.0 500 Internal Error\r\n\r\n")) << response;
    }
  }
}

// The error response itself meets memory run out at its first line: its
// status says that no response was written, and the server's log says why.
TEST(GatewayFailure, AnErrorResponseThatCannotBeWrittenEndsWithNoResponse) {
  testing::TempFolder folder("quillow-failure");
  ResetCgiRequest();
  Request.ExecutablePath = "/cgi-win/test.exe";
  Request.ErrorText = "Type mismatch (error #13)";
  Request.ResponseFile = ResponseFileOwner::Create(folder.path() + "/response.out");
  ::testing::internal::CaptureStderr();
  memory_exhausted = true;
  const int status = EmitErrorPage();
  memory_exhausted = false;
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, kExitNoResponse);
  EXPECT_NE(log.find("the error response could not be written"), std::string::npos) << log;
  ResetCgiRequest();
}

}  // namespace
}  // namespace quillow
