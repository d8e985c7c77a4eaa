// The request state of the run.
#include "gateway/request.h"

namespace quillow {

CgiRequest Request;

void ResetCgiRequest() { Request = CgiRequest{}; }

}  // namespace quillow
