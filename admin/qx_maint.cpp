// qxMaint: the access rules, the page frame with the admin link, and the class's registration.
#include "admin/qx_maint.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "admin/maint_tables.h"
#include "admin/server_control.h"
#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/text.h"
#include "host/sys/system.h"
#include "http/request_origin.h"
#include "http/url_coding.h"
#include "server/entries.h"

namespace admin {
namespace {

using host::Value;

// Pages anyone may see; every other method needs the administrator. A page named by a text
// that begins with one of these is public too (the dispatch then finds it or answers it as
// unhandled).
constexpr std::array<std::string_view, 5> kPublicPages = {"SHOWLOG", "SHOWSTATUS", "FASTHIT",
                                                          "PROGLEVEL", "SLOWHIT"};

// The comparison is case-sensitive and the list is in capitals, so the name has to be upper-cased
// first; Process passes upperParameter(2).
bool isPublicPage(const std::string& upperName) {
  return std::any_of(kPublicPages.begin(), kPublicPages.end(),
                     [&](std::string_view p) { return upperName.starts_with(p); });
}

// The one slot shared by setServerControl and serverControl. Being a local static, it is built on
// first use, whatever the order in which other globals are initialised.
std::unique_ptr<ServerControl>& controlSlot() {
  static std::unique_ptr<ServerControl> control;
  return control;
}

}  // namespace

// Takes ownership and destroys the control installed before, so a pointer obtained earlier from
// serverControl must not be used after this call. Passing null removes the control.
void setServerControl(std::unique_ptr<ServerControl> control) {
  controlSlot() = std::move(control);
}

ServerControl* serverControl() { return controlSlot().get(); }

// Gives an empty text when there is no request. In "qxMaint~ShowLog~x" position 2 is the page,
// returned as "SHOWLOG".
std::string qxMaint::upperParameter(int position) const {
  return oRequest ? http::toUpper(oRequest->QueryString(Value(position))) : std::string();
}

std::string qxMaint::adminLink() const {
  std::string page = oRequest ? oRequest->GetVXIniValue("AdminPage") : std::string();
  return "<hr>[<a href=\"" + host::htmlEncoded(page) + "\">Return to Admin page</a>]";
}

// The settings are read first because the access check depends on cAdminAccount. Each refusal
// returns true after its answer, so the base dispatch at the end is reached only by public pages
// and by requests that passed both the login and the origin check.
bool qxMaint::Process() {
  if (oResponse) oResponse->cStyleSheet = "tarvelle.css";
  cHTMLPagePath = GetAppSetting("HTMLPagePath");
  if (oRequest) {
    cRestartExePath = oRequest->GetVXIniValue("ExeFile");
    cAdminAccount = oRequest->GetVXIniValue("AdminAccount");
  }
  if (!isPublicPage(upperParameter(2))) {
    // An empty AdminAccount does not open the pages: the request is answered by Authenticate and
    // no page method runs.
    if (cAdminAccount.empty()) {
      oResponse->Authenticate(oRequest ? oRequest->GetServerName() : std::string());
      return true;
    }
    if (!Login("VXINI")) return true;
    // Administrator pages change the server by plain links too (restart, clear, reindex): none
    // of them is followed from another site's page.
    if (oRequest && http::comesFromAnotherSite(*oRequest)) {
      ErrorMsg("The request was refused", "The request came from a page of another site.",
               process::statusHeader("403 Forbidden"));
      return true;
    }
  }
  return qxProcess::Process();
}

// The link is added to the body before the base call, so callers pass their body without it. The
// body is passed on as HTML, and callers encode any text they put in it.
void qxMaint::ErrorMsg(const std::string& lcHeader, const std::string& lcBody,
                       const Value& lvHeader, int lnRefresh, const std::string& lcRefreshUrl) {
  qxProcess::ErrorMsg(lcHeader, lcBody + adminLink(), lvHeader, lnRefresh, lcRefreshUrl);
}

void qxMaint::writeSettingsTable(const std::vector<std::pair<std::string, std::string>>& rows) {
  writeTwoColumnTable(*oResponse, "setting", "value", rows);
}

// Returns an empty string when the lookup fails, which includes an entry too large for the
// 4096-byte scratch buffer.
std::string GetUserName() {
  std::array<char, 255> buffer{};
  // The account of the effective user, as the system's user database names it.
  passwd entry{};
  passwd* found = nullptr;
  std::array<char, 4096> scratch{};
  // The name found points into scratch, so it is copied while that array is alive. At most 254
  // bytes are taken, which leaves a zero at the end of the buffer.
  if (::getpwuid_r(::geteuid(), &entry, scratch.data(), scratch.size(), &found) == 0 && found &&
      found->pw_name)
    std::copy_n(found->pw_name, std::min(std::strlen(found->pw_name), buffer.size() - 1),
                buffer.begin());
  // The string first takes all 255 bytes, zeros included, and the erase then removes the zeros:
  // "www" starts with 252 of them and ends as three characters.
  std::string name(buffer.data(), buffer.size());
  std::erase(name, '\0');
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The process class is given by name, so registerMaintClasses must have added qxMaint to the class
// table before this entry runs.
void qxmaint(server::qxServer& server) {
  process::runProcess("qxMaint", server, "Unable to create qxMaint Process object...");
}

HOST_DEFINE_CLASS(qxMaint, "qxMaint")
void qxMaint::describe(host::ClassBuilder<qxMaint>& c) {
  using M = qxMaint;
  // These strings are the names the members are registered under. Process admits any page outside
  // the public list only after the administrator check, so a method added here is restricted
  // unless its name begins with a public one.
  c.property("cRestartExePath", &M::cRestartExePath)
      .property("cAdminAccount", &M::cAdminAccount)
      .property("cScriptPath", &M::cScriptPath)
      .method("Process", &M::Process)
      .method("ErrorMsg", &M::ErrorMsg)
      .method("ShowLog", &M::ShowLog)
      .method("ClearLog", &M::ClearLog)
      .method("ShowStatus", &M::ShowStatus)
      .method("ServerStatus", &M::ServerStatus)
      .method("EditConfig", &M::EditConfig)
      .method("ScriptMode", &M::ScriptMode)
      .method("Sessions", &M::Sessions)
      .method("FileUpload", &M::FileUpload)
      .method("ShowTextFile", &M::ShowTextFile)
      .method("vxDLLErrorLog", &M::vxDLLErrorLog)
      .method("CompileVXS", &M::CompileVXS)
      .method("ReindexSystemFiles", &M::ReindexSystemFiles)
      .method("ExecuteCode", &M::ExecuteCode)
      .method("ProgLevel", &M::ProgLevel)
      .method("FastHit", &M::FastHit)
      .method("SlowHit", &M::SlowHit)
      .method("FileDialog", &M::FileDialog);
}

// Adds the class as well as the entry, since the entry routine refers to the class by its name.
void registerMaintClasses() {
  host::ClassTable::global().add<qxMaint>();
  server::registerEntry("qxmaint", qxmaint);
}

}  // namespace admin
