// The null standard-CGI program: the same fixed page of 20 lines as the null
// Windows-CGI program, written to standard output, for a web server that
// speaks standard CGI.
#include "bench/null_page.h"

int main() { return quillow::bench::WriteNullPage(1) ? 0 : 1; }
