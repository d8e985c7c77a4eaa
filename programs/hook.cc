// The request hook: the one procedure through which the gateway hands a
// request to the program, the same in every program.
#include "gateway/start.h"

namespace quillow {

void HandleRequest() { SelectPage(); }

}  // namespace quillow
