// The application's server: settings, business objects and routing.
#include "app/rostavia_app_server.h"

#include "app/queued_member_pdf.h"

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
  // With a connect string the member tables are on that database (rostavia sql-install).
  host::Value connect, timeout, statementTimeout;
  if (oConfig) {
    oConfig->getProperty("cSQLConnectString", connect);
    oConfig->getProperty("nSQLTimeout", timeout);
    oConfig->getProperty("nSQLStatementTimeout", statementTimeout);
  }
  database_ = {};
  if (connect.isText() && !connect.str().empty()) {
    database_.connect = connect.str();
    if (timeout.isNumber()) database_.connectSeconds = int(timeout.number());
    database_.statementSeconds = statementTimeout.isNumber() ? int(statementTimeout.number()) : 30;
  }
  auto onDatabase = [&](host::data::qxBusiness& bo) {
    bo.cDataPath = data;
    if (database_.connect.empty()) return;
    bo.cSQLConnectString = database_.connect;
    bo.nSQLTimeout = database_.connectSeconds;
    bo.nSQLStatementTimeout = database_.statementSeconds;
  };
  if (auto member = host::refCast<DRAV_Member>(oMember)) {
    onDatabase(*member);
    member->CreateTable();
  }
  if (auto phones = host::refCast<DRAV_Phones>(oPhones)) {
    onDatabase(*phones);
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
  registerQueuedExportClasses();
  registerRVProcess();
  process::registerScriptMaps();
  server::registerEntry("qxsoap", soap::defaultWebServiceEntry);
  host::ClassTable::global().add<RostaviaAppServer>();
}

}  // namespace app
