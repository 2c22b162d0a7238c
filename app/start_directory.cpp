// Preparing the start directory and reading vx.ini.
#include "app/start_directory.h"

#include "connector/file_backend.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "host/sys/system.h"

namespace app {

std::optional<StartDirectory> prepareStartDirectory(const std::string& dir, std::string* error) {
  StartDirectory s;
  s.path = host::sys::addTrailingSeparator(host::sys::fullPath(dir));
  for (const char* sub : {"", "wwwroot", "wwwroot/output"}) {
    std::string d = s.path + sub;
    if (!host::sys::directoryExists(d) && !host::sys::makeDirectories(d, 0755)) {
      if (error) *error = "cannot create " + d;
      return std::nullopt;
    }
  }
  connector::Config& c = s.connectorConfig;
  c.documentRoot = s.path + "wwwroot";
  // Request files are trusted input: their directory is private and outside the web root.
  c.tempDirectory = s.path + "temp";
  std::string ini = s.path + "vx.ini";
  c.iniFile = ini;
  if (!host::sys::fileExists(ini)) c.save(ini);
  c.load(ini);
  c.iniFile = ini;
  if (!connector::makePrivateDirectory(c.tempDirectory)) {
    if (error) *error = "cannot create the private directory " + c.tempDirectory;
    return std::nullopt;
  }
  return s;
}

}  // namespace app
