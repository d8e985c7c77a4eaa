// The site configuration: where the guidance database lies and under which
// addresses the browser reaches the pictures and the programs. Read once per
// request, as the first step of every page routine of the nine current programs.
#ifndef QUILLOW_GUIDANCE_SITE_CONFIG_H_
#define QUILLOW_GUIDANCE_SITE_CONFIG_H_

#include <string>

namespace quillow {

// The built-in path of the configuration file (through the drive folders).
inline constexpr char kSiteConfigPath[] = "C:\\configWeb\\siteLedger.dat";

struct SiteConfigValues {
  std::string DatabasePath;
  std::string ImageBase;
  std::string ActionBase;
  std::string SituationImageBase;  // ImageBase + "/SitImage"
  std::string ContextImageBase;    // ImageBase + "/CxtImage"
  std::string ExampleImageBase;    // ImageBase + "/ExeImage"
};

// The values of this run; empty until ReadSiteConfig sets them.
extern SiteConfigValues SiteConfig;

// Reads the configuration file: fields three at a time (database path, picture
// address, program address), the last group winning. A missing file fails
// with file not found (path not found for a missing folder); a group cut short
// with input past end of file.
void ReadSiteConfig();

}  // namespace quillow

#endif  // QUILLOW_GUIDANCE_SITE_CONFIG_H_
