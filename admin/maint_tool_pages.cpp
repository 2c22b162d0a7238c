// Script pages compiled in bulk, the system tables rebuilt, and host code run on the server.
#include "admin/maint_paths.h"
#include "admin/qx_maint.h"
#include "host/core/class_table.h"
#include "host/core/date.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/lang/lang.h"
#include "host/sys/path.h"
#include "http/url_coding.h"
#include "process/session.h"
#include "script/vxscompile.h"
#include "services/qx_async_web_request.h"
#include "services/qx_banner.h"

namespace admin {
namespace {

using host::Value;

// The two halves enclose the text of the code field, so whatever is placed between them must
// already be HTML-encoded, as ExecuteCode does when it shows the code again.
constexpr const char* kCodeFormStart =
    "<form action=\"vx.dll?qxMaint~ExecuteCode\" method=\"POST\"><textarea name=\"code\" rows=10 "
    "cols=65>";
constexpr const char* kCodeFormEnd =
    "</textarea><br><input type=\"Submit\" value=\"Run Code\"></form>";

bool tableExists(const std::string& folder, const std::string& name) {
  return host::sys::fileExists(
      host::data::Cursor::tableFileName(host::sys::addTrailingSeparator(folder) + name));
}

// The first folder that holds the table, or empty.
std::string folderWith(const std::vector<std::string>& folders, const std::string& name) {
  // The order of the list is the order of preference. Empty entries are skipped, so a caller may
  // pass a folder it could not determine.
  for (const auto& f : folders)
    if (!f.empty() && tableExists(f, name)) return f;
  return {};
}

// The whole && chain is the condition of the ?: operator, so a null object, a failed property read
// and a value that is not text all give an empty string.
std::string textProperty(const host::Ref<host::Object>& o, std::string_view name) {
  Value v;
  return o && o->getProperty(name, v) && v.isText() ? v.str() : std::string();
}

// A secure link: the connector says so (HTTPS "on"); a connector that does not tell gives the
// secure port instead.
bool isSecure(const http::qxRequest& request) {
  // A non-empty variable decides alone: "ON" is secure after lower-casing, while "off" is not, and
  // IsLinkSecure is then not asked.
  const std::string https = http::toLower(request.ServerVariables("HTTPS"));
  if (!https.empty()) return https == "on";
  return request.IsLinkSecure();
}

}  // namespace

// The files to compile come from the third query parameter, then from the form field, and
// otherwise are all "*.vxs" files in the folder of the requested page. The folder is checked
// before vxscompile runs.
void qxMaint::CompileVXS() {
  std::string spec = oRequest->QueryString(Value(3));
  if (spec.empty()) spec = oRequest->Form("txtFileName");
  if (spec.empty())
    spec =
        host::sys::addTrailingSeparator(host::sys::justPath(oRequest->GetPhysicalPath())) + "*.vxs";
  // The pages compiled, and the files written beside them, stay inside the start directory and
  // the web root.
  std::string web = oRequest->ServerVariables("DOCUMENT_ROOT");
  // A relative folder is taken from the start directory, not from the process's working directory.
  // With a start directory of "/srv/app", the folder "pages" is checked as "/srv/app/pages".
  std::string folder = host::sys::justPath(spec);
  if (!folder.empty() && folder[0] != '/')
    folder = host::sys::addTrailingSeparator(oServer->cAppStartPath) + folder;
  // An empty result from confinedFolder means refusal. A bare file name such as "a.vxs" has no
  // folder of its own, so the start directory is checked in its place.
  if (confinedFolder({oServer->cAppStartPath, web},
                     folder.empty() ? oServer->cAppStartPath : folder)
          .empty())
    return ErrorMsg("Scripts not Compiled",
                    "The folder " + host::htmlTextEncoded(folder) +
                        " is not inside the start directory or the web root.");
  // Indexing the first character is valid because the default above has made spec non-empty. The
  // prefix has to be the same one used for the folder check, so that the folder checked is the
  // folder compiled.
  if (spec[0] != '/') spec = host::sys::addTrailingSeparator(oServer->cAppStartPath) + spec;
  std::string errors = vxscompile(spec);
  if (errors.empty()) errors = "No Errors...";
  ErrorMsg("Scripts Compiled",
           "  <font face=\"Verdana\" size=3>ScriptPath: " + host::htmlTextEncoded(spec) +
               "\r\n\r\n<HR><PRE>" + host::htmlTextEncoded(errors) + "</PRE></FONT>");
}

// Reindexes the sessions, banners and queue one after another. A failure adds a list item and does
// not stop the later tables, so one page reports every failure.
void qxMaint::ReindexSystemFiles() {
  std::string failures;
  host::DateSettings settings;
  // A parameter that is missing, unreadable or an empty date falls back to yesterday. The date
  // goes only to the session table's Reindex.
  auto date = host::Date::parse(oRequest->QueryString(Value(3)), settings);
  const host::Date purge = date && !date->empty() ? *date : host::Date::today().addDays(-1);

  auto sessions = host::make<process::qxSession>();
  sessions->cDataPath = host::sys::addTrailingSeparator(oServer->cAppStartPath);
  if (!sessions->Reindex(Value(purge))) failures += "<li> qxSession file not reindexed...\r\n";

  const std::string start = host::sys::addTrailingSeparator(oServer->cAppStartPath);
  // The banner and queue tables are reindexed only when they are there.
  Value banner;
  // The folder set on the server's oBanner object is tried first, then "data/" under the start
  // directory, then the start directory itself. If oBanner is absent, the first entry is empty and
  // folderWith passes over it.
  std::string bannerFolder;
  if (oServer->getProperty("oBanner", banner) && banner.isObject())
    bannerFolder = textProperty(banner.object(), "cDataPath");
  bannerFolder = folderWith({bannerFolder, start + "data/", start}, "qxbanners");
  if (!bannerFolder.empty()) {
    auto banners = host::make<services::qxBanner>();
    // The || stops at a failed Init, so Reindex runs only on a table that was initialised; either
    // failure gives the same list item.
    if (!banners->Init(Value(bannerFolder)) || !banners->Reindex())
      failures += "<li> qxBanners file not reindexed...\r\n";
  }
  const std::string queueFolder = folderWith({start, start + "data/"}, "qxAsyncWebRequest");
  if (!queueFolder.empty()) {
    auto queue = host::make<services::qxAsyncWebRequest>();
    queue->cDataPath = queueFolder;
    // A reindex that failed (a full disk) is listed, not reported as done.
    if (!queue->Reindex()) failures += "<li> qxAsyncWebRequest file not reindexed...\r\n";
  }
  // Takes any error the reindexing left pending on the runtime before the answer is written; the
  // page reports from the failures text instead.
  if (host::Runtime* rt = host::Runtime::current()) rt->takePending();
  ErrorMsg("System File Reindexing Complete",
           failures.empty()
               ? "qxSession, qxAsyncWebRequest and qxBanner files have been reindexed..."
               : failures);
}

// Refuses a link that is not secure, then requires a login, then runs the code from the form field
// or, failing that, from the query string. With no code it only shows the empty form.
void qxMaint::ExecuteCode() {
  if (!isSecure(*oRequest))
    return ErrorMsg("Access Denied", "This requests must be run in SSL mode...");
  if (!Login("VXINI")) return;
  std::string code = oRequest->Form("code");
  if (code.empty()) code = oRequest->QueryString(Value("Code"));
  if (code.empty())
    return ErrorMsg("Execute code on server",
                    std::string("No code supplied to run...<p>Code to run:<br>") + kCodeFormStart +
                        kCodeFormEnd);
  host::Runtime* rt = host::Runtime::current();
  Value result;
  host::Error err;
  // A failed run is shown like a result: the error message replaces the value, so the type printed
  // below is then that of a text.
  if (!host::lang::runCode(*rt, code, result, err)) result = Value(err.message);
  rt->takePending();
  std::string type(1, char(result.type()));
  // Both the result and the code are encoded. Otherwise a "</textarea>" inside the code would end
  // the field early and the rest would become part of the page.
  ErrorMsg("Code Result", "Type: " + type + "<br>Result:<hr>" +
                              host::htmlTextEncoded(result.text()) + "<hr>" + kCodeFormStart +
                              host::htmlTextEncoded(code) + kCodeFormEnd);
}

}  // namespace admin
