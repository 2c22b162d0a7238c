/*
 * Loads one file into an edit box and keeps the text as read beside it, so that closing can tell
 * whether anything was edited and offer to write it back. load() notes the line-end style, text()
 * restores it for the write, and both sides of the comparison pass through lfLines() first. A
 * label that hands its link to the desktop is defined here too.
 */
#include "server/edit_file.h"

#include "host/core/class_builder.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"

namespace server {
namespace {

constexpr int kMargin = 4;

// The text with LF line ends, as an edit box shows it and gives it back.
std::string lfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is dropped only when an LF follows, as that LF is copied on the next pass; a lone or
    // final CR becomes an LF, so "a\r\nb\rc" gives "a\nb\nc".
    if (text[i] != '\r')
      out += text[i];
    else if (i + 1 >= text.size() || text[i + 1] != '\n')
      out += '\n';
  }
  return out;
}

}  // namespace

frmEditFile::frmEditFile() {
  Width = 600;
  Height = 420;
  MinWidth = 200;
  MinHeight = 120;
  AutoCenter = true;
  Visible = false;
  host::Ref<host::ui::EditBox> edit = host::make<host::ui::EditBox>();
  edit->Name = "edtFile";
  edit->FontName = "Courier New";
  edit->FontSize = 10;
  edit->AllowTabs = true;
  host::Error ignored;
  addMember("edtFile", host::Ref<host::Object>(edit), ignored);
  edit_ = edit.get();
  layout();
}

bool frmEditFile::load(const std::string& path) {
  auto content = host::sys::readFile(path);
  if (!content) return false;
  cFileName = path;
  Caption = host::sys::justFileName(path);
  loaded_ = std::move(*content);
  // One CRLF anywhere marks the whole file: text() then gives every line end as CRLF, even if the
  // file mixed them.
  crlf_ = loaded_.find("\r\n") != std::string::npos;
  host::Error ignored;
  edit_->setValue(host::Value(loaded_), ignored);
  refreshWindow();
  return true;
}

std::string frmEditFile::text() const {
  host::Value v = edit_->value();
  std::string lines = lfLines(v.isText() ? v.str() : std::string());
  if (!crlf_) return lines;
  std::string out;
  out.reserve(lines.size() + lines.size() / 16);
  for (char c : lines) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

bool frmEditFile::changed() const {
  host::Value v = edit_->value();
  return lfLines(v.isText() ? v.str() : std::string()) != lfLines(loaded_);
}

void frmEditFile::layout() {
  edit_->Left = kMargin;
  edit_->Top = kMargin;
  // A 600 by 420 form gives 592 by 412; the floor of 10 keeps the size positive in a tiny window.
  edit_->Width = std::max(10, Width - 2 * kMargin);
  edit_->Height = std::max(10, Height - 2 * kMargin);
  if (window()) window()->changed(*edit_);
}

void frmEditFile::closeRequested() {
  if (lNoEdit || !changed()) return closeWindow();
  // The callback holds its own reference, so the form still exists whenever the answer comes.
  host::Ref<host::Object> keep(this);
  askYesNo("Do you want to save the changes to this file?", Caption, [this, keep](bool yes) {
    // A failed write returns before closeWindow(), so the edited text stays on screen; No closes
    // without writing.
    if (yes && !host::sys::writeFile(cFileName, text()))
      return messageBox("Cannot write " + cFileName + ".", Caption);
    closeWindow();
  });
}

HOST_DEFINE_CLASS(frmEditFile, "frmEditFile")
void frmEditFile::describe(host::ClassBuilder<frmEditFile>& c) {
  c.property("cFileName", &frmEditFile::cFileName).property("lNoEdit", &frmEditFile::lNoEdit);
}

qxHyperLink::qxHyperLink() {
  Caption = "qxHyperLink";
  ForeColor = 16711680;  // blue
}

bool qxHyperLink::Click() { return openWithAssociatedProgram(cLink.empty() ? Caption : cLink); }

HOST_DEFINE_CLASS(qxHyperLink, "qxHyperLink")
void qxHyperLink::describe(host::ClassBuilder<qxHyperLink>& c) {
  c.property("cLink", &qxHyperLink::cLink).method("Click", &qxHyperLink::Click);
}

}  // namespace server
