// Server settings and their defaults.
#include "server/server_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include "host/core/class_builder.h"
#include "host/sys/path.h"
#include "host/sys/system.h"

namespace server {

// Supplies the settings object with its computed default, the request directory, and binds the
// settings to their names. Constructing a qxServerConfig calls defaultTempFilePath, which creates
// the directory on disk as well as naming it; with /tmp and user id 1000 the result is
// "/tmp/varnex-1000/".
std::string defaultTempFilePath() {
  std::string dir = host::sys::tempDirectory() + "/varnex-" + std::to_string(::getuid());
  // The mode given at creation is subject to the umask and does nothing for a directory that
  // already exists. The chmod that follows sets exactly 0700 in both cases, provided this user
  // owns the directory.
  host::sys::makeDirectories(dir, 0700);
  ::chmod(dir.c_str(), 0700);
  return host::sys::addTrailingSeparator(dir);
}

// This runs before any settings are loaded, so the default directory is created even when the INI
// file names another one.
qxServerConfig::qxServerConfig() : cTempFilePath(defaultTempFilePath()) {}

HOST_DEFINE_CLASS(qxServerConfig, "qxServerConfig")
void qxServerConfig::describe(host::ClassBuilder<qxServerConfig>& c) {
  using S = qxServerConfig;
  // The names double as INI keys, as in "nScriptMode" under [Main]; changing one leaves the value
  // in existing files unread.
  c.property("cTempFilePath", &S::cTempFilePath)
      .property("cTemplate", &S::cTemplate)
      .property("lLogToFile", &S::lLogToFile)
      .property("lShowStatus", &S::lShowStatus)
      .property("lShowServerForm", &S::lShowServerForm)
      .property("nScriptMode", &S::nScriptMode)
      .property("nScriptTimeout", &S::nScriptTimeout)
      .property("nLoginDelayAfter", &S::nLoginDelayAfter)
      .property("nLoginDelaySeconds", &S::nLoginDelaySeconds)
      .property("nLoginLockAfter", &S::nLoginLockAfter)
      .property("nLoginAddressLockAfter", &S::nLoginAddressLockAfter)
      .property("nLoginLockSeconds", &S::nLoginLockSeconds)
      .property("nLoginHashSlots", &S::nLoginHashSlots)
      .property("cCompiledPageExtension", &S::cCompiledPageExtension)
      .property("nTimerInterval", &S::nTimerInterval)
      .property("cCOMReleaseUrl", &S::cCOMReleaseUrl)
      .property("lSaveRequestFiles", &S::lSaveRequestFiles)
      .property("lShowRequestData", &S::lShowRequestData)
      .property("lUseMTS", &S::lUseMTS)
      .property("cAdminMailServer", &S::cAdminMailServer)
      .property("cAdminEmail", &S::cAdminEmail)
      .property("lAdminSendErrorEmail", &S::lAdminSendErrorEmail)
      .property("cSQLConnectString", &S::cSQLConnectString)
      .property("nSQLTimeout", &S::nSQLTimeout)
      .property("nSQLStatementTimeout", &S::nSQLStatementTimeout)
      .property("nMemUsage", &S::nMemUsage)
      .property("nMaxSoapRequestSize", &S::nMaxSoapRequestSize)
      .property("nHousekeepingInterval", &S::nHousekeepingInterval)
      .property("nSessionTimeout", &S::nSessionTimeout)
      .property("nExportMaxAge", &S::nExportMaxAge);
}

}  // namespace server
