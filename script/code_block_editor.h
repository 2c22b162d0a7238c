// CodeBlockEditor: the logic of the code block editor window, without the window.
//
// The window shows the code in an edit box and drives this object: Execute runs the selected
// text (or all of it) through a new CusCodeBlock with the editor as calling object and times
// the run; Verify has the host compiler check it; the timing label and the font answer of the
// font dialog are worked out here. Message boxes and the beep go through the CodeBlockDesk.
// The editor is reference counted like every host object: create it with host::make, since a
// run hands a reference to it to the code block as its calling object.
#pragma once

#include <string>

#include "host/core/object.h"
#include "host/core/ref.h"
#include "script/code_block.h"
#include "script/code_block_entry.h"

namespace varnex {

class CodeBlockEditor : public host::Custom {
 public:
  std::string text;     // the edit box
  size_t selStart = 0;  // the selection, in bytes of text
  size_t selLength = 0;
  double nStartTime = 0;  // seconds since midnight at the start and end of the last run
  double nEndTime = 0;
  std::string fontName = "Courier New";
  int fontSize = 11;
  bool fontBold = false;
  bool fontItalic = false;
  host::Ref<CusCodeBlock> CodeBlockObject;  // the code block object during a run
  // Where Verify opens an error listing (the desktop editor); it returns when closed.
  std::function<void(const std::string& listingFile)> showListing;

  explicit CodeBlockEditor(CodeBlockDesk desk = {}) : desk_(std::move(desk)) {}

  // Runs the selected text, or the whole text when nothing is selected. False when there was
  // nothing to run or the run failed.
  bool Execute();
  // Compiles the selected (or whole) text with the host compiler; false when it has errors or
  // there was nothing to verify.
  bool Verify();
  // "Time (sec): " and the last run's seconds, right-aligned in ten characters, four decimals.
  std::string TimingLabel() const;
  // Applies the font dialog's answer "name,size,styles" (B bold, I italic); false when the
  // answer is empty (no font chosen) or malformed, leaving the font as it was.
  bool ApplyFont(const std::string& answer);

  // The run's result as the success message shows it: .T./.F., text as is, a date in the
  // host's date format, anything else TYPE "letter".
  static std::string resultText(const host::Value& result);

 private:
  std::string selectedText() const;
  void message(const std::string& text) const {
    if (desk_.messageBox) desk_.messageBox(text);
  }
  void beep() const {
    if (desk_.beep) desk_.beep();
  }

  CodeBlockDesk desk_;
};

// Seconds since midnight, local time, with fractions.
double secondsSinceMidnight();

}  // namespace varnex
