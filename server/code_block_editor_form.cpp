/*
 * Builds the editor window from model controls and passes each button press to a logic object that
 * does the real work. Before a run or a check, the edit box's text and selection are copied into
 * that object, which reports back through the message box and listing callbacks installed by the
 * constructor. Geometry is computed in one place from the form's size and the spacing fields, so
 * it has to run again whenever one of them changes. Operations that may end the window hold a
 * reference to the form until they finish.
 */
#include "server/code_block_editor_form.h"

#include <algorithm>
#include <cstdio>

#include "host/core/class_builder.h"
#include "host/sys/file_io.h"

namespace server {
namespace {

constexpr const char* kCaption = "Code Block Editor";

}  // namespace

FrmCodeBlockEditor::FrmCodeBlockEditor() {
  Caption = kCaption;
  Width = 428;
  Height = 247;
  MinWidth = 300;
  MinHeight = 160;
  AutoCenter = true;
  Visible = false;
  varnex::CodeBlockDesk desk;
  // The callbacks capture this without a reference; the form itself holds the logic object that
  // stores them.
  desk.messageBox = [this](const std::string& text) { messageBox(text, kCaption); };
  desk.beep = [] { std::fputc('\a', stderr); };
  logic_ = host::make<varnex::CodeBlockEditor>(std::move(desk));
  // The compiler's listing is shown as it stands; the logic deletes its file afterwards.
  logic_->showListing = [this](const std::string& file) {
    // A listing that cannot be read shows as an empty box.
    messageBox(host::sys::readFile(file).value_or(""), kCaption);
  };

  caption_ = &placeControl<host::ui::Label>(*this, "lblCodeBlock", 0, 0, 150, 17);
  caption_->Caption = "Host Code Block:";
  timing_ = &placeControl<host::ui::Label>(*this, "lblTiming", 0, 0, 150, 17);
  timing_->Caption = logic_->TimingLabel();
  timing_->Alignment = 1;
  code_ = &placeControl<host::ui::EditBox>(*this, "edtCodeBlock", 0, 0, 100, 100);
  code_->FontName = "Courier New";
  code_->FontSize = 11;
  code_->AllowTabs = true;
  code_->ToolTipText = "Enter Host code and press execute.";

  struct ButtonLook {
    Handled<host::ui::CommandButton>** button;
    const char* name;
    const char* caption;
    const char* tip;
  };
  // Each entry holds the address of a member pointer, so the loop below can both create the button
  // and fill in the member. The members are null until then, which is why the handlers are
  // attached after the loop.
  const ButtonLook buttons[] = {
      {&execute_, "cmdExecute", "\\<Execute",
       "Run the above code using the CodeBlock() runtime interpreter."},
      {&verify_, "cmdVerify", "\\<Verify Code",
       "Attempt to compile code block to check for syntax errors."},
      {&cancel_, "cmdCancel", "\\<Cancel", "Cancel without executing any code."},
      {&font_, "cmdFont", "\\<Font...", "Change the font for the code block."}};
  for (const ButtonLook& look : buttons) {
    auto& button = placeControl<Handled<host::ui::CommandButton>>(*this, look.name, 0, 0, 84, 25);
    button.Caption = look.caption;
    button.ToolTipText = look.tip;
    *look.button = &button;
  }
  execute_->Default = true;
  cancel_->Cancel = true;
  execute_->onClick = [this] { Execute(); };
  verify_->onClick = [this] { Verify(); };
  cancel_->onClick = [this] { closeEditor(); };
  font_->onClick = [this] { ChooseFont(); };
  layout();
}

FrmCodeBlockEditor::~FrmCodeBlockEditor() = default;

void FrmCodeBlockEditor::start(const std::string& code) {
  // The sizes are raised before MinWidth is derived from them. With the defaults, 4 * 84 + 5 * 8
  // gives 376, which replaces 300; the width of 428 already exceeds it and stays.
  CommandButtonWidth = std::max(CommandButtonWidth, 64);
  CommandButtonHeight = std::max(CommandButtonHeight, 20);
  ObjectSpacing = std::max(ObjectSpacing, 2);
  MinWidth = std::max(300, 4 * CommandButtonWidth + 5 * ObjectSpacing);
  Width = std::max(Width, MinWidth);
  host::Error ignored;
  code_->setValue(host::Value(code), ignored);
  layout();
}

void FrmCodeBlockEditor::layout() {
  const int margin = ObjectSpacing, bw = CommandButtonWidth, bh = CommandButtonHeight;
  caption_->Left = margin;
  caption_->Top = margin;
  timing_->Width = 160;
  // Keeps the label against the right edge: 428 - 8 - 160 puts it at 260. In a very narrow form it
  // stops at the left margin.
  timing_->Left = std::max(margin, Width - margin - timing_->Width);
  timing_->Top = margin;
  code_->Left = margin;
  code_->Top = caption_->Top + caption_->Height + margin / 2;
  code_->Width = std::max(10, Width - 2 * margin);
  const int buttonTop = Height - margin - bh;
  // The edit box takes what is left between the caption and the buttons. At the default size it
  // starts at 8 + 17 + 4 = 29, the buttons at 247 - 8 - 25 = 214, and the height is 214 - 8 - 29 =
  // 177.
  code_->Height = std::max(10, buttonTop - margin - code_->Top);
  // Five equal gaps surround four buttons. For a width of 428 and buttons of 84 the gap is 92 / 5
  // = 18, giving left edges 18, 120, 222 and 324; the remainder of 2 widens the right margin.
  const int gap = (Width - 4 * bw) / 5;
  host::ui::CommandButton* row[] = {execute_, verify_, cancel_, font_};
  for (int i = 0; i < 4; ++i) {
    row[i]->Left = gap + i * (bw + gap);
    row[i]->Top = buttonTop;
    row[i]->Width = bw;
    row[i]->Height = bh;
  }
  // The fields above were assigned directly, so an open window has to be told to read them again.
  refreshWindow();
}

void FrmCodeBlockEditor::takeCode() {
  host::Value v = code_->value();
  logic_->text = v.isText() ? v.str() : std::string();
  // A negative position would become a huge number when converted to size_t, so it is raised to 0
  // first.
  logic_->selStart = size_t(std::max(0, code_->SelStart));
  logic_->selLength = size_t(std::max(0, code_->SelLength));
}

void FrmCodeBlockEditor::Execute() {
  takeCode();
  // The code being run may release this form; the reference keeps it alive for the timing update
  // that follows.
  host::Ref<host::Object> keep(this);
  logic_->Execute();
  set(*timing_, "Caption", host::Value(logic_->TimingLabel()));
}

void FrmCodeBlockEditor::Verify() {
  takeCode();
  host::Ref<host::Object> keep(this);
  logic_->Verify();
}

void FrmCodeBlockEditor::ChooseFont() {
  std::string current = code_->FontName + "," + std::to_string(code_->FontSize) + "," +
                        (code_->FontBold ? "B" : "") + (code_->FontItalic ? "I" : "");
  host::Ref<host::Object> keep(this);
  // The answer may arrive after this method has returned, so the callback carries its own
  // reference to the form. A cancelled question or a text that ApplyFont rejects leaves the font
  // alone.
  askText("Font (name,size,style letters B and I):", current,
          [this, keep](std::optional<std::string> answer) {
            if (!answer || !logic_->ApplyFont(*answer)) return;
            code_->FontName = logic_->fontName;
            code_->FontSize = logic_->fontSize;
            code_->FontBold = logic_->fontBold;
            code_->FontItalic = logic_->fontItalic;
            if (window()) window()->changed(*code_);
          });
}

void FrmCodeBlockEditor::closeRequested() { closeEditor(); }

void FrmCodeBlockEditor::closeEditor() {
  host::Ref<host::Object> keep(this);
  closeWindow();
  // Runs after the window is gone, so a modal caller may end its loop here. The reference above
  // covers a handler that drops the last other one.
  if (onClosed) onClosed();
}

HOST_DEFINE_CLASS(FrmCodeBlockEditor, "FrmCodeBlockEditor")
void FrmCodeBlockEditor::describe(host::ClassBuilder<FrmCodeBlockEditor>& c) {
  c.property("CommandButtonWidth", &FrmCodeBlockEditor::CommandButtonWidth)
      .property("CommandButtonHeight", &FrmCodeBlockEditor::CommandButtonHeight)
      .property("ObjectSpacing", &FrmCodeBlockEditor::ObjectSpacing)
      .property("nStartTime",
                [](const FrmCodeBlockEditor& f) { return host::Value(f.logic_->nStartTime, 4); })
      .property("nEndTime",
                [](const FrmCodeBlockEditor& f) { return host::Value(f.logic_->nEndTime, 4); })
      .method("Execute", &FrmCodeBlockEditor::Execute)
      .method("Verify", &FrmCodeBlockEditor::Verify);
}

}  // namespace server
