# Golden pages of aboutStep and of the pages no program of the set binds,
# served here by test programs: the situation and intention description
# programs, the guideline page, the reply form and its thank-you page, the
# acknowledgement, the search of the test database and the test listing.
add_library(quillow_configured_test_pages STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/programs/configured_test_pages.cc)
target_link_libraries(quillow_configured_test_pages PUBLIC quillow_guidance)

set(QUILLOW_UNBOUND_PAGE_PROGRAMS
  stateInfo goalInfo guideLine replyPage replyForm ackChoice searchName nonStartList)
quillow_program(stateInfo BrowseSituation HEADER guidance/pages/description_pages.h
                OUTPUT_DIR ${QUILLOW_TEST_CGI_DIR} LIBS quillow_guidance)
quillow_program(goalInfo BrowseIntention HEADER guidance/pages/description_pages.h
                OUTPUT_DIR ${QUILLOW_TEST_CGI_DIR} LIBS quillow_guidance)
quillow_program(guideLine BrowseGuideLineFromQuery
                HEADER tests/programs/configured_test_pages.h
                OUTPUT_DIR ${QUILLOW_TEST_CGI_DIR} LIBS quillow_configured_test_pages)
quillow_program(replyPage ShowReplyForm HEADER guidance/pages/demo_pages.h
                OUTPUT_DIR ${QUILLOW_TEST_CGI_DIR} LIBS quillow_guidance)
quillow_program(replyForm SendResponse HEADER guidance/pages/demo_pages.h
                OUTPUT_DIR ${QUILLOW_TEST_CGI_DIR} LIBS quillow_guidance)
quillow_program(ackChoice AcknowledgeChoice HEADER guidance/pages/demo_pages.h
                OUTPUT_DIR ${QUILLOW_TEST_CGI_DIR} LIBS quillow_guidance)
quillow_program(searchName SearchContextByName HEADER guidance/pages/demo_pages.h
                OUTPUT_DIR ${QUILLOW_TEST_CGI_DIR} LIBS quillow_guidance)
quillow_program(nonStartList ShowNonStartAssociatesTestConfigured
                HEADER tests/programs/configured_test_pages.h
                OUTPUT_DIR ${QUILLOW_TEST_CGI_DIR} LIBS quillow_configured_test_pages)

quillow_unit_tests(golden_fixed_and_unbound_pages_test KIND golden
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/golden/fixed_and_unbound_pages_test.cc
  LIBS quillow_cgi_expectations quillow_platform)
add_dependencies(golden_fixed_and_unbound_pages_test aboutStep ${QUILLOW_UNBOUND_PAGE_PROGRAMS})
target_compile_definitions(golden_fixed_and_unbound_pages_test PRIVATE
  QUILLOW_TEST_CGI_DIR="${QUILLOW_TEST_CGI_DIR}")
