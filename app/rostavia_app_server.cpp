// The application's server: settings, business objects and routing.
#include "app/rostavia_app_server.h"

#include "app/member_data.h"
#include "app/rostavia_config.h"
#include "app/rv_process.h"
#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/sys/path.h"
#include "process/script_maps.h"
#include "script/host_script.h"
#include "server/entries.h"
#include "services/qx_banner.h"
#include "soap/qx_web_service.h"

namespace app {

bool RostaviaAppServer::SetServerEnvironment() {
  cAppIniFile = host::sys::addTrailingSeparator(cAppStartPath) + "RostaviaApp.ini";
  cAppName = "RostaviaApp";
  auto config = host::make<RostaviaAppConfig>();
  config->cFileName = cAppIniFile;
  config->setStartPath(cAppStartPath);
  oConfig = config;
  return true;
}

void RostaviaAppServer::SetServerProperties() {
  host::Value url;
  if (oConfig && oConfig->getProperty("cCOMReleaseUrl", url) && url.isText())
    cCOMReleaseUrl = url.str();
  if (lShowServerForm && oServerForm)
    oServerForm->setProperty("Caption", host::Value(cServerID + " - Varnex Version 4.15"));
  oMember = host::createObject("DRAV_Member");
  oPhones = host::createObject("DRAV_Phones");
  // The tables live in data/ below the start directory, whatever the process's directory is
  // (in-process servers share one process and do not change directory).
  std::string data = host::sys::addTrailingSeparator(cAppStartPath) + "data/";
  if (auto member = host::refCast<DRAV_Member>(oMember)) {
    member->cDataPath = data;
    member->CreateTable();
  }
  if (auto phones = host::refCast<DRAV_Phones>(oPhones)) {
    phones->cDataPath = data;
    phones->CreateTable();
  }
  auto banner = host::make<services::qxBanner>();
  banner->Init(host::Value(data));
  oBanner = banner;
  process::configureScriptMaps(*this);
  // By the first query-string parameter, else by the requested file's extension; the compiled
  // page extension is known once the script maps are configured.
  routes().clear();
  routes()
      .parameter("RVPROCESS", "rvprocess")
      .parameter("QXMAINT", "qxmaint")
      .extension("DRAV", "rvprocess")
      .extensionPrefixToScriptMap("VX")
      .extensionToScriptMap(compiledPageExtension())
      .extension("QXSOAP", "qxsoap");
}

HOST_DEFINE_CLASS(RostaviaAppServer, "RostaviaAppServer")
void RostaviaAppServer::describe(host::ClassBuilder<RostaviaAppServer>& c) {
  c.property("oMember", &RostaviaAppServer::oMember)
      .property("oPhones", &RostaviaAppServer::oPhones)
      .property("oBanner", &RostaviaAppServer::oBanner);
}

void registerApplicationClasses() {
  registerConfigClasses();
  registerMemberClasses();
  registerRVProcess();
  process::registerScriptMaps();
  server::registerEntry("qxsoap", soap::defaultWebServiceEntry);
  host::ClassTable::global().add<RostaviaAppServer>();
}

}  // namespace app
