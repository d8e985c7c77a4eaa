# Golden pages of the first three pages of the dialogue: wayPick, goalPick and
# matchPick run as programs.
quillow_unit_tests(golden_selection_test KIND golden
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/golden/dialogue_selection_test.cc
  LIBS quillow_cgi_expectations quillow_platform)
add_dependencies(golden_selection_test wayPick goalPick matchPick)
