// frmEditFile: a plain text editor window for one file — the caption is the file's name and an
// edit box that follows the window's size holds the whole text. Esc or Ctrl+W close it; on
// close, changed text is written back when the user says Yes (never with lNoEdit).
// qxHyperLink: a label that opens its link (cLink, else its caption) with the associated
// program when clicked.
#pragma once

#include <string>

#include "host/ui/controls.h"
#include "server/desktop_form.h"

namespace server {

class frmEditFile : public DesktopForm {
  HOST_CLASS(frmEditFile, DesktopForm)

 public:
  frmEditFile();
  std::string cFileName;
  bool lNoEdit = false;
  // Loads the file; false when it cannot be read (nothing to show).
  bool load(const std::string& path);
  // The edit box's text in the file's own line ends.
  std::string text() const;
  bool changed() const;
  host::ui::EditBox& editBox() { return *edit_; }

 protected:
  void closeRequested() override;
  void layout() override;

 private:
  host::ui::EditBox* edit_ = nullptr;
  std::string loaded_;
  bool crlf_ = false;
};

class qxHyperLink : public host::ui::Label {
  HOST_CLASS(qxHyperLink, host::ui::Label)

 public:
  qxHyperLink();
  std::string cLink;
  // Opens the link; false when there is none or no desktop to open it on.
  bool Click();
};

}  // namespace server
