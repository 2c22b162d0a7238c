/*
 * Builds the server's status window and carries out what the operator does in it. attach creates
 * the controls and ties most of them to server fields through expressions on oCGIServer, a
 * property that describe maps to server_; the remaining work is done by handlers that capture the
 * form and reach the server through the same pointer. The buttons lead to the log browser, the
 * request file editors and the saving of settings. attach must come before any use of the buttons,
 * and Release closes the child windows before it drops the server.
 */
#include "server/status_form.h"

#include <algorithm>
#include <cctype>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/sys/diagnostics.h"
#include "host/sys/path.h"
#include "server/edit_file.h"
#include "server/log_browser.h"
#include "server/request_display.h"
#include "server/request_log.h"
#include "server/server.h"

namespace server {
namespace {

constexpr const char* kVersionLine = "Version 4.15 - February 8, 2002";

// The unsigned char parameter matters: passing a negative char to std::tolower is undefined for
// bytes above 127.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Strips blanks and tabs at both ends. For " ab " first is 1 and the last kept index is 2, so the
// length is 2 - 1 + 1 = 2. A string of blanks returns early, because substr would throw on npos.
std::string trimmed(const std::string& s) {
  size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// Sets the window's own properties; there are no controls until attach runs, and save_ and
// clearLog_ are still null.
vxStatusForm::vxStatusForm() {
  Caption = "Varnex Status";
  AutoCenter = true;
  Width = 420;
  Height = 400;
  BorderStyle = 2;
  MaxButton = false;
  Visible = false;
}

// Returns the placed control by reference so that attach can go on setting it up. Handlers keep
// such references, so a control has to stay in place as long as its handler can run.
template <class T>
T& vxStatusForm::add(const std::string& name, int left, int top, int width, int height) {
  return placeControl<T>(*this, name, left, top, width, height);
}

// The label column runs from 10 to 120, which leaves a gap of 5 before the boxes that attach puts
// at 125.
void vxStatusForm::label(const std::string& name, const std::string& caption, int top) {
  add<host::ui::Label>(name, 10, top, 110, 24).Caption = caption;
}

host::ui::Control* vxStatusForm::control(std::string_view name) const {
  return host::ui::controlOf(member(name));
}

// The server must not be null, and since the form holds a plain pointer it must outlive the form's
// use of it, up to Release. server_ is set before any control is bound, because the bindings read
// it through oCGIServer.
void vxStatusForm::attach(qxServer* server) {
  server_ = server;
  clearMembers();
  const bool automation = server->lComObject;
  // For example, "nTimerInterval" becomes THISFORM.oCGIServer.nTimerInterval. The field name has
  // to be one the server exposes under that spelling.
  auto bind = [](host::ui::Control& c, const char* field) {
    c.ControlSource = std::string("THISFORM.oCGIServer.") + field;
  };

  auto& header = add<host::ui::Label>("StatusFormHeader", 0, 0, Width, 30);
  header.Caption = kVersionLine;
  header.FontBold = true;
  // The label is placed over the form's full width and then cut to 230, so that it ends before the
  // first link at 240.
  header.Width = 230;
  // The header's links: the help file and the start directory, opened on the desktop.
  auto& helpLink = add<qxHyperLink>("lnkHelp", 240, 6, 70, 18);
  helpLink.Caption = "Help File";
  // The file name is appended directly, so cAppStartPath has to end with a path separator.
  helpLink.cLink = server->cAppStartPath + "vxload.chm";
  auto& folderLink = add<qxHyperLink>("lnkStartPath", 310, 6, 105, 18);
  folderLink.Caption = "Start Directory";
  folderLink.cLink = server->cAppStartPath;

  label("lblStartPath", "Startup Path:", 40);
  auto& startPath = add<host::ui::TextBox>("txtStartPath", 125, 40, 285, 24);
  bind(startPath, "cAppStartPath");
  startPath.ToolTipText = "The start directory of the program";

  label("lblTempPath", "Temp Files:", 70);
  auto& tempPath = add<host::ui::TextBox>("txtTempPath", 125, 70, 285, 24);
  bind(tempPath, "cTempFilePath");
  tempPath.ToolTipText = "Path where the connector stores the message files...";
  tempPath.Comment = "Location of request files";

  label("lblTemplate", "File Template:", 100);
  auto& tmpl = add<Handled<host::ui::TextBox>>("txtTemplate", 125, 100, 50, 24);
  tmpl.MaxLength = 3;
  tmpl.Format = "!";
  tmpl.Comment = "First three letters of the 'message' file created by connector DLL...";

  label("lblInterval", "Timer Interval:", 130);
  auto& interval = add<Handled<host::ui::TextBox>>("txtInterval", 125, 130, 60, 24);
  interval.MaxLength = 4;
  interval.ToolTipText = "Timer Resolution for checking for incoming requests";
  interval.Comment = "Interval for request file checks";

  if (automation) {
    // File messaging settings do not apply to an automation server.
    for (host::ui::TextBox* box :
         {static_cast<host::ui::TextBox*>(&tmpl), static_cast<host::ui::TextBox*>(&interval)}) {
      host::Error ignored;
      // In this mode neither box gets a ControlSource, so "N/A" stays in the control and does not
      // reach the server's template or interval.
      box->setValue(host::Value("N/A"), ignored);
      box->Enabled = false;
    }
    tempPath.Enabled = false;
  } else {
    bind(tmpl, "cFileTemplate");
    bind(interval, "nTimerInterval");
    // Capturing the reference binds the handler to the control itself, not to the local name, so
    // it stays usable after attach returns.
    tmpl.onChange = [this, &tmpl] {
      // Three characters, upper-cased.
      host::Value v = tmpl.value();
      // A value that is not text counts as empty. Typed text such as "abcd" becomes "ABCD" and is
      // then cut to "ABC".
      std::string text = v.isText() ? v.str() : std::string();
      std::transform(text.begin(), text.end(), text.begin(),
                     [](unsigned char c) { return std::toupper(c); });
      if (text.size() > 3) text.resize(3);
      host::Error ignored;
      tmpl.setValue(host::Value(text), ignored);
      if (window()) window()->changed(tmpl);
    };
    interval.onChange = [this, &interval] {
      // Up to four digits; the running timer follows at once.
      int value = std::clamp(server_->nTimerInterval, 0, 9999);
      host::Error ignored;
      interval.setValue(host::Value(value), ignored);
      server_->SetTimerInterval(value);
      if (window()) window()->changed(interval);
    };
  }

  label("lblScriptMode", "Script Mode:", 160);
  // Not bound to a field: the row numbers, counted from 1, are themselves the nScriptMode values,
  // so the order of the items must not change.
  auto& mode = add<Handled<host::ui::ComboBox>>("cboScriptMode", 125, 160, 200, 24);
  mode.Style = 2;
  mode.AddItem("Interpreted in the development environment", 0, 1);
  mode.AddItem("Precompiled files", 0, 1);
  mode.AddItem("Interpreted at Runtime", 0, 1);
  // A mode outside 1 to 3 leaves the list without a selection.
  if (server->nScriptMode >= 1 && server->nScriptMode <= 3)
    mode.setSelected(server->nScriptMode, true);
  // Finds the selected row, then sets the selection again from the server's mode. Picking row 1
  // while mode 3 is active leaves nScriptMode at 3 and moves the selection back to row 3.
  mode.onChange = [this, &mode] {
    int row = 0;
    for (int r = 1; r <= mode.listCount(); ++r)
      if (mode.selected(r)) row = r;
    // Mode 1 needs the development environment: shown, not chosen.
    if (row >= 2) server_->nScriptMode = row;
    for (int r = 1; r <= mode.listCount(); ++r) mode.setSelected(r, r == server_->nScriptMode);
    if (window()) window()->changed(mode);
  };

  // Makes a check box that needs no change handler, because the binding carries its state to the
  // server. The box is returned so that a caller can add to it, as Save Request Files does with
  // its right click.
  auto check = [&](const char* name, const char* caption, const char* field, int top,
                   const char* tip) -> Handled<host::ui::CheckBox>& {
    auto& box = add<Handled<host::ui::CheckBox>>(name, 125, top, 250, 24);
    box.Caption = caption;
    bind(box, field);
    box.ToolTipText = tip;
    return box;
  };
  check("chkShowStatus", "Show Status", "lShowStatus", 190,
        "Show each request in server window - slightly faster if off");
  check("chkLogToFile", "Log to File", "lLogToFile", 215,
        "Determines whether each hit is logged to a table");
  auto& saveFiles = check("chkSaveRequestFiles", "Save Request Files", "lSaveRequestFiles", 240,
                          "Rightclick to see last request files");
  saveFiles.Comment =
      "Saves the INI and output files to TEMP.HTM and TEMP.INI - Rightclick to see last files";
  saveFiles.onRightClick = [this] { showRequestMenu(); };

  auto& note = add<host::ui::Label>("lblNote", 10, 270, 400, 40);
  note.WordWrap = true;
  note.Caption =
      "Server configuration options are not permanent unless you click on the Save Server "
      "Settings button. You may also edit the Setup INI and the DLL's INI from here.";

  auto& appIni = add<Handled<host::ui::CommandButton>>("cmdAppIni", 10, 320, 95, 26);
  appIni.Caption = "vxmain.ini";
  // Tested once, here: a settings file created later does not enable the button until attach runs
  // again.
  appIni.Enabled = host::sys::fileExists(server->cAppIniFile);
  if (appIni.Enabled) appIni.Caption = lower(host::sys::justFileName(server->cAppIniFile));
  appIni.onClick = [this] { openSettingsFile(server_->cAppIniFile); };

  auto& dllIni = add<Handled<host::ui::CommandButton>>("cmdDllIni", 110, 320, 95, 26);
  dllIni.Caption = "vx.ini";
  // This button needs just a path, not an existing file; openSettingsFile makes that test when it
  // is clicked.
  dllIni.Enabled = !server->cDLLIniFile.empty();
  if (dllIni.Enabled) dllIni.Caption = lower(host::sys::justFileName(server->cDLLIniFile));
  dllIni.onClick = [this] { openSettingsFile(server_->cDLLIniFile); };

  // Kept as a member for saveButton(), which dereferences it without a test and so needs attach to
  // have run.
  save_ = &add<Handled<host::ui::CommandButton>>("cmdSave", 210, 320, 200, 26);
  save_->Caption = "Save Server Settings";
  save_->ToolTipText = "Save any changes made";
  save_->onClick = [this] {
    // A save that failed (a full disk) left the settings file as it was: saying it was updated
    // would lose the changes at the next start without a word.
    if (server_->SaveConfiguration()) return flashMessage("Settings have been updated...");
    host::sys::logDiagnostic("varnex", "the server settings could not be saved");
    flashMessage("The settings could not be saved; the settings file is unchanged.");
  };

  auto& browse = add<Handled<host::ui::CommandButton>>("cmdBrowseLog", 10, 355, 95, 26);
  browse.Caption = "Browse Log";
  browse.onClick = [this] { browseLog(); };

  clearLog_ = &add<Handled<host::ui::CommandButton>>("cmdClearLog", 110, 355, 95, 26);
  clearLog_->Caption = "Clear Log";
  clearLog_->onClick = [this] { LogTask("CLEAR"); };

  auto& display = add<Handled<host::ui::CommandButton>>("cmdDisplayRequest", 210, 355, 100, 26);
  display.Caption = "Display Request";
  display.onClick = [this] { showRequestMenu(); };

  auto& exit = add<Handled<host::ui::CommandButton>>("cmdExit", 315, 355, 95, 26);
  exit.Caption = "Exit";
  exit.Cancel = true;
  exit.onClick = [this] {
    // Trims the running server's values on the way out. Nothing is written to the settings file
    // here.
    server_->cTempFilePath = trimmed(server_->cTempFilePath);
    server_->cFileTemplate = trimmed(server_->cFileTemplate);
    // Holds a reference while the window closes, as closing may let go of the last other one and
    // free the form inside its own handler.
    host::Ref<host::Object> keep(this);
    closeWindow();
  };
}

// The new browser is opened before the old one is released, so a log that cannot be opened leaves
// the earlier window in place.
void vxStatusForm::browseLog() {
  if (!server_) return;
  if (!server_->requestLog().isOpen()) server_->SetLogging(true);
  auto browser = host::make<frmLogBrowser>();
  if (!browser->open(*server_))
    return messageBox("Log file not found. Aborting viewer...", "Log File Viewer");
  // oEditForm is open to scripts and may hold some other object; that is replaced without being
  // released as a form.
  if (auto* open = dynamic_cast<DesktopForm*>(oEditForm.get())) open->Release();
  oEditForm = host::Ref<host::Object>(browser);
  browser->showOnDesktop(*server_);
}

void vxStatusForm::showRequestMenu() {
  host::Ref<host::Object> keep(this);
  // The items are listed in the order of the numbers 1 to 3 that openRequestFile expects. The
  // captured reference keeps the form alive until the menu is answered.
  popupMenu({kLastHtmlOutput, kLastRequestInfo, kLastRawRequestInfo},
            [this, keep](int item) { openRequestFile(item); });
}

// An item outside 1 to 3 leaves the file name empty and ends in the same message as a missing
// request. Item 2 produces its file at this moment, while 1 and 3 look for existing ones.
void vxStatusForm::openRequestFile(int item) {
  if (!server_) return;
  const std::string& temp = server_->cTempFilePath;
  std::string file;
  if (item == 1) file = tempFileNamed(temp, "TEMP.HTM");
  if (item == 2) file = writeRequestInfo(temp);
  if (item == 3) file = tempFileNamed(temp, "TEMP.INI");
  if (file.empty()) return messageBox("No request has been saved yet.", "Varnex Status");
  auto editor = host::make<frmEditFile>();
  if (!editor->load(file)) return messageBox("File " + file + " not found.", "Varnex Status");
  // Windows closed by the user are let go when the next one opens.
  std::erase_if(editForms_, [](const host::Ref<host::Object>& f) {
    auto* form = dynamic_cast<DesktopForm*>(f.get());
    return !form || !form->Visible;
  });
  // Added at the back, where lastEditForm looks for the newest.
  editForms_.push_back(host::Ref<host::Object>(editor));
  editor->showOnDesktop(*server_);
}

// The list is pruned when another editor opens, so the window returned here may already have been
// closed by the user.
frmEditFile* vxStatusForm::lastEditForm() const {
  return editForms_.empty() ? nullptr : dynamic_cast<frmEditFile*>(editForms_.back().get());
}

// Child windows go first. server_ stays set until the base class has finished, so a binding read
// during that time still finds the server; afterwards oCGIServer reads as an empty value.
bool vxStatusForm::Release() {
  for (auto& form : editForms_)
    if (auto* open = dynamic_cast<DesktopForm*>(form.get())) open->Release();
  editForms_.clear();
  if (auto* open = dynamic_cast<DesktopForm*>(oEditForm.get())) open->Release();
  oEditForm.reset();
  bool released = DesktopForm::Release();
  server_ = nullptr;
  return released;
}

void vxStatusForm::openSettingsFile(const std::string& path) {
  if (host::sys::fileExists(path)) openWithAssociatedProgram(path);
}

// Accepts the word in any case, so "clear" works; other words, or a form without a server, do
// nothing. The log is cleared in the callback, after a yes.
void vxStatusForm::LogTask(const std::string& lcMethod) {
  std::string method = lcMethod;
  std::transform(method.begin(), method.end(), method.begin(),
                 [](unsigned char c) { return std::toupper(c); });
  if (method != "CLEAR" || !server_) return;
  host::Ref<host::Object> keep(this);
  askYesNo("Are you sure you want to clear the log?", "Clearing Log", [this, keep](bool yes) {
    // clear returns the text to show, and lLogToFile is read when the answer comes, not when the
    // question is asked.
    if (yes) flashMessage(server_->requestLog().clear(server_->lLogToFile));
  });
}

HOST_DEFINE_CLASS(vxStatusForm, "vxStatusForm")
void vxStatusForm::describe(host::ClassBuilder<vxStatusForm>& c) {
  // The ControlSource strings made in attach depend on this exact name; renaming the property
  // breaks every bound box.
  c.property("oCGIServer",
             [](const vxStatusForm& f) {
               return f.server_ ? host::Value(host::Ref<host::Object>(f.server_)) : host::Value();
             })
      .property("oEditForm", &vxStatusForm::oEditForm)
      .method("LogTask", &vxStatusForm::LogTask);
}

}  // namespace server
