// qxMaint: the maintenance process — the server's administration pages, reached as
// "qxMaint~Page~Parameter". Five pages are public (ShowLog, ShowStatus, FastHit, ProgLevel,
// SlowHit); every other method, inherited ones included, passes the administrator check first:
// a verified user of the connector named in its AdminAccount setting. ExecuteCode also needs a
// secure link. Every page ends with the link back to the administration start page (AdminPage).
//
// The pages are grouped by what they act on: the request log (maint_log_pages.cpp), settings
// and status (maint_status_pages.cpp, maint_config_pages.cpp), server processes and sessions
// (maint_sessions_page.cpp), files (maint_file_pages.cpp), the system tables and code
// (maint_tool_pages.cpp) and the test pages (maint_test_pages.cpp).
#pragma once

#include <string>

#include "host/core/object.h"
#include "process/process.h"

namespace admin {

class qxMaint : public process::qxProcess {
  HOST_CLASS(qxMaint, process::qxProcess)
 public:
  std::string cRestartExePath;
  std::string cAdminAccount;
  std::string cScriptPath = "vx.dll";

  // The access check, then the method dispatch of the process base.
  bool Process() override;
  // The process page with the admin link appended to the body (StandardPage comes here too).
  void ErrorMsg(const std::string& lcHeader = {}, const std::string& lcBody = {},
                const host::Value& lvHeader = {}, int lnRefresh = 0,
                const std::string& lcRefreshUrl = {}) override;

  // The request log.
  void ShowLog();
  void ClearLog();
  // Settings and status.
  void ShowStatus();
  void ServerStatus();
  void EditConfig();
  void ScriptMode();
  // Server processes and the session table.
  void Sessions();
  // Files of the server machine.
  void FileUpload();
  void ShowTextFile(const std::string& fileName = {});
  void vxDLLErrorLog();
  // Script pages, system tables and posted code.
  void CompileVXS();
  void ReindexSystemFiles();
  void ExecuteCode();
  // Test pages.
  void ProgLevel();
  void FastHit();
  void SlowHit();
  void FileDialog();

  // "<hr>[<a href="{AdminPage}">Return to Admin page</a>]".
  std::string adminLink() const;

 private:
  // Rows of the settings tables, rendered like ShowStatus's.
  void writeSettingsTable(const std::vector<std::pair<std::string, std::string>>& rows);
  // The query parameter at a position, upper-cased.
  std::string upperParameter(int position) const;
};

// The operating-system account the server runs under.
std::string GetUserName();

// The entry routine "qxmaint".
void qxmaint(server::qxServer& server);

// Registers qxMaint and the "qxmaint" entry.
void registerMaintClasses();

}  // namespace admin
