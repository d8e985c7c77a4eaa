// The request state of the run.
#include "gateway/gateway.h"

namespace quillow {

CgiRequest Request;

void ResetCgiRequest() {
  if (Request.ResponseFile != nullptr) std::fclose(Request.ResponseFile);
  Request = CgiRequest{};
}

}  // namespace quillow
