// qxServerConfig: the server's settings, persisted as keys of one section of the application's
// INI file (section cSubName, "Main"). Key names are the field names (docs/configuration.md).
#pragma once

#include <string>

#include "host/sys/ini_settings.h"

namespace server {

class qxServerConfig : public host::IniSettings {
  HOST_CLASS(qxServerConfig, host::IniSettings)
 public:
  qxServerConfig();

  std::string cTempFilePath;  // a private directory below the system temp directory, with "/"
  std::string cTemplate = "vx_";
  bool lLogToFile = true;
  bool lShowStatus = true;
  bool lShowServerForm = true;
  int nScriptMode = 3;
  int nScriptTimeout = 50;  // seconds the code of one request may run (0: no limit)
  // Failed log-ins (process/login_throttle.h): waits from the 5th in a row, a lock of the user id
  // at 10 and of the client address at 30, for 900 seconds; 2 password checks at once.
  int nLoginDelayAfter = 5;
  int nLoginDelaySeconds = 1;
  int nLoginLockAfter = 10;
  int nLoginAddressLockAfter = 30;
  int nLoginLockSeconds = 900;
  int nLoginHashSlots = 2;
  std::string cCompiledPageExtension = "HCB";  // the compiled form of script pages
  int nTimerInterval = 200;
  std::string cCOMReleaseUrl = "http://127.0.0.1:8080/vx.vx?_maintain~Release";
  bool lSaveRequestFiles = false;
  bool lShowRequestData = false;
  bool lUseMTS = false;
  std::string cAdminMailServer;
  std::string cAdminEmail;
  bool lAdminSendErrorEmail = false;
  std::string cSQLConnectString;  // set: the business objects' tables are on this database
  int nSQLTimeout = 5;            // seconds to wait for the database before an error page
  // Seconds a statement may run before the database cancels it (and the wait for its answer
  // is given up a little later), so that a stuck query cannot hold a worker; 0: no limit.
  int nSQLStatementTimeout = 30;
  int nMemUsage = 8176;
  int nMaxSoapRequestSize = 1048576;  // bytes; a larger web-service request gets a fault unread
  // Housekeeping (process/housekeeping.h): seconds between two sweeps, idle seconds after which
  // the sweep deletes a session row (at least the longest timeout a page gives its sessions),
  // and seconds an export file is kept.
  int nHousekeepingInterval = 60;
  int nSessionTimeout = 1800;
  int nExportMaxAge = 3600;
};

// The default request directory: "varnex-<user id>" below the system temp directory, created
// private (0700) because a message file there is trusted input. With a trailing separator.
std::string defaultTempFilePath();

}  // namespace server
