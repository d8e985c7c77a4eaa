# quillow_program(<name> <page routine>
#                 [TITLE <title>] [HEADER <header of the page routine>]
#                 [OUTPUT_DIR <folder>] [LIBS <libraries...>])
#
# Declares one Windows-CGI program: <name>.exe whose page selector runs
# <page routine>, linked with the gateway and the given libraries, with the
# version record in its section ".quillow_version" (readelf -p .quillow_version).
function(quillow_program name routine)
  cmake_parse_arguments(ARG "" "TITLE;HEADER;OUTPUT_DIR" "LIBS" ${ARGN})
  if(NOT ARG_TITLE)
    set(ARG_TITLE "Quillow")
  endif()
  if(NOT ARG_HEADER)
    set(ARG_HEADER "guidance/pages.h")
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
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} quillow_gateway)
  set_target_properties(${name} PROPERTIES
    OUTPUT_NAME ${name} SUFFIX ".exe" RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
endfunction()
