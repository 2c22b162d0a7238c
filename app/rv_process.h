// RVProcess: the pages of RostaviaApp — log-in, the member search and list, the member edit
// page, and the search result as HTML, XML, a spreadsheet or a PDF report.
//
// Every request first passes the "DRAV" cookie session check: without a live session it ends
// at the log-in page (or, with valid credentials posted, at the member list). Templates come
// from html/ below the start directory and see the page's variables by name.
#pragma once

#include <optional>
#include <string>

#include "host/core/object.h"
#include "process/export_files.h"
#include "process/process.h"
#include "services/qx_async_web_request.h"

namespace services {
class qxBanner;
}

namespace app {

class DRAV_Member;

class RVProcess : public process::qxProcess {
  HOST_CLASS(RVProcess, process::qxProcess)
 public:
  std::string cSessionID;
  std::string cAppName = "DRAV";

  bool Process() override;
  // The framework's message page in RostaviaApp's look, with a way back to the member list.
  void ErrorMsg(const std::string& lcHeader = {}, const std::string& lcBody = {},
                const host::Value& lvHeader = {}, int lnRefresh = 0,
                const std::string& lcRefreshUrl = {}) override;

  bool Login(const host::Value& pcMessage = {}, const host::Value& lcUserId = {},
             const host::Value& lcPwd = {});
  void QueryMembers();
  void MemberEdit();
  // The member form: a form model rendered as the page and posted back to (Save, Next).
  void MemberForm();
  void HelloWorld();
  // Ends the session (a posted form only: the dispatch checked its token) and shows the log-in
  // page with a fresh cookie.
  void Logout();
  // A column chart of the member count per city, its image in charts/ below the web root.
  void MembersByCity();
  // Banner.drav?Action=Click&ID=id: counts the click on a list page banner and sends the browser
  // to the banner's stored target. Any other action is the banner administration page, for the
  // maintenance console's administrator.
  void Banner();
  void OutputAsHTML(const std::string& tcCursor);
  void OutputAsXML(const std::string& tcCursor);
  void OutputAsExcel(const std::string& tcCursor);
  void OutputAsPDF(const std::string& tcCursor);
  // The state of this session's queued PDF export (ID): "waiting" and a look again every 2
  // seconds, the link to the file, or the error; 404 for an export of another session.
  void ExportStatus();

 private:
  // The members the search found (-1 before a search, or with no name or city to search by) and
  // the address the list's page links go to, carrying the search.
  int64_t matchCount_ = -1;
  std::string pageUrl_;
  host::Ref<DRAV_Member> member() const;
  host::Ref<host::Object> bannerObject() const;
  void BannerAdministration(services::qxBanner& banners);
  std::string templatePath(const std::string& name) const;
  // Reads a template of html/ and writes it expanded (no header of its own).
  void writeTemplate(const std::string& name);
  // A new export file of this session (process/export_files.h), or the error page and nothing.
  std::optional<process::ExportFile> newExport(const std::string& extension);
  // The page that sends the export to this session only.
  static std::string exportLink(const std::string& name) { return "SendExport.drav?File=" + name; }
  // The web root (cHTMLPagePath of the settings' oRVProcess, else wwwroot/), with a separator:
  // where public files such as chart images go. Exports never do.
  std::string webRootFolder() const;
  // Rows on a page of the member list ([RVProcess] nMembersPerPage).
  int membersPerPage() const;
  // The member search's PDF submitted to the queue's workers, and the page that follows it.
  void QueueMemberPDF(const host::Ref<host::Object>& vars, const std::string& order);
  void ExportStatusPage(const std::string& id, const std::string& status,
                        const std::string& result);
  // The request queue of the start directory, as its workers open it.
  host::Ref<services::qxAsyncWebRequest> exportQueue() const;
  // The city lookup list of the search form, with the posted city selected.
  // A field of the member search: posted with the search form, or in the address of a page
  // link (a GET, which only lists).
  std::string searchField(std::string_view name) const;
  std::string cityList();
  std::string buildCityList(DRAV_Member& member, const std::string& posted);
  // The member's record (oData) as the one row of the current cursor c_MemberRecord.
  bool memberRecordCursor(DRAV_Member& member);
};

// The entry routine "rvprocess": creates the process with the server, copies the server's
// lShowRequestData into it and runs it; "Unable to create Process object..." when it cannot.
void rvprocess(server::qxServer& server);

void registerRVProcess();

}  // namespace app
