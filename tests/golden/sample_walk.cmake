# The whole dialogue walked over the sample process model.
quillow_unit_tests(sample_walk_test KIND walk
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/golden/sample_walk_test.cc
  LIBS quillow_cgi_harness SQLite::SQLite3)
target_compile_definitions(sample_walk_test PRIVATE QUILLOW_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(sample_walk_test ${QUILLOW_PAGE_PROGRAMS})
