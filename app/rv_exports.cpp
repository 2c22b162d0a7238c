// RostaviaApp's exports of the member search: XML, a spreadsheet, a PDF report, and a PDF
// prepared by the queue's workers.
#include "app/rv_process.h"

#include "app/member_data.h"
#include "app/queued_member_pdf.h"
#include "app/rostavia_app_server.h"
#include "app/rv_page_support.h"
#include "host/core/class_table.h"
#include "host/core/text.h"
#include "host/data/spreadsheet_export.h"
#include "host/data/xml_export.h"
#include "host/sql/sql_connection.h"
#include "host/sys/ini_file.h"
#include "host/sys/path.h"
#include "http/request_origin.h"
#include "http/url_coding.h"
#include "process/export_files.h"
#include "services/qx_async_web_request.h"
#include "services/qx_async_web_request_sql.h"
#include "services/qx_pdf50.h"

namespace app {
namespace {

using host::Value;
using rv_pages::openCursor;
using rv_pages::selectCursor;
using rv_pages::shownFailure;
using rv_pages::text;

}  // namespace

// Delivers the member search in several forms: XML goes straight into the response, while a
// spreadsheet or PDF is written to a file and offered as a link. QueueMemberPDF instead submits
// the search terms as an event and shows a page that keeps calling ExportStatus until the event
// leaves its waiting and started states. Submitting and polling both get their queue from
// exportQueue. The session id goes along with each new file and event, and failures end in a page
// and an early return.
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

// On failure the error page is already written, so a caller that gets nullopt must simply return.
// Without a session the id passed on is empty.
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
  // Requested only after the cursor has opened, so a failed search asks for no file.
  auto file = newExport(".xls");
  if (!file) return;
  host::Error err;
  if (!host::data::exportSpreadsheet(*c, file->path, err))
    return StandardPage("Somethings wrong.",
                        host::htmlEncoded(shownFailure("spreadsheet export", err.message)));
  // The link is built from the file's name, not its path, which keeps the server's folders off the
  // page.
  StandardPage("Here is your Excel file.", "<a href=\"" + exportLink(file->name) +
                                               "\">Click here to open your Excel document.</a>");
}

void RVProcess::OutputAsPDF(const std::string& tcCursor) {
  if (!openCursor(tcCursor)) return StandardPage("Somethings wrong.");
  // PrintReport is given no cursor name, so the search's cursor has to be selected before the
  // report runs.
  selectCursor(tcCursor);
  auto file = newExport(".pdf");
  if (!file) return;
  // Made by class name at run time: the name asked for is qxPDF40, while the code works with it as
  // a qxPDF50. A null result ends in the error page below.
  auto pdf = host::refCast<services::qxPDF50>(host::createObject("qxPDF40"));
  if (!pdf)
    return StandardPage("There was an error!", "... and here it is:PDF output is not available.");
  std::string report =
      host::sys::addTrailingSeparator(oServer->cAppStartPath) + "rpt/rptRostavia.xml";
  pdf->PrintReport(report, file->path, "");
  // Success is judged by an empty cErrorMsg; the call's own result is not used.
  const std::string& error = pdf->cErrorMsg;
  if (error.empty())
    StandardPage("Here is your PDF document", "<a href=\"" + exportLink(file->name) +
                                                  "\">Click here to open your PDF document.</a>");
  else
    StandardPage("There was an error!",
                 "... and here it is:" + host::htmlEncoded(shownFailure("PDF export", error)));
}

// Each call makes a new queue object. An id from QueueMemberPDF is found again by ExportStatus
// only because both calls resolve to the same database or folder.
host::Ref<services::qxAsyncWebRequest> RVProcess::exportQueue() const {
  const std::string start = host::sys::addTrailingSeparator(oServer->cAppStartPath);
  const std::string ini = start + "RostaviaApp.ini";
  // On the database the worker reads ([Queue] ConnectString), else on the one the member tables
  // are on: every node then sees the same queue.
  std::string connect(host::trim(host::sys::readIniValue(ini, "Queue", "ConnectString")));
  // Null when the server is of another class; then only the ini file can name a database, and the
  // connect timeout is 5 seconds.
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
  // With the start directory /srv/rv/, a DataPath of queue becomes /srv/rv/queue/, /var/q becomes
  // /var/q/, and an empty one gives /srv/rv/ itself.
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
  // The search travels as its terms and sort order, not as an open cursor. With null vars the name
  // and city terms are simply not set.
  MemberPdfRequest request;
  request.sessionId = oSession ? oSession->cSessionId : std::string();
  if (vars) {
    request.firstName = text(vars->get("m_FName"));
    request.lastName = text(vars->get("m_LName"));
    request.city = text(vars->get("m_City"));
  }
  request.order = order;
  auto queue = exportQueue();
  // The session id goes in last; ExportStatus compares it with the event's USERNAME to decide who
  // may see the export.
  const std::string id = queue->SubmitEvent(Value("Member list PDF"), Value(kMemberPdfEventType),
                                            Value(memberPdfInput(request)), Value(0), Value(3600),
                                            Value(request.sessionId));
  if (id.empty())
    return StandardPage(
        "The export was not queued.",
        host::htmlEncoded(shownFailure("queueing the PDF export", queue->cErrorMsg)));
  // The first status page is shown without asking the queue; its refresh then leads to
  // ExportStatus.
  ExportStatusPage(id, "waiting", "");
}

// What result holds depends on status: the export's file name when completed, the reason when
// failed. It is not used while the export is waiting or started.
void RVProcess::ExportStatusPage(const std::string& id, const std::string& status,
                                 const std::string& result) {
  const std::string self = "ExportStatus.drav?ID=" + http::urlEncode(id);
  if (status == "completed")
    return StandardPage("Here is your PDF document",
                        "<a href=\"" + exportLink(host::htmlEncoded(result)) +
                            "\">Click here to open your PDF document.</a>");
  // Only these two states pass the 2-second refresh and its address, so polling stops by itself at
  // any other status.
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
  // An empty id, one of ten or more characters, or a request without a session never reaches the
  // queue.
  if (!id.empty() && id.size() <= 9 && !session.empty()) {
    status = queue->CheckForCompletion(Value(id));
    if (!status.empty() && queue->oEvent) {
      // Only the session that submitted an export sees it; to any other it does not exist.
      ours = std::string(host::trim(text(queue->oEvent->get("USERNAME")))) == session &&
             std::string(host::trim(text(queue->oEvent->get("TYPE")))) == kMemberPdfEventType;
    }
  }
  // An unknown id, another session's export and an event of another type all get the same 404, so
  // the answer does not tell them apart.
  if (!ours)
    return ErrorMsg("No such export", "The export does not exist or is not yours.",
                    process::statusHeader("404 Not Found"));
  // Dereferencing oEvent needs no check here: ours is set only where it was found non-null.
  ExportStatusPage(id, status, text(queue->oEvent->get("RETURNDATA")));
}

}  // namespace app
