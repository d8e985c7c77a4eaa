# Run as a test (cmake -DBUILD_DIR=<build folder> -P time_limits.cmake): fails
# naming every test of the build folder that has no time limit, since such a
# test, once its wait never ends, holds up the whole run instead of failing.
# The tests get their limits from quillow_unit_tests and
# quillow_test_time_limit (the top-level CMakeLists.txt).
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --show-only=json-v1 --test-dir ${BUILD_DIR}
                OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(JSON count LENGTH "${listing}" tests)
math(EXPR last "${count} - 1")
set(unlimited "")
foreach(index RANGE ${last})
  string(JSON test GET "${listing}" tests ${index})
  string(JSON name GET "${test}" name)
  string(JSON properties ERROR_VARIABLE no_properties GET "${test}" properties)
  if(NOT properties MATCHES "\"name\" *: *\"TIMEOUT\"")
    list(APPEND unlimited ${name})
  endif()
endforeach()
if(unlimited)
  list(JOIN unlimited ", " unlimited)
  message(FATAL_ERROR "tests without a time limit (TIMEOUT): ${unlimited}")
endif()
