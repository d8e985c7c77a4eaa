// The start procedure of every program: one request read from the CGI
// profile, handed to the program's page, and any failure turned into the
// error response.
#include "gateway/start.h"

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "gateway/cgi_profile.h"
#include "gateway/request.h"
#include "gateway/response.h"
#include "platform/errors.h"
#include "platform/notice.h"
#include "platform/value.h"

namespace quillow {
namespace {

std::string JoinArguments(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

// The trap: the error text of the failure, then the error response, whose
// exit status ends the program. Before the response file is open there is
// nothing to write to: the failure goes to the server's log and the program
// ends.
// Failures that do not come as run-time errors end in the error response
// too. Whatever fails on the way (memory runs out while the text is built)
// ends the program with the status of no response, never in an abort.
int TakeFailure(std::exception_ptr failure) noexcept {
  try {
    int32_t number = kInternalError;
    std::string description;
    try {
      std::rethrow_exception(failure);
    } catch (const RuntimeError& error) {
      number = error.number();
      description = error.description();
    } catch (const std::bad_alloc&) {
      number = kOutOfMemory;
      description = ErrorDescription(kOutOfMemory);
    } catch (const std::exception& error) {
      description = ErrorDescription(kInternalError) + ": " + error.what();
    } catch (...) {
      description = ErrorDescription(kInternalError);
    }
    Request.ErrorText = number == UnknownFormFieldError ? "Unknown form field" : description;
    Request.ErrorText += " (error #" + NumberText(static_cast<int64_t>(number)) + ")";
    if (!Request.ResponseFile.IsOpen()) {
      ShowNotice(Request.ExecutablePath + ": no response written: " + Request.ErrorText);
      return kExitNoResponse;
    }
  } catch (...) {
    ShowNoticeQuietly("a failure could not be reported: no response written");
    return kExitNoResponse;
  }
  return EmitErrorPage();
}

}  // namespace

void ShowStartMessage() {
  ShowMessage(ApplicationTitle, "Ceci est un programme CGI pour le Web");
  ShowMessage(ApplicationTitle, "Le programme principal n'est pas lancé");
}

int GatewayMain(int argc, char** argv) {
  Request.CommandLine = JoinArguments(argc, argv);
  if (Trim(Request.CommandLine).empty()) {
    ShowStartMessage();
    return kExitResponse;
  }
  try {
    ReadCgiProfile();
    HandleRequest();
    Request.ResponseFile.Close();
    return kExitResponse;
  } catch (...) {
    return TakeFailure(std::current_exception());
  }
}

}  // namespace quillow
