// FrmCodeBlockEditor: the code block editor window — host code typed into an edit box, run by
// Execute through a new code block object with a timing, checked by Verify Code with the host
// compiler; Cancel closes it, Font... changes the edit box's font. The window is resizable: the
// edit box fills it above the row of four evenly spaced buttons. The logic is the editor's of
// the script engine (script/code_block_editor.h); this is its window.
#pragma once

#include <functional>
#include <string>

#include "host/ui/controls.h"
#include "script/code_block_editor.h"
#include "server/desktop_form.h"

namespace server {

class FrmCodeBlockEditor : public DesktopForm {
  HOST_CLASS(FrmCodeBlockEditor, DesktopForm)

 public:
  FrmCodeBlockEditor();
  ~FrmCodeBlockEditor() override;

  int CommandButtonWidth = 84, CommandButtonHeight = 25;
  int ObjectSpacing = 8;

  // Puts code into the edit box; the sizes above are brought to their least values and the
  // controls laid out (what the window does when it opens).
  void start(const std::string& code);
  // Called once the window has closed (a modal caller ends its loop then).
  std::function<void()> onClosed;

  void Execute();
  void Verify();
  void ChooseFont();
  varnex::CodeBlockEditor& logic() { return *logic_; }

  host::ui::EditBox& codeBox() { return *code_; }
  host::ui::Label& timingLabel() { return *timing_; }
  host::ui::CommandButton& executeButton() { return *execute_; }
  host::ui::CommandButton& verifyButton() { return *verify_; }
  host::ui::CommandButton& cancelButton() { return *cancel_; }
  host::ui::CommandButton& fontButton() { return *font_; }

 protected:
  void layout() override;
  void closeRequested() override;

 private:
  // The edit box's text and selection into the logic, before a run or a check.
  void takeCode();
  void closeEditor();

  host::Ref<varnex::CodeBlockEditor> logic_;
  host::ui::Label *caption_ = nullptr, *timing_ = nullptr;
  host::ui::EditBox* code_ = nullptr;
  Handled<host::ui::CommandButton>*execute_ = nullptr, *verify_ = nullptr, *cancel_ = nullptr,
  *font_ = nullptr;
};

}  // namespace server
