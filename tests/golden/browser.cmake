# The browser walk of the whole dialogue: headless Chromium, driven from node,
# against quillow-server serving the built programs and the laid-out site.
# It reads only what the build made (cgi-win/, site/, quillow-server) and
# leaves its screenshots in browser-screenshots/ of the build folder.
find_program(QUILLOW_NODE node)
find_program(QUILLOW_NPM npm)
if(QUILLOW_NODE AND QUILLOW_NPM)
  add_test(NAME browser_dialogue
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/browser/run-browser-test ${CMAKE_BINARY_DIR})
  set_tests_properties(browser_dialogue PROPERTIES TIMEOUT 300)
else()
  message(STATUS "node or npm not found: the browser test browser_dialogue is not registered")
endif()
