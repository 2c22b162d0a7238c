// RostaviaApp's settings: the server settings plus the member list's and the maintenance
// pages' folders. Sections of RostaviaApp.ini: [Main] and [RVProcess].
#pragma once

#include <string>

#include "host/core/object.h"
#include "host/sys/ini_settings.h"
#include "server/server_config.h"

namespace app {

// The member list's settings ([RVProcess]). cHTMLPagePath: the web root of the start directory
// unless the settings say otherwise; exports are never written there (process/export_files.h).
class RVProcessConfig : public host::IniSettings {
  HOST_CLASS(RVProcessConfig, host::IniSettings)
 public:
  RVProcessConfig() { cSubName = "RVProcess"; }
  std::string cHTMLPagePath;
  std::string cDataPath;
  int nMembersPerPage = 25;  // rows on a page of the member list (0: the whole list on one)
};

// The maintenance pages' folders; not persisted.
class qxMaintConfig : public host::Custom {
  HOST_CLASS(qxMaintConfig, host::Custom)
 public:
  std::string cHTMLPagePath;
  std::string cDataPath = "./";
  std::string cVirtualPath = "/";  // the URL of cHTMLPagePath (the web root)
};

class RostaviaAppConfig : public server::qxServerConfig {
  HOST_CLASS(RostaviaAppConfig, server::qxServerConfig)
 public:
  RostaviaAppConfig();
  // Points the folders that default to the web root at startPath's wwwroot/.
  void setStartPath(const std::string& startPath);

  host::Ref<RVProcessConfig> oRVProcess;
  host::Ref<qxMaintConfig> oqxMaint;
};

void registerConfigClasses();

}  // namespace app
