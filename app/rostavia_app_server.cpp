// The application's server: settings, business objects and routing.
#include "app/rostavia_app_server.h"

#include <cstdio>

#include "app/member_data.h"
#include "app/rostavia_config.h"
#include "app/rv_process.h"
#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/sys/path.h"
#include "http/url_coding.h"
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
  host::Value connect, timeout;
  if (oConfig) {
    oConfig->getProperty("cSQLConnectString", connect);
    oConfig->getProperty("nSQLTimeout", timeout);
  }
  for (const auto& bo : {oMember, oPhones}) {
    if (!bo) continue;
    bo->setProperty("cDataPath", host::Value(data));
    if (connect.isText() && !connect.str().empty()) {
      sqlConnect_ = connect.str();
      if (timeout.isNumber()) sqlTimeout_ = int(timeout.number());
      bo->setProperty("cSQLConnectString", connect);
      if (timeout.isNumber()) bo->setProperty("nSQLTimeout", timeout);
    }
    host::Value created;
    bo->callMethod("CreateTable", {}, created);
  }
  auto banner = host::make<services::qxBanner>();
  banner->Init(host::Value(data));
  oBanner = banner;
  process::configureScriptMaps(*this);
}

host::Ref<host::sql::qxSQLConnection> RostaviaAppServer::sessionConnection() {
  if (sqlConnect_.empty()) return {};
  if (sessionSQL_ && sessionSQL_->IsConnected()) return sessionSQL_;
  sessionSQL_ = host::make<host::sql::qxSQLConnection>();
  if (!sessionSQL_->Connect(host::sql::withConnectTimeout(sqlConnect_, sqlTimeout_)))
    std::fprintf(stderr, "varnex: sessions: the database cannot be reached: %s\n",
                 sessionSQL_->cErrorMsg.c_str());
  return sessionSQL_;
}

void RostaviaAppServer::Process() {
  std::string p = http::toUpper(oRequest->QueryParm(1));
  // The first matching row wins; a route whose component is not installed is unhandled.
  auto route = [&](std::string_view entry) {
    if (!server::runEntry(entry, *this)) unhandledRequest(p);
  };
  if (p == "RVPROCESS") return route("rvprocess");
  if (p == "QXMAINT") return route("qxmaint");
  std::string ext = http::toUpper(host::sys::justExtension(oRequest->GetPhysicalPath()));
  if (ext == "DRAV") return route("rvprocess");
  if (ext.rfind("VX", 0) == 0 || ext == http::toUpper(compiledPageExtension())) {
    if (!RunScriptMap()) unhandledRequest(p);
    return;
  }
  if (ext == "QXSOAP") return route("qxsoap");
  unhandledRequest(p);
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
