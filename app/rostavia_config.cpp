// RostaviaApp's settings classes.
#include "app/rostavia_config.h"

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/sys/path.h"

namespace app {

// Builds the settings tree of the member list and publishes its fields by name. The constructor
// creates both nested settings objects, so setStartPath can use them without a null check. The
// describe functions bind property names to members, and registerConfigClasses adds the three
// classes to the global class table.
RostaviaAppConfig::RostaviaAppConfig()
    : oRVProcess(host::make<RVProcessConfig>()), oqxMaint(host::make<qxMaintConfig>()) {}

void RostaviaAppConfig::setStartPath(const std::string& startPath) {
  std::string web = host::sys::addTrailingSeparator(startPath) + "wwwroot/";
  // Only an empty folder is filled, so a configured one stays, and a second call with another path
  // changes nothing. Both /srv/rv and /srv/rv/ give /srv/rv/wwwroot/.
  if (oRVProcess->cHTMLPagePath.empty()) oRVProcess->cHTMLPagePath = web;
  if (oqxMaint->cHTMLPagePath.empty()) oqxMaint->cHTMLPagePath = web;
}

HOST_DEFINE_CLASS(RVProcessConfig, "RVProcessConfig")
void RVProcessConfig::describe(host::ClassBuilder<RVProcessConfig>& c) {
  c.property("cHTMLPagePath", &RVProcessConfig::cHTMLPagePath)
      .property("cDataPath", &RVProcessConfig::cDataPath)
      .property("nMembersPerPage", &RVProcessConfig::nMembersPerPage);
}

HOST_DEFINE_CLASS(qxMaintConfig, "qxMaintConfig")
void qxMaintConfig::describe(host::ClassBuilder<qxMaintConfig>& c) {
  c.property("cHTMLPagePath", &qxMaintConfig::cHTMLPagePath)
      .property("cDataPath", &qxMaintConfig::cDataPath)
      .property("cVirtualPath", &qxMaintConfig::cVirtualPath);
}

HOST_DEFINE_CLASS(RostaviaAppConfig, "RostaviaAppConfig")
void RostaviaAppConfig::describe(host::ClassBuilder<RostaviaAppConfig>& c) {
  c.property("oRVProcess", &RostaviaAppConfig::oRVProcess)
      .property("oqxMaint", &RostaviaAppConfig::oqxMaint);
}

void registerConfigClasses() {
  auto& t = host::ClassTable::global();
  t.add<RVProcessConfig>();
  t.add<qxMaintConfig>();
  t.add<RostaviaAppConfig>();
}

}  // namespace app
