// RostaviaApp's pages: the process, its session check and its registration. The pages
// themselves: rv_login.cpp, rv_member_list.cpp, rv_member_edit.cpp, rv_exports.cpp.
#include "app/rv_process.h"

#include "app/error_page.h"
#include "app/member_data.h"
#include "app/rostavia_app_server.h"
#include "app/rv_page_support.h"
#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/diagnostics.h"
#include "host/sys/file_cache.h"
#include "host/sys/path.h"
#include "http/response_hooks.h"
#include "process/session_sql.h"
#include "server/entries.h"

namespace app {

using host::Value;

namespace rv_pages {

std::string text(const Value& v) { return v.isText() ? v.str() : std::string(); }

std::string shownFailure(const char* what, const std::string& message) {
  host::sys::logDiagnostic("rostavia", std::string(what) + " failed: " + message);
  return host::sys::withoutDirectories(message);
}

host::data::Cursor* openCursor(const std::string& alias) {
  host::Runtime* rt = host::Runtime::current();
  return rt ? host::data::dataSession(*rt).find(alias) : nullptr;
}

bool selectCursor(const std::string& alias) {
  host::Error err;
  return host::data::dataSession(*host::Runtime::current()).select(alias, err);
}

}  // namespace rv_pages

namespace {
using rv_pages::shownFailure;
}  // namespace

host::Ref<DRAV_Member> RVProcess::member() const {
  auto* app = dynamic_cast<RostaviaAppServer*>(oServer.get());
  return app ? host::refCast<DRAV_Member>(app->oMember) : host::Ref<DRAV_Member>();
}

std::string RVProcess::templatePath(const std::string& name) const {
  // html/ as the start directory spells it: readFile tries the path as written first and
  // matches another spelling without regard to case only when that fails (a directory listing).
  return host::sys::addTrailingSeparator(oServer->cAppStartPath) + "html/" + name;
}

void RVProcess::writeTemplate(const std::string& name) {
  const std::string path = templatePath(name);
  // The page is the same for every request until its file changes.
  auto page = host::sys::readFileCached(path);
  if (!page) {
    oResponse->Write("<h2>Can't find or open page html/" + host::htmlEncoded(name) + "</h2>");
    return;
  }
  oResponse->Write(oResponse->ExpandTemplate(*page, Value(""), /*isText=*/true, /*noOutput=*/true));
}

bool RVProcess::Process() {
  cSessionID = oRequest->GetCookie(cAppName);
  // Sessions on the database every node shares when the member tables are there, else in the
  // start directory's table.
  auto* app = dynamic_cast<RostaviaAppServer*>(oServer.get());
  if (app && !app->database().connect.empty()) {
    auto shared = host::make<process::qxSessionSQL>();
    shared->sqlLink = app->database();
    oSession = shared;
  } else {
    oSession = host::make<process::qxSession>();
  }
  oSession->cDataPath = host::sys::addTrailingSeparator(oServer->cAppStartPath);
  oSession->oRequest = oRequest;
  if (oSession->IsValidSession(Value(cSessionID))) {
    sessionFromRequest = true;
    return qxProcess::Process();
  }
  // A session store that cannot be read (the database is down) is no reason to log in again:
  // the log-in page would hand out a new cookie for a session that still stands.
  if (!oSession->lastError().empty()) {
    ErrorMsg("Member data is not available.",
             host::htmlEncoded(shownFailure("session lookup", oSession->lastError())));
    return true;
  }
  oSession->EndSession(Value(cSessionID));
  // The log-in page and the member list it may lead to see the names the dispatch binds.
  host::PrivateFrame frame("Process");
  frame.declare("process", Value(host::Ref<host::Object>(this)));
  frame.declare("request", Value(host::Ref<host::Object>(oRequest)));
  frame.declare("response", Value(host::Ref<host::Object>(oResponse)));
  frame.declare("server", Value(host::Ref<host::Object>(oServer)));
  frame.declare("session", Value(host::Ref<host::Object>(oSession)));
  // A log-in post from another site's page is refused like any other change.
  if (!VerifyPost()) return true;
  Login();
  return true;
}

void RVProcess::ErrorMsg(const std::string& lcHeader, const std::string& lcBody,
                         const Value& lvHeader, int lnRefresh, const std::string& lcRefreshUrl) {
  if (!oResponse) return qxProcess::ErrorMsg(lcHeader, lcBody, lvHeader, lnRefresh, lcRefreshUrl);
  Value header = lvHeader.isText() || lvHeader.isObject() ? lvHeader : Value("FORCE RELOAD");
  oResponse->Rewind();
  oResponse->ContentTypeHeader(header);
  oResponse->Write(messagePageHtml(lcHeader, lcBody, lnRefresh, lcRefreshUrl));
  oResponse->NoOutput();
}

void RVProcess::HelloWorld() {
  StandardPage("Hello World from the RVProcess process",
               "If you got here, everything should be working fine.<p>Time: <b>" +
                   host::DateTime::now().timeText(host::Runtime::current()->settings().date) +
                   "</b>");
}

void rvprocess(server::qxServer& server) {
  host::Value args[] = {host::Value(host::Ref<host::Object>(&server))};
  host::Error err;
  host::Ref<host::Object> p = host::createObject("RVProcess", args, &err);
  auto* rv = dynamic_cast<RVProcess*>(p.get());
  if (!rv) {
    host::showStatusMessage("Unable to create Process object...", 5);
    return;
  }
  rv->lShowRequestData = server.lShowRequestData;
  rv->Process();
}

HOST_DEFINE_CLASS(RVProcess, "RVProcess")
void RVProcess::describe(host::ClassBuilder<RVProcess>& c) {
  c.property("cSessionID", &RVProcess::cSessionID)
      .property("cAppName", &RVProcess::cAppName)
      .method("Login", &RVProcess::Login)
      .method("QueryMembers", &RVProcess::QueryMembers)
      .method("MemberEdit", &RVProcess::MemberEdit)
      .method("MemberForm", &RVProcess::MemberForm)
      .method("HelloWorld", &RVProcess::HelloWorld)
      .method("Logout", &RVProcess::Logout)
      .method("MembersByCity", &RVProcess::MembersByCity)
      .method("Banner", &RVProcess::Banner)
      .method("OutputAsHTML", &RVProcess::OutputAsHTML)
      .method("OutputAsXML", &RVProcess::OutputAsXML)
      .method("OutputAsExcel", &RVProcess::OutputAsExcel)
      .method("OutputAsPDF", &RVProcess::OutputAsPDF)
      .method("ExportStatus", &RVProcess::ExportStatus);
}

void registerRVProcess() {
  host::ClassTable::global().add<RVProcess>();
  server::registerEntry("rvprocess", rvprocess);
}

}  // namespace app
