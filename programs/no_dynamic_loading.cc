// The dlopen of the statically linked programs: it loads nothing.
//
// SQLite's file layer calls dlopen for its extension loading, which no
// program uses. The static C library's dlopen would need at run time the
// shared C library of exactly the version the program was linked with, and
// the linker warns so at every link of a program. The programs are linked
// with --wrap=dlopen (cmake/QuillowProgram.cmake), which sends every call of
// dlopen in them here instead: the load fails, as one that finds no library.

// The name is the one the linker's --wrap gives the replacement of dlopen.
extern "C" void* __wrap_dlopen(const char*, int) noexcept { return nullptr; }
