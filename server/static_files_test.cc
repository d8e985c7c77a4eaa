#include "server/static_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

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

// Refused folders are looked at as they are when the request comes: one
// made after the start, one named with a trailing slash or through a link,
// all answer as missing files do.
TEST(ResolveStaticFile, RefusedFoldersAnswerAsMissingPathsWhateverTheirSpelling) {
  namespace fs = std::filesystem;
  quillow::testing::TempFolder folder("quillow-static-test");
  const fs::path root = fs::canonical(folder.path());
  const fs::path docroot = root / "docroot";
  fs::create_directories(docroot / "pages");
  std::ofstream(docroot / "pages" / "a.htm") << "a";
  fs::create_symlink(docroot / "pages", root / "link-to-pages");
  struct Case {
    const char* label;
    std::string refused;  // as configured
    std::string url;
    RequestStatus status;
  };
  const Case cases[] = {
      {"made after the start, trailing slash", (docroot / "later").string() + "/",
       "/later/siteLedger.dat", RequestStatus::kNotFound},
      {"through a link", (root / "link-to-pages").string(), "/pages/a.htm",
       RequestStatus::kNotFound},
      {"with a dot-dot", (docroot / "x" / ".." / "pages").string(), "/pages/a.htm",
       RequestStatus::kNotFound},
      {"elsewhere", (root / "elsewhere").string(), "/pages/a.htm", RequestStatus::kOk},
  };
  fs::create_directories(docroot / "x");
  fs::create_directories(docroot / "later");
  std::ofstream(docroot / "later" / "siteLedger.dat") << "ledger";
  for (const Case& c : cases) {
    EXPECT_EQ(StatusOf(ResolveStaticFile(docroot.string(), {c.refused}, c.url)), c.status)
        << c.label;
  }
}

// A checkout's ".git", an editor's swap file or a tool's settings in the
// document folder are no pages of the site, at any depth and whatever the
// spelling of the rest of the path.
TEST(ResolveStaticFile, NamesThatBeginWithADotAnswerAsMissingFiles) {
  namespace fs = std::filesystem;
  quillow::testing::TempFolder folder("quillow-static-test");
  const fs::path docroot = fs::canonical(folder.path());
  fs::create_directories(docroot / ".git");
  fs::create_directories(docroot / "pages" / ".cache");
  std::ofstream(docroot / ".git" / "config") << "[core]";
  std::ofstream(docroot / ".htpasswd") << "secret";
  std::ofstream(docroot / "pages" / ".a.htm.swp") << "swap";
  std::ofstream(docroot / "pages" / ".cache" / "a.htm") << "a";
  std::ofstream(docroot / "pages" / "a.htm") << "a";
  struct Case {
    const char* url;
    RequestStatus status;
  };
  const Case cases[] = {
      {"/.git/config", RequestStatus::kNotFound},
      {"/.git/", RequestStatus::kNotFound},
      {"/.htpasswd", RequestStatus::kNotFound},
      {"/pages/.a.htm.swp", RequestStatus::kNotFound},
      {"/pages/.cache/a.htm", RequestStatus::kNotFound},
      {"//pages/./.cache/a.htm", RequestStatus::kNotFound},
      {"/pages/./a.htm", RequestStatus::kOk},
      {"/pages/a.htm", RequestStatus::kOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusOf(ResolveStaticFile(docroot.string(), {}, c.url)), c.status) << c.url;
  }
}

// The server's own folders are refused under every name they have had; a
// link another has planted at one of those names (to the site itself, say)
// refuses nothing.
TEST(ResolveStaticFile, OwnFoldersAreRefusedByTheirNameNeverThroughALinkAtIt) {
  namespace fs = std::filesystem;
  quillow::testing::TempFolder folder("quillow-static-test");
  const fs::path docroot = fs::canonical(folder.path());
  fs::create_directories(docroot / "pages");
  std::ofstream(docroot / "pages" / "a.htm") << "a";
  fs::create_directories(docroot / "quillow-server-now");
  std::ofstream(docroot / "quillow-server-now" / "probe.txt") << "request data";
  fs::create_directory_symlink(docroot, docroot / "quillow-server-old");
  fs::create_directory_symlink(docroot / "quillow-server-now", docroot / "to-own");
  const std::vector<std::string> own = {(docroot / "quillow-server-old").string(),
                                        (docroot / "quillow-server-now").string()};
  struct Case {
    const char* url;
    RequestStatus status;
  };
  const Case cases[] = {
      {"/pages/a.htm", RequestStatus::kOk},
      {"/quillow-server-now/probe.txt", RequestStatus::kNotFound},
      {"/to-own/probe.txt", RequestStatus::kNotFound},
      {"/quillow-server-old/pages/a.htm", RequestStatus::kOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusOf(ResolveStaticFile(docroot.string(), {}, c.url, own)), c.status) << c.url;
  }
}

}  // namespace
}  // namespace quillow::server
