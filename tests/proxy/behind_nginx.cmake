# quillow-server behind Debian's nginx, configured by the shipped
# deploy/nginx/quillow.conf, over the laid-out sample site (site/), the built
# programs (cgi-win/) and the server's fixture programs. The cases that need
# nginx are skipped, saying so, where /usr/sbin/nginx is missing
# (scripts/ensure-packages --test installs it).
quillow_unit_tests(behind_nginx_test KIND server
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/proxy/behind_nginx_test.cc
          ${PROJECT_SOURCE_DIR}/server/test_client.cc
  LIBS quillow_test_support GTest::gmock)
target_compile_definitions(behind_nginx_test PRIVATE
  QUILLOW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  QUILLOW_BUILD_DIR="${CMAKE_BINARY_DIR}"
  QUILLOW_SERVER_BINARY="$<TARGET_FILE:quillow-server>"
  QUILLOW_SERVER_FIXTURE_DIR="$<TARGET_FILE_DIR:server_fixture_echoProfile>")
add_dependencies(behind_nginx_test quillow-server site_layout ${QUILLOW_PAGE_PROGRAMS}
                 server_fixture_echoProfile server_fixture_sleepPastLimit
                 server_fixture_waitForGo)
