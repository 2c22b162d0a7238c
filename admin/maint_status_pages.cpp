// The status pages: the server's settings as a table, and the status form as an HTML form
// whose Save button writes the settings.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>

#include "admin/maint_tables.h"
#include "admin/qx_maint.h"
#include "forms/dhtml_form.h"
#include "host/core/class_table.h"
#include "host/core/date.h"
#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/sys/system.h"
#include "http/url_coding.h"
#include "server/status_form.h"

namespace admin {
namespace {

using host::Value;
using Rows = std::vector<std::pair<std::string, std::string>>;

// Draws two status pages: a table of settings, and a form that also saves settings and hands some
// buttons over to other pages. Both gather facts about the process through small helpers and pass
// label and value pairs to writeSettingsTable. The helpers that look up such facts give an empty
// string on failure, which leaves a blank value while the page still appears. ServerStatus reads
// the button first, because the handed-over pages write a complete reply of their own.
constexpr const char* kServerVersion = "Version 4.15 - February 8, 2002";

std::string onOff(bool on) { return on ? "On" : "Off"; }

std::string runningProgram() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink does not end the text with a zero byte, so the returned length sets the end of the
  // string; on failure it is -1 and the result is empty.
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string currentPath() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

std::string hostVersion() {
  host::Runtime* rt = host::Runtime::current();
  Value v;
  host::Error err;
  if (rt && host::lang::evaluate(*rt, "VERSION()", v, err) && v.isText()) return v.str();
  return {};
}

// The program file's date and time ("12/26/2026 - 03:57:00 pm"); empty when it is not found.
std::string programFileDate() {
  struct stat st;
  std::string exe = runningProgram();
  if (exe.empty() || ::stat(exe.c_str(), &st) != 0) return {};
  std::tm local{};
  ::localtime_r(&st.st_mtime, &local);
  // The tm fields count years from 1900 and months from 0: 126 and 11 become 2026 and 12.
  auto when = host::DateTime::fromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                        local.tm_hour, local.tm_min, local.tm_sec);
  if (!when) return {};
  host::DateSettings settings;
  return when->date().text(settings) + " - " + http::toLower(when->timeText(settings));
}

std::string rightAligned(int64_t n) {
  char out[16];
  // A 1 comes out as nine blanks and the digit. Ten places is the least width, and the buffer
  // holds up to 15 characters.
  std::snprintf(out, sizeof out, "%10lld", static_cast<long long>(n));
  return out;
}

}  // namespace

void qxMaint::ShowStatus() {
  oResponse->HTMLHeader("Varnex Server Settings");
  const Rows blank = {{"", ""}};
  // An empty pair parts one group from the next. Debug Mode, SQL System Files and LOCALSITE are
  // fixed texts here and do not follow a setting.
  Rows rows = {
      {"Varnex DLL Version:", oRequest->ServerVariables("DLLVersion")},
      {"Varnex Server Version:", kServerVersion},
      {"Host Version:", hostVersion()},
      {"Running EXE Application:", runningProgram()},
      {"Current Path:", currentPath()},
      {"EXE File Date:", programFileDate()},
      {"", ""},
      {"Web Server Software:", oRequest->ServerVariables("Server_Software")},
      {"Browser:", oRequest->GetBrowser()},
      {"IP Address:", oRequest->GetIPAddress()},
      {"", ""},
      {"Logging Requests:", onOff(oServer->lLogToFile)},
      {"Display Requests:", onOff(oServer->lShowStatus)},
      {"SQL System Files:", "Off"},
      {"Save Request Info:", onOff(oServer->lSaveRequestFiles)},
      {"", ""},
      {"Debug Mode:", "On"},
      {"OLE Automation:", onOff(oServer->lComObject)},
      {"LOCALSITE Value:", rightAligned(1)},
      {"", ""},
      {"Computer Name:", host::sys::computerName()},
      {"Current user:", GetUserName()},
      {"Authenticated user:", oRequest->GetAuthenticatedUser()},
      {"IP Address:", oRequest->GetIPAddress()},
  };
  writeSettingsTable(rows);
  oResponse->HTMLFooter(adminLink());
}

// Draws the form and takes its posts: cFormAction leads back here, and btnSubmit carries the
// pressed button's label. A first visit has no button, so none of the tests match and the plain
// form appears.
void qxMaint::ServerStatus() {
  const std::string action = http::toUpper(oRequest->Form("btnSubmit"));
  auto form = host::make<server::vxStatusForm>();
  form->attach(oServer.get());
  if (host::ui::Control* display = form->control("cmdDisplayRequest")) display->Enabled = false;

  if (action.starts_with("EXIT")) {
    // Back to the administration start page (the desktop form's Exit closes the window).
    std::string page = oRequest->GetVXIniValue("AdminPage");
    oResponse->Redirect(page.empty() ? std::string("admin.asp") : page);
    return;
  }
  if (action.starts_with("BROWSE")) return ShowLog();
  if (action.starts_with("CLEAR")) return ClearLog();
  // Here .INI can stand anywhere in the button's label, unlike the tests above, which look at its
  // start.
  if (action.find(".INI") != std::string::npos) return EditConfig();

  oResponse->HTMLHeader("Varnex Server Status");
  oResponse->Write("<CENTER>");
  auto renderer = host::make<::qxDHTMLForm>();
  renderer->Init(Value(host::Ref<host::Object>(form)), Value(host::Ref<host::Object>(oResponse)),
                 false);
  renderer->lUseConstantButtonName = true;
  std::string saved;
  if (action.starts_with("SAVE SERVER")) {
    // Posted values go into the form before the save, and the form is drawn after both, so the
    // page shows the settings as just posted.
    renderer->SetValues(oRequest);
    std::string mode = oRequest->Form("cmbScriptMode");
    if (mode.empty()) mode = oRequest->Form("cboScriptMode");
    const std::string upper = http::toUpper(mode);
    // This form sets 2 or 3 and not 1: a text starting with PRECOMPILED gives 2, while an empty or
    // unknown one falls back to 3.
    oServer->nScriptMode = upper.starts_with("INTERPRETED")   ? 3
                           : upper.starts_with("PRECOMPILED") ? 2
                                                              : 3;
    saved = oServer->SaveConfiguration() ? "<p><b>The server settings have been saved.</b></p>"
                                         : "<p><b>The server settings could not be saved.</b></p>";
  }
  renderer->lShowAsFullHTML = false;
  renderer->lShowFormCaption = true;
  renderer->lAbsolutePosition = false;
  renderer->cFormAction = cScriptPath + "?qxMaint~ServerStatus";
  renderer->ShowContainer();
  // The message is held in saved until here so that it follows the form; it is empty when no save
  // was asked for.
  oResponse->Write(saved);
  oResponse->Write("</CENTER>");

  Rows rows = {
      {"Varnex DLL Version:", oRequest->ServerVariables("DLLVersion")},
      {"Varnex Server Version:", kServerVersion},
      {"Host Version:", hostVersion() + "  qxHostVersion:" + rightAligned(1)},
      {"Running EXE Application:", runningProgram()},
      {"EXE File Date:", programFileDate()},
      {"Current Path:", currentPath()},
      {"", ""},
      {"Web Server Software:", oRequest->ServerVariables("Server_Software")},
      {"Browser:", oRequest->GetBrowser()},
      {"IP Address:", oRequest->GetIPAddress()},
      {"", ""},
      {"Debug Mode:", "On"},
      {"Messaging Mode:", oServer->lComObject ? "COM" : "File"},
      {"LOCALSITE Value:", rightAligned(1)},
  };
  writeSettingsTable(rows);
  oResponse->HTMLFooter(adminLink());
}

}  // namespace admin
