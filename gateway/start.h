// The start procedure of every program, its exit statuses, and the request
// hook through which it hands the request to the program's one page.
#ifndef QUILLOW_GATEWAY_START_H_
#define QUILLOW_GATEWAY_START_H_

namespace quillow {

// Exit statuses of a program.
inline constexpr int kExitResponse = 0;       // a page (or nothing) was written
inline constexpr int kExitErrorResponse = 1;  // the error response was written
inline constexpr int kExitNoResponse = 2;     // no response could be written

// The start procedure. With a blank command line (argv after the program's
// path, joined by blanks) it shows the two start messages and returns 0.
// Otherwise it reads the request, runs HandleRequest and closes the response
// file, returning 0; any failure on the way becomes the error response (1)
// or, before the response file is open or when that response cannot be
// written, no response (2). Raises nothing.
int GatewayMain(int argc, char** argv);

// The two start messages of a program started without a command line, on
// standard output. Raises nothing.
void ShowStartMessage();

// The program's title, the caption of its start messages ("Quillow");
// defined by each program.
extern const char* const ApplicationTitle;

// The request hook and the page selector, defined by each program: the
// gateway calls HandleRequest, which calls SelectPage, which runs the
// program's one page routine. What they raise reaches the gateway's trap.
void HandleRequest();
void SelectPage();

}  // namespace quillow

#endif  // QUILLOW_GATEWAY_START_H_
