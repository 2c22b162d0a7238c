// The settings file editors and the script mode switch.
#include "admin/qx_maint.h"
#include "host/core/text.h"
#include "host/sys/file_io.h"
#include "http/url_coding.h"

namespace admin {
namespace {

using host::Value;

// Serves two administration pages that change the server's settings: one edits the connector's and
// the server's settings files in text areas, the other switches the script mode. The third request
// parameter tells both whether to save or just to show. A save of the server's own file is
// followed by ReadConfiguration, which brings the running server in line with the file, while the
// script mode goes the other way, from memory to the file through SaveConfiguration.
bool isPost(const http::qxRequest& request) {
  return http::toUpper(request.ServerVariables("REQUEST_METHOD")) == "POST";
}

}  // namespace

// Runs in two passes: without a save command it draws the forms, and a form's action then names
// the file to replace as SaveDLLIni or SaveVXIni. ServerStatus also ends here for its .INI button,
// with no save command in that form's address.
void qxMaint::EditConfig() {
  const std::string connectorIni = oRequest->ServerVariables("vxConfig");
  const std::string appIni = oServer->cAppIniFile;
  // The request's own path goes into attributes: encoded, since the client chose it.
  const std::string url = host::htmlEncoded(oRequest->GetLogicalPath());
  const std::string command = upperParameter(3);
  const bool saveDll = command.starts_with("SAVEDLLINI");
  if (saveDll || command.starts_with("SAVEVXINI")) {
    // A settings file is replaced by posted text only: a link followed by mistake, or the
    // second form of an ASP-driven server (which has no text area), never empties it.
    const std::string text = oRequest->Form("txtIni");
    if (!isPost(*oRequest) || host::trim(text).empty())
      return ErrorMsg("The file was not changed",
                      "No settings text was posted, so the file on the server was left as it "
                      "was.");
    // Both forms post their text as txtIni, so the command alone decides the file: SaveDLLIni
    // arrives as SAVEDLLINI and picks the connector's.
    const std::string& target = saveDll ? connectorIni : appIni;
    if (target.empty() || !host::sys::writeFile(target, text))
      return ErrorMsg("The file was not changed",
                      "The file " + host::htmlTextEncoded(target) + " could not be written.");
    if (saveDll)
      return ErrorMsg("DLL INI File updated",
                      "The file has been updated on the server...<p>Click here to <A HREF=\"" +
                          url + "?_maintain~ReadSetupIni\">reload</a> the INI file.");
    oServer->ReadConfiguration();
    return ErrorMsg("Server INI File updated",
                    "The file and settings have been updated on the server.");
  }

  const std::string connectorText =
      connectorIni.empty() ? std::string() : host::sys::readFile(connectorIni).value_or("");
  const std::string appText =
      appIni.empty() ? std::string() : host::sys::readFile(appIni).value_or("");
  // A missing, unreadable or empty connector file arrives here as empty text, and then neither
  // form is drawn. The server's own file has no such check: if it can't be read, its text area
  // starts out empty.
  if (connectorText.empty())
    return ErrorMsg("Can't load " + host::htmlTextEncoded(connectorIni),
                    "This probably means that you're accessing data across a remote link that is "
                    "not server relative. You'll have to adjust this method to properly translate "
                    "the path the appropriate server.");
  oResponse->HTMLHeader("Editing Config Files", Value(""), "#FFFFFF");
  oResponse->WriteLn("<FORM ACTION=\"" + url + "?qxMaint~EditConfig~SaveDLLIni\" METHOD=\"POST\">");
  oResponse->WriteLn("<b>DLL File INI Settings - " + host::htmlTextEncoded(connectorIni) +
                     ":</b><br>");
  oResponse->formtextarea("txtIni", Value(connectorText), Value(20), Value(75));
  oResponse->WriteLn("<p>");
  oResponse->formbutton("btnDLLIni", Value("Update DLL INI File"));
  oResponse->WriteLn("</FORM>");
  oResponse->WriteLn("<FORM ACTION=\"" + url + "?qxMaint~EditConfig~SaveVXIni\" METHOD=\"POST\">");
  if (!oServer->lASPObject) {
    oResponse->WriteLn("<p><b>Varnex Server INI Settings - " + host::htmlTextEncoded(appIni) +
                       ":</b><br>");
    oResponse->formtextarea("txtIni", Value(appText), Value(20), Value(75));
  }
  oResponse->WriteLn("<p>");
  oResponse->formbutton("btnDLLIni", Value("Update Server INI File"));
  oResponse->WriteLn("</FORM>");
  oResponse->HTMLFooter(adminLink());
}

// Changes the flag on INTERPRETED or PRECOMPILED and then reports it; with another command or none
// it just reports.
void qxMaint::ScriptMode() {
  const std::string command = upperParameter(3);
  bool unsaved = false;
  if (command.starts_with("INTERPRETED")) {
    // Memory is set before the file is written, so the new mode is in force even when the save
    // fails; unsaved then adds the warning to the page.
    oServer->nScriptMode = 3;
    unsaved = !oServer->SaveConfiguration();
  } else if (command.starts_with("PRECOMPILED")) {
    oServer->nScriptMode = 2;
    unsaved = !oServer->SaveConfiguration();
  }
  std::string mode;
  switch (oServer->nScriptMode) {
    case 1:
      mode = " 1 - Running inside of Host Development Environment";
      break;
    case 2:
      mode = " 2 - Using precompile Host HCB files";
      break;
    case 3:
      mode = " 3 - Runtime Interpretation using Codeblock";
      break;
    default:
      // The flag is none of 1, 2 and 3 here, so the page repeats the command, encoded because it
      // comes from the request.
      mode = host::htmlTextEncoded(command);
  }
  // A change the settings file did not take (a full disk) lasts only until the next start.
  StandardPage("Varnex Script Mode Settings",
               "The current setting of the script mode flag is:<p><b>" + mode + "</b>" +
                   (unsaved ? "<p><b>The setting could not be saved and holds until the server "
                              "starts again.</b>"
                            : ""));
}

}  // namespace admin
