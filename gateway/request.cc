// The request state of the run.
#include "gateway/request.h"

namespace quillow {

CgiRequest Request;

void ResetCgiRequest() {
  if (Request.ResponseFile != nullptr) std::fclose(Request.ResponseFile);
  Request = CgiRequest{};
}

}  // namespace quillow
