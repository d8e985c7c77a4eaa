# The browser walk of the whole dialogue: headless Chromium, driven from node
# (found by the top-level list) through the driver that ./test installs with
# npm ci, against quillow-server serving the built programs and the laid-out
# site. It reads only what the build made (cgi-win/, site/, quillow-server)
# and leaves its screenshots in browser-screenshots/ of the build folder.
add_test(NAME browser_dialogue
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/browser/run-browser-test ${CMAKE_BINARY_DIR})
quillow_test_time_limit(browser_time_limit browser)
set_tests_properties(browser_dialogue PROPERTIES TIMEOUT ${browser_time_limit})
