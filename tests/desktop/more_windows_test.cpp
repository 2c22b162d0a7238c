// The log browser, the request display's file editor and the code block editor as real windows
// on a private X server: driven as a user would, with pictures left beside the test binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "host/sys/event_loop.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "host/ui/form_window.h"
#include "host/ui/ui_classes.h"
#include "http/request_message.h"
#include "script/code_block_language_host.h"
#include "server/code_block_editor_form.h"
#include "server/edit_file.h"
#include "server/log_browser.h"
#include "server/server.h"
#include "server/server_form.h"
#include "server/status_form.h"
#include "tests/desktop/window_steps.h"
#include "tests/support/virtual_display.h"

namespace {

using namespace std::chrono_literals;
using desktop_test::picture;
using desktop_test::runUntil;

size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// One display for the suite: a process connects to a display once.
class DesktopWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new varnex::testing::VirtualDisplay; }
  static void TearDownTestSuite() {
    // The connection to the display closes before the display goes.
    host::ui::closeDisplay();
    delete display_;
    display_ = nullptr;
  }
  void SetUp() override {
    if (!display_->started()) GTEST_SKIP() << "Xvfb is not installed";
    ::setenv("DISPLAY", display_->name().c_str(), 1);
    ASSERT_TRUE(host::ui::displayAvailable()) << "the display was closed by an earlier test";
    host::lang::registerLanguageClasses();
    host::ui::registerUiClasses();
    server::registerServerClasses();
    varnex::registerCodeBlockClasses();
  }

  static varnex::testing::VirtualDisplay* display_;
  host::sys::EventLoop loop_;
};

varnex::testing::VirtualDisplay* DesktopWindows::display_ = nullptr;

TEST_F(DesktopWindows, LogBrowserShowsErrorsOnlyAndTheRequestDisplayOpensTheSavedRequest) {
  host::sys::TestDir dir;
  ::setenv("VARNEX_REGISTRY", (dir / "registry.ini").c_str(), 1);
  host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  auto s = host::make<server::qxServer>();
  s->setStartPath(dir.path());
  s->cTempFilePath = dir.path() + "/";
  s->setEventLoop(&loop_);
  ASSERT_TRUE(s->Init());
  s->lSaveRequestFiles = true;
  for (const char* query : {"rvprocess~Query", "rvprocess~ShowError", "maint~Status"}) {
    std::string message = http::buildMessage(
        {{"QUERY_STRING", query}, {"PHYSICAL_PATH", "/site/members.drav"}}, "name=J%F6rg+M", true);
    s->ProcessHit(message);
  }
  auto& form = dynamic_cast<server::qxServerForm&>(*s->oServerForm);
  form.window()->press(form.statusButton());
  ASSERT_TRUE(runUntil(loop_, [&] { return form.statusForm() && form.statusForm()->window(); }));
  server::vxStatusForm& status = *form.statusForm();

  // Browse Log opens the browser on the three requests, the latest in sight.
  status.window()->press(*status.control("cmdBrowseLog"));
  ASSERT_TRUE(runUntil(loop_, [&] { return status.oEditForm != nullptr; }));
  auto& browser = dynamic_cast<server::frmLogBrowser&>(*status.oEditForm);
  ASSERT_NE(browser.window(), nullptr);
  host::ui::FormWindow& shown = *browser.window();
  EXPECT_EQ(shown.shownText(browser), "Varnex Log File Browser");
  EXPECT_EQ(lines(shown.shownText(browser.grid())), 3u);
  EXPECT_EQ(shown.shownText(*host::ui::controlOf(browser.member("lblCount"))), "3 Total Records");

  // "Errors": only the request whose text holds the word.
  auto& errors = *host::ui::controlOf(browser.filterGroup().members()[1]);
  shown.press(errors);
  ASSERT_TRUE(runUntil(loop_, [&] { return lines(shown.shownText(browser.grid())) == 1; }));
  EXPECT_NE(shown.shownText(browser.grid()).find("rvprocess~ShowError"), std::string::npos);
  picture(*display_, "log_browser.png");
  // The close box removes the filter and closes the window.
  shown.pressCloseBox();
  ASSERT_TRUE(runUntil(loop_, [&] { return browser.window() == nullptr; }));

  // The request display menu: "Last Request Info" opens TEMP2.INI in the file editor.
  status.window()->answerQuestionsWith(
      [](const std::string& item) { return item == "Last Request Info"; });
  status.window()->rightClick(*status.control("chkSaveRequestFiles"));
  ASSERT_TRUE(runUntil(loop_, [&] { return status.lastEditForm() != nullptr; }));
  server::frmEditFile& editor = *status.lastEditForm();
  ASSERT_NE(editor.window(), nullptr);
  EXPECT_EQ(editor.window()->shownText(editor), "TEMP2.INI");
  std::string text = editor.window()->shownText(editor.editBox());
  // Each variable on a line of its own, decoded.
  EXPECT_EQ(text.rfind("********  Form Variables  ********\n", 0), 0u) << text;
  EXPECT_NE(text.find("\nname=J\xF6rg M\n"), std::string::npos) << text;
  EXPECT_NE(text.find("QUERY_STRING=maint~Status"), std::string::npos) << text;
  // The edit box follows the window's size.
  editor.window()->resizeTo(500, 300);
  ASSERT_TRUE(runUntil(loop_, [&] {
    return editor.window()->shownSize(editor.editBox()) == std::pair{492, 292};
  }));
  picture(*display_, "edit_file.png");

  s->Destroy();
  ::unsetenv("VARNEX_REGISTRY");
}

TEST_F(DesktopWindows, CodeBlockEditorExecutesTheCodeAndShowsTheResult) {
  host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  host::lang::attachTableEngine(runtime);
  varnex::setCodeBlockHost(runtime, varnex::makeLanguageCodeBlockHost(runtime));
  auto form = host::make<server::FrmCodeBlockEditor>();
  form->start("x = 2\r\nRETURN x*3\r\nRETURN \"second line\"");
  bool closed = false;
  form->onClosed = [&] { closed = true; };
  form->showOnDesktop(&loop_);
  ASSERT_NE(form->window(), nullptr);
  host::ui::FormWindow& window = *form->window();
  EXPECT_EQ(window.shownText(*form), "Code Block Editor");
  EXPECT_EQ(window.shownText(form->executeButton()), "&Execute") << "E is its hot key";
  EXPECT_EQ(window.shownSize(*form), (std::pair{428, 247}));

  window.press(form->executeButton());
  ASSERT_TRUE(runUntil(loop_, [&] { return !form->lastMessage().empty(); }));
  EXPECT_EQ(form->lastMessage(), "Code block executed successfully! RETURN value was: TYPE \"N\"");
  EXPECT_EQ(window.shownText(form->timingLabel()).rfind("Time (sec): ", 0), 0u);

  // The user selects the third line: Execute runs only that.
  window.selectText(form->codeBox(), std::string("x = 2\nRETURN x*3\n").size(),
                    std::string("RETURN \"second line\"").size());
  window.press(form->executeButton());
  ASSERT_TRUE(runUntil(loop_, [&] {
    return form->lastMessage() == "Code block executed successfully! RETURN value was: second line";
  }));

  // A wider window spreads the buttons again.
  window.resizeTo(600, 300);
  ASSERT_TRUE(runUntil(loop_, [&] { return form->fontButton().Left == 52 + 3 * (84 + 52); }));
  EXPECT_EQ(window.shownSize(form->codeBox()).first, 600 - 16);
  picture(*display_, "code_block_editor.png");

  window.press(form->cancelButton());
  ASSERT_TRUE(runUntil(loop_, [&] { return closed; }));
  EXPECT_EQ(form->window(), nullptr);
}

}  // namespace
