// RostaviaApp's pages.
#include "app/rv_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>

#include "app/error_page.h"
#include "app/member_data.h"
#include "app/queued_member_pdf.h"
#include "app/rostavia_app_server.h"
#include "forms/dhtml_form.h"
#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/data/spreadsheet_export.h"
#include "host/data/xml_export.h"
#include "host/lang/lang.h"
#include "host/sys/diagnostics.h"
#include "host/sys/file_io.h"
#include "host/sys/ini_file.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "host/sys/unique_name.h"
#include "http/http_header.h"
#include "http/request_origin.h"
#include "http/response_hooks.h"
#include "http/url_coding.h"
#include "process/export_files.h"
#include "process/login_throttle.h"
#include "process/session_sql.h"
#include "render/dbf_popup.h"
#include "render/show_cursor.h"
#include "render/web_graphs.h"
#include "server/entries.h"
#include "services/qx_async_web_request.h"
#include "services/qx_async_web_request_sql.h"
#include "services/qx_banner.h"
#include "services/qx_pdf50.h"

namespace app {
namespace {

using host::Value;

constexpr int kMembersPerPage = 25;

std::string text(const Value& v) { return v.isText() ? v.str() : std::string(); }

// A failure as a page may show it: the whole message goes to the log (standard error), the page
// gets it without the directories of the files it names.
std::string shownFailure(const char* what, const std::string& message) {
  host::sys::logDiagnostic("rostavia", std::string(what) + " failed: " + message);
  return host::sys::withoutDirectories(message);
}

host::data::Cursor* openCursor(const std::string& alias) {
  host::Runtime* rt = host::Runtime::current();
  return rt ? host::data::dataSession(*rt).find(alias) : nullptr;
}

// Every member field but the password's hash, which no page shows.
const std::string& editFieldList() {
  static const std::string list = [] {
    std::string out;
    for (const auto& f : DRAV_Member::fields())
      if (f.name != "CPASSWORD") out += (out.empty() ? "" : ", ") + f.name;
    return out;
  }();
  return list;
}

// The member fields as the pages label them.
const std::map<std::string, std::string>& memberCaptions() {
  static const std::map<std::string, std::string> captions{{"PK", "No."},
                                                           {"M_FNAME", "First name"},
                                                           {"M_LNAME", "Last name"},
                                                           {"M_JOINED", "Joined"},
                                                           {"M_LASTUPDATED", "Last updated"},
                                                           {"CUSERID", "User id"},
                                                           {"M_EMAIL", "E-mail"},
                                                           {"M_PHONE", "Phone"},
                                                           {"M_STREET", "Street"},
                                                           {"M_CITY", "City"},
                                                           {"M_POSTCODE", "Postcode"},
                                                           {"M_NOTES", "Notes"}};
  return captions;
}

// The member form's class, loaded once per runtime from the start directory's forms/.
struct MemberFormLibrary : host::RuntimeExtension {
  bool loaded = false;
};

// Fills a cursor through a business object's query (the SQL names its table by its alias);
// false with err when it fails.
bool queryInto(host::data::qxBusiness& business, const std::string& sql, std::vector<Value> params,
               const std::string& cursor, host::Error& err) {
  if (business.Query(sql, cursor, params) >= 0) return true;
  err = host::makeError(host::kErrInvalidArgument);
  err.details = business.cErrorMsg;
  err.message = err.details;
  return false;
}

bool selectCursor(const std::string& alias) {
  host::Error err;
  return host::data::dataSession(*host::Runtime::current()).select(alias, err);
}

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
  auto page = host::sys::readFile(path);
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

bool RVProcess::Login(const Value& pcMessage, const Value& lcUserIdArg, const Value& lcPwdArg) {
  host::PrivateFrame frame("Login");
  frame.declare("pcTitle", Value(oServer->cAppName));
  host::Variable& message = frame.declare("pcMessage", Value(text(pcMessage)));
  std::string user, pwd;
  if (lcUserIdArg.isText() && lcPwdArg.isText() &&
      !(lcUserIdArg.str().empty() && lcPwdArg.str().empty())) {
    user = host::upper(host::trim(lcUserIdArg.str()));
    pwd = host::upper(host::trim(lcPwdArg.str()));
  } else {
    user = host::upper(host::trim(oRequest->Form("txtuserid")));
    pwd = host::upper(host::trim(oRequest->Form("txtpwd")));
  }
  if (!pwd.empty()) {
    if (host::Ref<DRAV_Member> m = member()) {
      // Guessing slows down and then locks, for every worker alike; a refused try costs no hash.
      const process::LoginPolicy policy = process::LoginPolicy::of(*oServer);
      process::LoginThrottle throttle(oServer->cAppStartPath, policy);
      const std::string address = oRequest->GetIPAddress();
      process::LoginThrottle::Verdict verdict = throttle.check(user, address);
      process::LoginThrottle::HashSlot slot(verdict.allowed ? policy.hashSlots : 0);
      if (!verdict.allowed) {
        message.value = Value("Too many failed log-ins. Please try again in " +
                              std::to_string(verdict.waitSeconds) + " seconds.");
      } else if (!slot.held()) {
        message.value = Value("The server is busy. Please try again in a moment.");
      } else {
        int64_t found = m->QueryUserByIdAndPassword("c_User", user, pwd);
        if (found < 0) {
          // The lookup failed (the database is down): no log-in was tried, none is counted.
          ErrorMsg("Member data is not available.", host::htmlEncoded(m->cErrorMsg));
          return false;
        }
        if (found > 0) {
          throttle.recordSuccess(user);
          // A new id at every log-in, never one the browser brought: whatever session the
          // object held ends, and the browser is told the new id with this very page.
          if (!oSession->cSessionId.empty()) {
            oSession->EndSession();
            oSession->Save();
          }
          std::string id = oSession->NewSession(Value(user));
          if (id.empty()) {
            // No cookie of a session that is not stored: the browser keeps none, and the next
            // try starts afresh. The reason (which may name a file) goes to the log only.
            const std::string why = "log-in of " + user + " not completed: the session could " +
                                    "not be stored: " + oSession->lastError();
            host::sys::logDiagnostic("varnex", why);
            if (oServer->lLogToFile) oServer->LogRequest(why, address, 0, true);
            ErrorMsg("The log-in could not be completed.",
                     "Your session could not be stored. Please try again in a moment.");
            return false;
          }
          oResponse->Clear();
          oResponse->cAutoSessionCookieName = cAppName;
          oResponse->cAutoSessionCookie = id;
          oResponse->ContentTypeHeader();
          QueryMembers();
          return true;
        }
        for (const std::string& lock : throttle.recordFailure(user, address)) {
          host::sys::logDiagnostic("varnex", lock);
          if (oServer->lLogToFile) oServer->LogRequest(lock, address, 0, true);
        }
      }
    }
  }
  frame.declare("lcFocus",
                Value(user.empty() ? "txtuserid" : (pwd.empty() ? "txtpwd" : "txtuserid")));
  std::string newId = host::sys::randomId(9);
  frame.declare("lcSessionId", Value(newId));
  auto header = qxHTTPHeader::create();
  header->DefaultHeader();
  header->AddSessionCookie(cAppName, newId);
  oResponse->Clear();
  oResponse->ContentTypeHeader(Value(host::Ref<host::Object>(header)));
  writeTemplate("Login.HTM");
  return false;
}

void RVProcess::QueryMembers() {
  host::Ref<DRAV_Member> m = member();
  if (!m) return ErrorMsg("Member data is not available.", "The member table could not be opened.");
  m->GetBlankRecord();
  host::Ref<host::Object> vars = m->oData.object();
  const bool linked = http::readOnlyMethod(*oRequest);
  if (vars && !linked) oRequest->FormVarsToObject(vars, "");
  if (vars && linked)
    for (const char* name : {"M_FNAME", "M_LNAME", "M_CITY"})
      vars->setProperty(name, Value(searchField(name)));
  host::PrivateFrame frame("QueryMembers");
  frame.declare("loRequestVars", vars ? Value(vars) : Value::null());
  std::string order = searchField("txtOrder");
  // A page link lists; the exports, which write files, come only from the posted form.
  std::string output = linked ? std::string() : host::upper(oRequest->Form("cboOutput"));
  frame.declare("lcOrder", Value(order));
  frame.declare("lcOutput", Value(output));
  if (output == "PDFQUEUE") return QueueMemberPDF(vars, order);
  const std::string first = vars ? text(vars->get("m_FName")) : std::string();
  const std::string last = vars ? text(vars->get("m_LName")) : std::string();
  const std::string city = vars ? text(vars->get("m_City")) : std::string();
  const int64_t found = m->QueryByParameters("c_Member", first, last, order, city);
  if (found < 0)
    return ErrorMsg("The member list is not available.", host::htmlEncoded(m->cErrorMsg));
  const bool searched =
      !(host::trim(first).empty() && host::trim(last).empty() && host::trim(city).empty());
  matchCount_ = searched ? found : -1;
  pageUrl_ = "QueryMembers.drav?";
  for (const auto& [name, value] : {std::pair<const char*, const std::string*>{"m_fname", &first},
                                    {"m_lname", &last},
                                    {"m_city", &city},
                                    {"txtOrder", &order}})
    if (!host::trim(*value).empty())
      pageUrl_ += std::string(name) + "=" + http::urlEncode(host::trim(*value)) + "&amp;";
  if (output == "HTML" || output.empty())
    OutputAsHTML("c_Member");
  else if (output == "XML")
    OutputAsXML("c_Member");
  else if (output == "EXCEL")
    OutputAsExcel("c_Member");
  else if (output == "PDF")
    OutputAsPDF("c_Member");
  else
    ErrorMsg("Unknown output.", "The list can be shown as HTML, XML, EXCEL or PDF.");
}

std::string RVProcess::searchField(std::string_view name) const {
  return http::readOnlyMethod(*oRequest) ? oRequest->QueryNamed(name) : oRequest->Form(name);
}

std::string RVProcess::cityList() {
  host::Ref<DRAV_Member> m = member();
  if (!m) return {};
  const std::string posted(host::trim(searchField("m_city")));
  auto* app = dynamic_cast<RostaviaAppServer*>(oServer.get());
  host::data::Cursor* table = m->table();
  if (app && !table && m->usesSql()) {
    // On a database another node's change cannot be seen coming: the list is kept for a short
    // while, and made anew at once after a change made through this process.
    auto& cache = app->cityListCache;
    const auto now = std::chrono::steady_clock::now();
    if (cache.writesSeen != m->sqlWrites() || now - cache.madeAt > kCityListMaxAge) {
      cache.bySelection.clear();
      cache.writesSeen = m->sqlWrites();
      cache.madeAt = now;
    }
    if (auto hit = cache.bySelection.find(posted); hit != cache.bySelection.end())
      return hit->second;
    if (cache.bySelection.size() >= 64) cache.bySelection.clear();
    std::string list = buildCityList(*m, posted);
    cache.bySelection.emplace(posted, list);
    return list;
  }
  if (app && table) {
    auto& cache = app->cityListCache;
    auto mark = table->changeMark();
    if (!(mark == cache.mark)) {
      cache.bySelection.clear();
      cache.mark = mark;
    }
    if (auto hit = cache.bySelection.find(posted); hit != cache.bySelection.end())
      return hit->second;
    // A few choices are kept; a flood of made-up ones must not grow the cache.
    if (cache.bySelection.size() >= 64) cache.bySelection.clear();
    std::string list = buildCityList(*m, posted);
    // The mark of the table as the list read it: a change in between makes the next one anew.
    if (table->changeMark() == mark) cache.bySelection.emplace(posted, list);
    return list;
  }
  return buildCityList(*m, posted);
}

std::string RVProcess::buildCityList(DRAV_Member& m, const std::string& posted) {
  if (m.QueryCities("c_Cities") < 0) return {};
  auto popup = qxDBFPopup::create();
  popup->cFormVarName = "m_city";
  popup->cExtraSelectTags = "id=\"m_city\"";
  popup->cAddFirstItem = "<OPTION VALUE=\"\">Any city";
  // Cities are member data: text on the page, never markup.
  popup->cDisplayExpression = "HTMLENCODE(ALLTRIM(M_CITY))";
  popup->cKeyValueExpression = "HTMLENCODE(ALLTRIM(M_CITY))";
  if (!posted.empty()) popup->cSelectedValue = host::htmlEncoded(posted);
  popup->BuildList();
  host::data::dataSession(*host::Runtime::current()).close("c_Cities");
  return popup->GetOutput();
}

void RVProcess::OutputAsHTML(const std::string& tcCursor) {
  if (!openCursor(tcCursor)) return;
  const std::string cities = cityList();
  selectCursor(tcCursor);
  auto show = qxShowCursor::create();
  show->cBaseUrl = "MemberEdit.drav?";
  show->cKeyField = "PK";
  show->cKeyType = "N";
  show->lAllowAdd = true;
  show->lAllowDelete = true;
  show->lAlternateRows = true;
  show->lEncodeValues = true;  // names with " or < are text, not markup
  // The list's columns as people read them; its last column holds the Show | Edit links.
  auto captions = host::make<host::Array>(6);
  int column = 0;
  for (const char* caption : {"No.", "First name", "Last name", "Joined", "Last updated", "Action"})
    *captions->at(size_t(++column)) = Value(caption);
  show->BuildFieldListHeader(Value(captions));
  // Long lists go a page at a time; the page links are addresses that repeat the search.
  show->nPage_ItemsPerPage = membersPerPage();
  show->cPage_PageURL = pageUrl_.empty() ? "QueryMembers.drav?" : pageUrl_;
  show->pageWords = {"Page", "&larr;&nbsp;Previous", "Next&nbsp;&rarr;"};
  if (!show->EditTable(context())) {
    StandardPage("Could not create list from cursor.", "OutputAsHTML");
    return;
  }
  host::PrivateFrame frame("OutputAsHTML");
  std::string matches;
  if (matchCount_ == 0)
    matches = "No member matches.";
  else if (matchCount_ == 1)
    matches = "1 member matches.";
  else if (matchCount_ > 1)
    matches = std::to_string(matchCount_) + " members match.";
  if (show->nPage_TotalPages > 1)
    matches += " Page " + std::to_string(show->nPage_ShowPage) + " of " +
               std::to_string(show->nPage_TotalPages) + ".";
  frame.declare("lcMatches", Value(matches));
  frame.declare("lcCursor", Value(show->GetOutput()));
  frame.declare("lcCityList", Value(cities));
  // The next banner of the list page's rotation; none when the banner table is not there.
  std::string banner;
  if (auto* b = dynamic_cast<services::qxBanner*>(bannerObject().get())) {
    b->oRequest = oRequest;
    banner = b->GetBanner(Value(b->nCurrentBanner), Value("LIST"));
  }
  frame.declare("lcBanner", Value(banner));
  writeTemplate("Rostavia.htm");
}

void RVProcess::OutputAsXML(const std::string& tcCursor) {
  host::data::Cursor* c = openCursor(tcCursor);
  if (!c) return StandardPage("Something has gone horribly, horribly wrong.");
  std::string xml;
  host::Error err;
  if (!host::data::cursorToXml(*c, xml, err))
    return StandardPage("Something has gone horribly, horribly wrong.", err.message);
  oResponse->Clear();
  oResponse->ContentTypeHeader(Value("text/xml"));
  oResponse->Write(xml);
}

int RVProcess::membersPerPage() const {
  Value rv = oServer->oConfig ? oServer->oConfig->get("oRVProcess") : Value();
  Value n = rv.isObject() ? rv.object()->get("nMembersPerPage") : Value();
  return n.isNumber() && n.number() >= 0 ? int(std::min(n.number(), 1e6)) : kMembersPerPage;
}

std::string RVProcess::webRootFolder() const {
  Value rv = oServer->oConfig ? oServer->oConfig->get("oRVProcess") : Value();
  std::string folder = rv.isObject() ? text(rv.object()->get("cHTMLPagePath")) : std::string();
  if (folder.empty()) folder = host::sys::addTrailingSeparator(oServer->cAppStartPath) + "wwwroot/";
  return host::sys::addTrailingSeparator(folder);
}

std::optional<process::ExportFile> RVProcess::newExport(const std::string& extension) {
  std::string error;
  auto file = process::newExportFile(oServer->cAppStartPath, oSession ? oSession->cSessionId : "",
                                     extension, &error);
  if (!file) StandardPage("Somethings wrong.", host::htmlEncoded(shownFailure("export", error)));
  return file;
}

void RVProcess::OutputAsExcel(const std::string& tcCursor) {
  host::data::Cursor* c = openCursor(tcCursor);
  if (!c) return StandardPage("Somethings wrong.");
  auto file = newExport(".xls");
  if (!file) return;
  host::Error err;
  if (!host::data::exportSpreadsheet(*c, file->path, err))
    return StandardPage("Somethings wrong.",
                        host::htmlEncoded(shownFailure("spreadsheet export", err.message)));
  StandardPage("Here is your Excel file.", "<a href=\"" + exportLink(file->name) +
                                               "\">Click here to open your Excel document.</a>");
}

void RVProcess::OutputAsPDF(const std::string& tcCursor) {
  if (!openCursor(tcCursor)) return StandardPage("Somethings wrong.");
  selectCursor(tcCursor);
  auto file = newExport(".pdf");
  if (!file) return;
  auto pdf = host::refCast<services::qxPDF50>(host::createObject("qxPDF40"));
  if (!pdf)
    return StandardPage("There was an error!", "... and here it is:PDF output is not available.");
  std::string report =
      host::sys::addTrailingSeparator(oServer->cAppStartPath) + "rpt/rptRostavia.xml";
  pdf->PrintReport(report, file->path, "");
  const std::string& error = pdf->cErrorMsg;
  if (error.empty())
    StandardPage("Here is your PDF document", "<a href=\"" + exportLink(file->name) +
                                                  "\">Click here to open your PDF document.</a>");
  else
    StandardPage("There was an error!",
                 "... and here it is:" + host::htmlEncoded(shownFailure("PDF export", error)));
}

host::Ref<services::qxAsyncWebRequest> RVProcess::exportQueue() const {
  const std::string start = host::sys::addTrailingSeparator(oServer->cAppStartPath);
  const std::string ini = start + "RostaviaApp.ini";
  // On the database the worker reads ([Queue] ConnectString), else on the one the member tables
  // are on: every node then sees the same queue.
  std::string connect(host::trim(host::sys::readIniValue(ini, "Queue", "ConnectString")));
  auto* app = dynamic_cast<RostaviaAppServer*>(oServer.get());
  if (connect.empty() && app) connect = app->database().connect;
  if (!connect.empty()) {
    auto queue = host::make<services::qxAsyncWebRequestSQL>();
    int seconds = app ? app->database().connectSeconds : 5;
    queue->cConnectString = host::sql::withConnectTimeout(connect, seconds);
    return queue;
  }
  auto queue = host::make<services::qxAsyncWebRequest>();
  // The folder the worker of the start directory reads ([Queue] DataPath), else the directory.
  std::string folder(host::trim(host::sys::readIniValue(ini, "Queue", "DataPath")));
  if (!folder.empty() && folder.front() != '/') folder = start + folder;
  queue->cDataPath = folder.empty() ? start : host::sys::addTrailingSeparator(folder);
  return queue;
}

void RVProcess::QueueMemberPDF(const host::Ref<host::Object>& vars, const std::string& order) {
  // Submitting is a change: a posted form only, whose token the dispatch has checked.
  if (http::readOnlyMethod(*oRequest))
    return ErrorMsg("The export was not queued.",
                    "A PDF prepared in the background is asked for with the search form.",
                    process::statusHeader("405 Method Not Allowed", "POST"));
  MemberPdfRequest request;
  request.sessionId = oSession ? oSession->cSessionId : std::string();
  if (vars) {
    request.firstName = text(vars->get("m_FName"));
    request.lastName = text(vars->get("m_LName"));
    request.city = text(vars->get("m_City"));
  }
  request.order = order;
  auto queue = exportQueue();
  const std::string id = queue->SubmitEvent(Value("Member list PDF"), Value(kMemberPdfEventType),
                                            Value(memberPdfInput(request)), Value(0), Value(3600),
                                            Value(request.sessionId));
  if (id.empty())
    return StandardPage(
        "The export was not queued.",
        host::htmlEncoded(shownFailure("queueing the PDF export", queue->cErrorMsg)));
  ExportStatusPage(id, "waiting", "");
}

void RVProcess::ExportStatusPage(const std::string& id, const std::string& status,
                                 const std::string& result) {
  const std::string self = "ExportStatus.drav?ID=" + http::urlEncode(id);
  if (status == "completed")
    return StandardPage("Here is your PDF document",
                        "<a href=\"" + exportLink(host::htmlEncoded(result)) +
                            "\">Click here to open your PDF document.</a>");
  if (status == "waiting" || status == "started")
    return StandardPage("Your PDF document is being prepared",
                        "The export is " + status + ". This page looks again every 2 seconds.", {},
                        2, self);
  if (status == "failed")
    return StandardPage("There was an error!", "The export failed: " + host::htmlEncoded(result));
  StandardPage("There was an error!", "The export is " + host::htmlEncoded(status) + ".");
}

void RVProcess::ExportStatus() {
  const std::string id(host::trim(oRequest->QueryString(Value("ID"))));
  auto queue = exportQueue();
  const std::string session = oSession ? oSession->cSessionId : std::string();
  bool ours = false;
  std::string status;
  if (!id.empty() && id.size() <= 9 && !session.empty()) {
    status = queue->CheckForCompletion(Value(id));
    if (!status.empty() && queue->oEvent) {
      // Only the session that submitted an export sees it; to any other it does not exist.
      ours = std::string(host::trim(text(queue->oEvent->get("USERNAME")))) == session &&
             std::string(host::trim(text(queue->oEvent->get("TYPE")))) == kMemberPdfEventType;
    }
  }
  if (!ours)
    return ErrorMsg("No such export", "The export does not exist or is not yours.",
                    process::statusHeader("404 Not Found"));
  ExportStatusPage(id, status, text(queue->oEvent->get("RETURNDATA")));
}

void RVProcess::MemberEdit() {
  std::string action = host::upper(oRequest->QueryString(Value("Action")));
  if (action.empty()) action = host::upper(oRequest->Form("btnAction"));
  double id = host::parseNumber(host::trim(oRequest->QueryString(Value("ID"))));
  int64_t pk = int64_t(id);
  host::Ref<DRAV_Member> m = member();
  if (!m) return ErrorMsg("Member data is not available.", "The member table could not be opened.");
  if (action == "QUERY") return QueryMembers();
  // A change comes only from a posted form, whose token the dispatch has checked; a link (GET)
  // that names one changes nothing.
  if ((action == "DELETE" || action == "SAVE") && http::readOnlyMethod(*oRequest))
    return ErrorMsg("The member record was not changed.",
                    "Records are saved and deleted only with the buttons of the member's page.",
                    process::statusHeader("405 Method Not Allowed", "POST"));
  if (action == "DELETE") {
    m->GetBlankRecord();
    if (host::Ref<host::Object> data = m->oData.object()) data->setProperty("PK", Value(pk));
    m->Delete();
    StandardPage("The member record was deleted.",
                 "<a href=\"QueryMembers.drav\">Return to the Query Page</a>");
    return;
  }
  host::PrivateFrame frame("MemberEdit");
  frame.declare("lcAction", Value(action));
  std::string message;
  if (action == "ADD") {
    pk = m->CreateNewId();
    // The page shows a blank record of the new key, not what the object held last (nothing in
    // a process that loaded no member yet).
    m->GetBlankRecord();
    if (host::Ref<host::Object> data = m->oData.object()) data->setProperty("PK", Value(pk));
    m->QueryByParameters("c_Member", "", "", "");
    message = "New Record";
  } else {
    const Value key(pk);
    bool found = m->Load(key);
    // A member added with ADD has its key but no record yet: its first save creates it.
    if (!found && action == "SAVE" && pk > 0) {
      m->GetBlankRecord();
      if (host::Ref<host::Object> data = m->oData.object()) {
        data->setProperty("PK", Value(pk));
        data->setProperty("M_JOINED", Value(host::Date::today()));
        found = true;
      }
    }
    if (!found) return ErrorMsg("No member number to edit.", "Please enter a member ID to edit.");
    if (action == "SAVE") {
      if (host::Ref<host::Object> data = m->oData.object()) {
        Value hash;
        data->getProperty("CPASSWORD", hash);
        oRequest->FormVarsToObject(data, "");
        data->setProperty("PK", Value(pk));  // the key comes from the page's address, not the form
        data->setProperty("M_LASTUPDATED", Value(host::DateTime::now()));
        // The page never holds the password's hash: an empty new password keeps the stored
        // one, a filled one is hashed, and a posted CPASSWORD is ignored.
        std::string fresh = oRequest->Form("txtNewPassword");
        if (host::trim(fresh).empty()) {
          data->setProperty("CPASSWORD", hash);
        } else {
          std::string newHash = hashPassword(fresh);
          if (newHash.empty())
            return ErrorMsg("The member record could not be saved.",
                            "The password cannot be hashed.");
          data->setProperty("CPASSWORD", Value(newHash));
        }
      }
      if (!m->Save())
        return ErrorMsg("The member record could not be saved.",
                        host::htmlEncoded(shownFailure("member save", m->cErrorMsg)));
      m->Load(key);
      message = "Record Saved at " +
                host::DateTime::now().timeText(host::Runtime::current()->settings().date);
    }
  }
  frame.declare("lcMessage", Value(message));
  frame.declare("lnMemberPK", Value(pk));
  frame.declare("loMember", m->oData);
  // On a database no work area holds the member: the record view reads it from a cursor of
  // its one row.
  if (m->usesSql() && !memberRecordCursor(*m))
    return ErrorMsg("Member data is not available.", "The member record could not be shown.");
  auto show = qxShowCursor::create();
  show->cKeyField = "PK";
  show->lEncodeValues = true;
  // The page's address names the record: its number is shown, never edited.
  show->lKeyReadOnly = true;
  show->fieldCaptions = memberCaptions();
  if (action != "ADD") show->cTableEditFieldList = editFieldList();
  show->EditRecord();
  frame.declare("lcTable", Value(show->GetOutput()));
  writeTemplate("MemberEdit.htm");
}

bool RVProcess::memberRecordCursor(DRAV_Member& m) {
  auto& session = host::data::dataSession(*host::Runtime::current());
  host::Ref<host::Object> data = m.oData.object();
  host::Error err;
  if (!data || !session.createCursor("c_MemberRecord", DRAV_Member::fields(), err)) return false;
  std::vector<std::pair<int, Value>> record;
  const auto& fields = DRAV_Member::fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    Value v;
    if (data->getProperty(fields[i].name, v)) record.emplace_back(int(i), v);
  }
  return session.current()->append(record, err);
}

void RVProcess::Logout() {
  if (http::readOnlyMethod(*oRequest))
    return ErrorMsg("You are still logged in.",
                    "Log out with the Log out button of the member list.",
                    process::statusHeader("405 Method Not Allowed", "POST"));
  // The record goes at once: its id is worth nothing from here on, whoever holds it. A log-out
  // that could not end the session says so: the id would still let its holder in.
  oSession->clearError();
  oSession->DeleteSession();
  if (!oSession->lastError().empty()) {
    host::sys::logDiagnostic("varnex", "log-out not completed: the session could not be ended: " +
                                           oSession->lastError());
    if (oServer->lLogToFile)
      oServer->LogRequest("log-out not completed: " + oSession->lastError(),
                          oRequest->GetIPAddress(), 0, true);
    return ErrorMsg("The log-out could not be completed.",
                    "Your session could not be ended. Please try again in a moment.");
  }
  Login();
}

host::Ref<host::Object> RVProcess::bannerObject() const {
  auto* app = dynamic_cast<RostaviaAppServer*>(oServer.get());
  return app ? app->oBanner : host::Ref<host::Object>();
}

void RVProcess::Banner() {
  auto* b = dynamic_cast<services::qxBanner*>(bannerObject().get());
  if (!b)
    return ErrorMsg("No such banner.",
                    "<a href=\"QueryMembers.drav\">Return to the Query Page</a>");
  b->oRequest = oRequest;
  if (host::upper(host::trim(oRequest->QueryString(Value("Action")))) != "CLICK")
    return BannerAdministration(*b);
  // The reply goes to the banner's stored target, never to an address from the request.
  std::string reply = b->ClickBanner(Value(oRequest->QueryString(Value("ID"))));
  if (reply.empty())
    return ErrorMsg("No such banner.",
                    "<a href=\"QueryMembers.drav\">Return to the Query Page</a>");
  oResponse->Clear();
  oResponse->Write(reply);
}

void RVProcess::BannerAdministration(services::qxBanner& banners) {
  // As the maintenance console: no administrator named, nobody; else a user the connector
  // verified and AdminAccount names. A change comes by a posted form only, whose origin and
  // token the dispatch has checked.
  if (oRequest->GetVXIniValue("AdminAccount").empty()) {
    oResponse->Authenticate(oRequest->GetServerName());
    return;
  }
  // The base class's administrator check (this class's Login is the member log-in page).
  if (!qxProcess::Login("VXINI")) return;
  banners.cBaseUrl = "Banner.drav?";
  banners.cPageFoot = "<p><a href=\"QueryMembers.drav\">Back to the member list</a></p>";
  const std::string page = banners.HandleHTMLRequest(Value(host::Ref<host::Object>(oRequest)),
                                                     Value(std::string()), Value(std::string()));
  oResponse->ContentTypeHeader();
  oResponse->Write(page);
}

void RVProcess::MemberForm() {
  host::Runtime& rt = *host::Runtime::current();
  host::Ref<DRAV_Member> m = member();
  auto* app = dynamic_cast<RostaviaAppServer*>(oServer.get());
  host::Ref<DRAV_Phones> phones =
      app ? host::refCast<DRAV_Phones>(app->oPhones) : host::Ref<DRAV_Phones>();
  // The form's methods work in the member table's own work area, which only the table files
  // have: on a database the member edit page edits.
  if (m && m->usesSql())
    return ErrorMsg("The member form is not available.",
                    "The member tables are on a database: <a href=\"QueryMembers.drav\">edit "
                    "members from the member list</a>.");
  const bool opened = m && m->Open();
  if (!opened || !phones || !phones->Open())
    return ErrorMsg("Member data is not available.", "The member table could not be opened.");
  auto& library = rt.extension<MemberFormLibrary>();
  if (!library.loaded) {
    host::Error err;
    std::string path =
        host::sys::addTrailingSeparator(oServer->cAppStartPath) + "forms/MemberForm.hsc";
    if (!host::lang::loadLibrary(rt, path, err))
      return ErrorMsg("The member form is not available.",
                      "Its class could not be loaded: " + err.message);
    library.loaded = true;
  }
  // The member to show: the page's address names it; without a key, the first member.
  host::Error err;
  std::string idText(host::trim(oRequest->QueryString(Value("ID"))));
  if (idText.empty()) {
    if (!queryInto(*m, "SELECT PK FROM member ORDER BY PK", {}, "c_MemberNext", err) ||
        host::data::dataSession(rt).find("c_MemberNext")->eof())
      return ErrorMsg("No member to show.", "The member list is empty.");
    idText = host::data::dataSession(rt).find("c_MemberNext")->field(0).text();
  }
  double pk = host::parseNumber(idText);
  if (!queryInto(*m,
                 "SELECT PK, M_FNAME, M_LNAME, M_EMAIL, M_STREET, M_CITY, M_POSTCODE FROM member "
                 "WHERE PK = ?",
                 {Value(pk, 0)}, "c_MemberForm", err) ||
      !queryInto(*phones, "SELECT MEMBER_PK AS PK, P_TYPE, P_NUMBER FROM phones ORDER BY P_TYPE",
                 {}, "c_MemberPhones", err))
    return ErrorMsg("The member could not be read.", host::htmlEncoded(err.message));
  if (host::data::dataSession(rt).find("c_MemberForm")->eof())
    return ErrorMsg("No such member.",
                    "There is no member with the number " + host::htmlEncoded(idText) + ".");
  host::Ref<host::Object> form = host::lang::createObject(rt, "frmMember", {}, err);
  if (!form) return ErrorMsg("The member form could not be made.", host::htmlEncoded(err.message));
  // The page is the form: posted values go into the edit buffer, the clicked button's Click runs.
  auto page = host::make<qxDHTMLWebForm>();
  page->attachContainer(form, oResponse, false);
  page->cClientScript = "JavaScript";
  page->lShowAsFullHTML = true;
  page->lShowContainer = false;
  page->cHTMLBackground = "#F4F6FA";
  page->cExitFormHTML =
      "<A HREF=\"QueryMembers.drav\" STYLE=\"POSITION:RELATIVE;TOP:8\">Back to the member list</A>";
  page->DoEvents(oRequest);
  // A Click that failed (a record locked by another, say) says so where Save says "Saved.".
  if (!page->cEventError.empty()) {
    if (host::Ref<host::Object> status = form->get("lblStatus").object())
      status->setProperty("Caption", Value(host::htmlEncoded("Not done: " + page->cEventError)));
  }
  // The form posts back to the member it shows now (Next moves on).
  host::data::Cursor* shown = host::data::dataSession(rt).find("c_MemberForm");
  std::string shownId = shown && !shown->eof() ? shown->field(0).text() : idText;
  page->cFormAction = "MemberForm.drav?ID=" + std::string(host::trim(shownId));
  oResponse->ContentTypeHeader();
  page->ShowContainer();
}

void RVProcess::HelloWorld() {
  StandardPage("Hello World from the RVProcess process",
               "If you got here, everything should be working fine.<p>Time: <b>" +
                   host::DateTime::now().timeText(host::Runtime::current()->settings().date) +
                   "</b>");
}

void RVProcess::MembersByCity() {
  host::Ref<DRAV_Member> m = member();
  if (!m) return ErrorMsg("Member data is not available.", "The member table could not be opened.");
  const int64_t cities = m->QueryCities("c_Cities");
  if (!openCursor("c_Cities")) return ErrorMsg("The chart could not be drawn.", m->cErrorMsg);
  selectCursor("c_Cities");
  host::Error error;
  host::Ref<qxWebGraphs> graphs = qxWebGraphs::create(false, error);
  if (!graphs)
    return StandardPage("The chart could not be drawn.", host::htmlEncoded(error.message));
  // Images go where the web server publishes them; pages and images share the root.
  graphs->cPhysicalPath = webRootFolder() + "charts/";
  graphs->cLogicalPath = "charts/";
  host::sys::makeDirectories(graphs->cPhysicalPath);
  graphs->cCaption = "Members by city";
  graphs->nGraphType = 0;
  graphs->ShowGraphFromCursor();
  const std::string image = graphs->GetOutput();
  host::Runtime* rt = host::Runtime::current();
  host::data::dataSession(*rt).close("c_Cities");
  if (image.empty()) {
    host::Error raised = rt->takePending();
    return StandardPage("The chart could not be drawn.", host::htmlEncoded(raised.message));
  }
  host::PrivateFrame frame("MembersByCity");
  frame.declare("lcChart", Value(image));
  frame.declare("lnCities", Value(int(cities)));
  writeTemplate("MembersByCity.htm");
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
