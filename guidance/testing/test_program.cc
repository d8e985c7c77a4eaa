// The guidance tests call the page routines in-process: the binary is a
// program of its own, whose request hook is never run.
#include "gateway/start.h"

namespace quillow {

const char* const ApplicationTitle = "Quillow";
void SelectPage() {}
void HandleRequest() { SelectPage(); }

}  // namespace quillow
