# Golden pages of the next steps (the word "Next" at actStep, schemeStep and
# forkStep) and of the examples page of sampleStep.
quillow_unit_tests(golden_next_steps_examples_test KIND golden
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/golden/next_steps_examples_test.cc
  LIBS quillow_cgi_expectations)
add_dependencies(golden_next_steps_examples_test actStep schemeStep forkStep sampleStep)
