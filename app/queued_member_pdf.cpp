// The member list's PDF export as a queue worker prints it.
#include "app/queued_member_pdf.h"

#include <cstdio>

#include "app/member_data.h"
#include "app/rostavia_app_server.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/data/data_session.h"
#include "host/sys/diagnostics.h"
#include "host/sys/path.h"
#include "process/export_files.h"
#include "services/qx_pdf50.h"

namespace app {
namespace {

constexpr const char* kCursor = "c_Member";

// Each CR or LF becomes one blank, so a value cannot begin a line of its own: the first name
// "A\nORDER=x" is written as "FNAME=A ORDER=x" and leaves the real ORDER alone.
std::string oneLine(std::string value) {
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  return value;
}

}  // namespace

std::string memberPdfInput(const MemberPdfRequest& r) {
  return "SESSION=" + oneLine(r.sessionId) + "\nFNAME=" + oneLine(r.firstName) +
         "\nLNAME=" + oneLine(r.lastName) + "\nCITY=" + oneLine(r.city) +
         "\nORDER=" + oneLine(r.order) + "\n";
}

// Reads the lines in whatever order they come. Unknown keys are ignored, a missing key leaves its
// member empty, and the last of several equal keys wins.
MemberPdfRequest parseMemberPdfInput(const std::string& input) {
  MemberPdfRequest r;
  size_t start = 0;
  while (start < input.size()) {
    size_t end = input.find('\n', start);
    // The last line counts even without a line break at its end.
    if (end == std::string::npos) end = input.size();
    const std::string line = input.substr(start, end - start);
    start = end + 1;
    // Only the first = separates, so "CITY=a=b" gives the city "a=b". A line without = is skipped.
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "SESSION")
      r.sessionId = value;
    else if (key == "FNAME")
      r.firstName = value;
    else if (key == "LNAME")
      r.lastName = value;
    else if (key == "CITY")
      r.city = value;
    else if (key == "ORDER")
      r.order = value;
  }
  return r;
}

// Each failure sets cErrorMsg and returns empty text through the comma expression. The message is
// cleared first, so that one from an earlier call is not taken for this call's.
std::string RVQueuedExport::PrintMembers(const std::string& tcInput, const host::Value& toServer) {
  cErrorMsg.clear();
  // A value that is no object, or an object of another class, leaves app null and ends in the same
  // error as a missing member object.
  auto* app =
      toServer.isObject() ? dynamic_cast<RostaviaAppServer*>(toServer.object().get()) : nullptr;
  auto m = app ? host::refCast<DRAV_Member>(app->oMember) : host::Ref<DRAV_Member>();
  if (!m) return cErrorMsg = "The member table could not be opened.", std::string();
  const MemberPdfRequest request = parseMemberPdfInput(tcInput);
  // The export folder is the session's own; newExportFile refuses an id of another form.
  std::string error;
  auto file = process::newExportFile(app->cAppStartPath, request.sessionId, ".pdf", &error);
  if (!file) return cErrorMsg = host::sys::withoutDirectories(error), std::string();
  // Only a negative count is a failure; a search that finds nobody still prints a report.
  if (m->QueryByParameters(kCursor, request.firstName, request.lastName, request.order,
                           request.city) < 0)
    return cErrorMsg = m->cErrorMsg, std::string();
  host::Error err;
  // PrintReport is given no cursor name, so the search result is made the current cursor first.
  host::data::dataSession(*host::Runtime::current()).select(kCursor, err);
  auto pdf = host::refCast<services::qxPDF50>(host::createObject("qxPDF40"));
  if (!pdf) return cErrorMsg = "PDF output is not available.", std::string();
  pdf->PrintReport(host::sys::addTrailingSeparator(app->cAppStartPath) + "rpt/rptRostavia.xml",
                   file->path, "");
  // Closed before the error check, so a failed print leaves no cursor behind either.
  host::data::dataSession(*host::Runtime::current()).close(kCursor);
  if (!pdf->cErrorMsg.empty()) {
    // The log gets the full message, while the caller gets it without directories.
    host::sys::logDiagnostic("rostavia", "queued PDF export failed: " + pdf->cErrorMsg);
    cErrorMsg = host::sys::withoutDirectories(pdf->cErrorMsg);
    return {};
  }
  return file->name;
}

HOST_DEFINE_CLASS(RVQueuedExport, "RVQueuedExport")
void RVQueuedExport::describe(host::ClassBuilder<RVQueuedExport>& c) {
  // Scripts reach the class by these names, so renaming one breaks the routines that use it.
  c.property("cErrorMsg", &RVQueuedExport::cErrorMsg)
      .method("PrintMembers", &RVQueuedExport::PrintMembers);
}

void registerQueuedExportClasses() { host::ClassTable::global().add<RVQueuedExport>(); }

}  // namespace app
