// The code block editor window as a model: its layout at the start and after a resize, the
// buttons, and Execute on the selection with the result and the timing shown.
#include "server/code_block_editor_form.h"

#include <gtest/gtest.h>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "host/ui/ui_classes.h"
#include "script/code_block_language_host.h"

namespace server {
namespace {

// Gives each test its own runtime with the language, the controls and a code block host, so that
// Execute really runs code without a display.
class CodeBlockEditorFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::lang::registerLanguageClasses();
    host::ui::registerUiClasses();
    varnex::registerCodeBlockClasses();
    host::lang::attachTableEngine(rt_);
    varnex::setCodeBlockHost(rt_, varnex::makeLanguageCodeBlockHost(rt_));
  }
  // Sets the size first and then sends Resize, the order in which the form expects a user's change
  // to arrive.
  void resize(FrmCodeBlockEditor& form, int width, int height) {
    form.Width = width;
    form.Height = height;
    host::Value ignored;
    form.callMethod("Resize", {}, ignored);
  }

  host::Runtime rt_;
  // Declared after rt_, so the scope ends before the runtime it refers to is destroyed.
  host::RuntimeScope scope_{rt_};
};

TEST_F(CodeBlockEditorFormTest, LaysOutFourButtonsInOneRowBelowTheCode) {
  auto form = host::make<FrmCodeBlockEditor>();
  form->CommandButtonWidth = 50;  // raised to the least width when the window opens
  form->ObjectSpacing = 1;
  form->start("");
  EXPECT_EQ(form->CommandButtonWidth, 64);
  EXPECT_EQ(form->ObjectSpacing, 2);
  // 4 * 64 + 5 * 2 is 266, so the floor of 300 applies.
  EXPECT_EQ(form->MinWidth, 300) << "four buttons and five margins are less";
  EXPECT_EQ(form->MinHeight, 160);
  EXPECT_EQ(form->Caption, "Code Block Editor");
  // The width of 301 does not divide evenly: 301 - 256 = 45 gives a gap of 9, while 428 gives 172
  // / 5 = 34 with 2 left over.
  for (auto [width, height] : {std::pair{428, 247}, std::pair{700, 400}, std::pair{301, 160}}) {
    resize(*form, width, height);
    int gap = (width - 4 * 64) / 5;
    host::ui::CommandButton* row[] = {&form->executeButton(), &form->verifyButton(),
                                      &form->cancelButton(), &form->fontButton()};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(row[i]->Left, gap + i * (64 + gap)) << width;
      EXPECT_EQ(row[i]->Top + row[i]->Height, height - 2);
    }
    // The spacing was raised to 2, so both side margins together take 4.
    EXPECT_EQ(form->codeBox().Width, width - 4);
    EXPECT_EQ(form->codeBox().Top + form->codeBox().Height, row[0]->Top - 2);
  }
  auto wide = host::make<FrmCodeBlockEditor>();
  wide->CommandButtonWidth = 120;
  wide->start("");
  EXPECT_EQ(wide->MinWidth, 4 * 120 + 5 * 8);
  // The default width of 428 is below the 520 these buttons need, so start widens the form.
  EXPECT_EQ(wide->Width, wide->MinWidth) << "the window opens at least that wide";

  EXPECT_EQ(form->executeButton().Caption, "\\<Execute");
  EXPECT_TRUE(form->executeButton().Default);
  EXPECT_TRUE(form->cancelButton().Cancel);
  EXPECT_EQ(form->verifyButton().ToolTipText,
            "Attempt to compile code block to check for syntax errors.");
  EXPECT_EQ(form->codeBox().FontName, "Courier New");
  EXPECT_EQ(form->codeBox().FontSize, 11);
}

TEST_F(CodeBlockEditorFormTest, ExecuteRunsTheSelectedLineAndShowsItsResult) {
  auto form = host::make<FrmCodeBlockEditor>();
  const std::string code = "RETURN \"first\"\r\nRETURN 42";
  form->start(code);
  form->Execute();
  // Nothing is selected, so the whole text runs and the first RETURN ends it.
  EXPECT_EQ(form->lastMessage(), "Code block executed successfully! RETURN value was: first");
  form->codeBox().SelStart = int(code.find("RETURN 42"));
  // Nine characters cover exactly "RETURN 42", so the first line is left out of this run.
  form->codeBox().SelLength = 9;
  form->Execute();
  // A number is reported by its type letter, not by its value as the text result was.
  EXPECT_EQ(form->lastMessage(), "Code block executed successfully! RETURN value was: TYPE \"N\"");
  EXPECT_EQ(form->timingLabel().Caption.rfind("Time (sec): ", 0), 0u);
  // Only the prefix and the ten characters after it are checked, because the measured time differs
  // from run to run.
  EXPECT_EQ(form->timingLabel().Caption.size(), std::string("Time (sec): ").size() + 10);

  form->start("");
  // Emptying the box must also win over the selection left from the previous run.
  form->Execute();
  EXPECT_EQ(form->lastMessage(), "Nothing to execute!");
}

}  // namespace
}  // namespace server
