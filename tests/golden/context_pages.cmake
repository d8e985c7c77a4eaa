# Golden pages of the context pages and of the answers to their buttons:
# entryStep, followStep, actStep, schemeStep and forkStep run as programs.
quillow_unit_tests(golden_context_pages_test KIND golden
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/golden/context_pages_test.cc
  LIBS quillow_cgi_expectations quillow_platform)
add_dependencies(golden_context_pages_test entryStep followStep actStep schemeStep forkStep)
