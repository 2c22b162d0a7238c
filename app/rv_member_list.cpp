// RostaviaApp's member search and list page, its banners and its chart of members by city.
#include "app/rv_process.h"

#include <algorithm>
#include <chrono>

#include "app/member_data.h"
#include "app/rostavia_app_server.h"
#include "app/rv_page_support.h"
#include "host/core/array.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "http/request_origin.h"
#include "http/url_coding.h"
#include "render/dbf_popup.h"
#include "render/show_cursor.h"
#include "render/web_graphs.h"
#include "services/qx_banner.h"

namespace app {
namespace {

using host::Value;
using rv_pages::openCursor;
using rv_pages::selectCursor;
using rv_pages::text;

constexpr int kMembersPerPage = 25;

}  // namespace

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

}  // namespace app
