# quillow_program(<name> <page routine>
#                 [TITLE <title>] [HEADER <header of the page routine>]
#                 [OUTPUT_DIR <folder>] [LIBS <libraries...>])
#
# Declares one Windows-CGI program: <name>.exe whose page selector runs
# <page routine>, linked with the gateway and the given libraries, with the
# version record in its section ".quillow_version" (readelf -p .quillow_version).
#
# QUILLOW_STATIC_PROGRAMS (default ON) links the programs statically: a program
# runs once per request, and a static one starts without loading and
# relocating the shared C++, SQLite and C libraries. SQLite then comes from its
# archive for every target, since a static program cannot take the shared one.
# Where the toolchain can, the programs are static PIE with packed relative
# relocations: the unwinder then finds a thrown error's frames through the
# sorted .eh_frame_hdr table instead of sorting every frame of the program at
# its first throw, which a plain static program does. Sanitized and fuzzing
# builds keep the programs dynamic.
option(QUILLOW_STATIC_PROGRAMS "Link the page programs statically (a faster start per request)" ON)
# Sections that nothing a program reaches are left out of it.
set(QUILLOW_PROGRAM_LINK_OPTIONS -Wl,--gc-sections)
# What every program links besides its own libraries.
set(QUILLOW_PROGRAM_LINK_LIBRARIES "")
if(QUILLOW_STATIC_PROGRAMS AND NOT QUILLOW_SANITIZE AND NOT QUILLOW_FUZZ)
  find_library(QUILLOW_SQLITE3_ARCHIVE NAMES libsqlite3.a)
  if(QUILLOW_SQLITE3_ARCHIVE)
    set_target_properties(SQLite::SQLite3 PROPERTIES IMPORTED_LOCATION ${QUILLOW_SQLITE3_ARCHIVE})
    set_property(TARGET SQLite::SQLite3 APPEND PROPERTY INTERFACE_LINK_LIBRARIES m)
    # SQLite's extension loading calls dlopen, which the static C library
    # gives only with a warning at every link (it would need the shared C
    # library at run time). No program loads extensions: their calls of
    # dlopen go to one that loads nothing (programs/no_dynamic_loading.cc).
    add_library(quillow_no_dynamic_loading OBJECT
                ${PROJECT_SOURCE_DIR}/programs/no_dynamic_loading.cc)
    list(APPEND QUILLOW_PROGRAM_LINK_LIBRARIES quillow_no_dynamic_loading)
    list(APPEND QUILLOW_PROGRAM_LINK_OPTIONS -Wl,--wrap=dlopen)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-static-pie" QUILLOW_LINKER_STATIC_PIE)
    check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" QUILLOW_LINKER_PACKED_RELOCS)
    if(QUILLOW_LINKER_STATIC_PIE)
      list(APPEND QUILLOW_PROGRAM_LINK_OPTIONS -static-pie)
      if(QUILLOW_LINKER_PACKED_RELOCS)
        list(APPEND QUILLOW_PROGRAM_LINK_OPTIONS -Wl,-z,pack-relative-relocs)
      endif()
    else()
      list(APPEND QUILLOW_PROGRAM_LINK_OPTIONS -static)
    endif()
  else()
    message(WARNING "No static SQLite (libsqlite3.a): the programs are linked dynamically")
  endif()
endif()

function(quillow_program name routine)
  cmake_parse_arguments(ARG "" "TITLE;HEADER;OUTPUT_DIR" "LIBS" ${ARGN})
  if(NOT ARG_TITLE)
    set(ARG_TITLE "Quillow")
  endif()
  if(NOT ARG_HEADER)
    set(ARG_HEADER "guidance/pages/pages.h")
  endif()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${QUILLOW_CGI_DIR})
  endif()
  set(PROGRAM_NAME ${name})
  set(PROGRAM_ROUTINE ${routine})
  set(PROGRAM_TITLE ${ARG_TITLE})
  set(PROGRAM_HEADER ${ARG_HEADER})
  configure_file(${PROJECT_SOURCE_DIR}/programs/program.cc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${name}_program.cc @ONLY)
  add_executable(${name} ${CMAKE_CURRENT_BINARY_DIR}/${name}_program.cc
                         ${PROJECT_SOURCE_DIR}/programs/hook.cc)
  target_link_libraries(${name} PRIVATE ${QUILLOW_PROGRAM_LINK_LIBRARIES} ${ARG_LIBS} quillow_gateway)
  target_link_options(${name} PRIVATE ${QUILLOW_PROGRAM_LINK_OPTIONS})
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${name} SUFFIX ".exe" RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
endfunction()
