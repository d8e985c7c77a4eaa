#include "server/static_files.h"

#include <gtest/gtest.h>

#include <string>

namespace quillow::server {
namespace {

TEST(ContentTypeFor, NamesTheTypeByExtensionInEitherCase) {
  struct Case {
    std::string path;
    std::string type;
  };
  const Case cases[] = {
      {"/site/a.htm", "text/html; charset=windows-1252"},
      {"/site/a.HTML", "text/html; charset=windows-1252"},
      {"/site/a.css", "text/css"},
      {"/site/a.js", "text/javascript"},
      {"/site/a.png", "image/png"},
      {"/site/a.svg", "image/svg+xml"},
      {"/site/a.JPG", "image/jpeg"},
      {"/site/a.gif", "image/gif"},
      {"/site/favicon.ico", "image/x-icon"},
      {"/site/a.txt", "text/plain"},
      {"/site/a.mdb", "application/octet-stream"},
      {"/site.d/README", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ContentTypeFor(c.path, "windows-1252"), c.type) << c.path;
  }
  // With no charset configured, an HTML page's own meta element decides.
  EXPECT_EQ(ContentTypeFor("/site/index.html", ""), "text/html");
}

}  // namespace
}  // namespace quillow::server
