// The log browser, the request display and the file editor as models (no display): what they
// show and what they write.
#include <gtest/gtest.h>

#include <cstdlib>

#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "host/sys/system.h"
#include "host/sys/test_dir.h"
#include "host/ui/ui_classes.h"
#include "server/edit_file.h"
#include "server/log_browser.h"
#include "server/request_display.h"
#include "server/request_log.h"
#include "server/server.h"
#include "server/status_form.h"

namespace server {
namespace {

// Starts a real server on a temporary directory for each test, with its registry file and log kept
// there, and drives the windows through the same method calls a display would send.
class DesktopWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ui::registerUiClasses();
    registerServerClasses();
    ::setenv("VARNEX_REGISTRY", (dir_ / "registry.ini").c_str(), 1);
    server_ = host::make<qxServer>();
    // The start path and the hidden server form are set before Init, which runs with both in
    // place.
    server_->setStartPath(dir_.path());
    server_->lShowServerForm = false;
    ASSERT_TRUE(server_->Init());
  }
  void TearDown() override {
    server_->Destroy();
    ::unsetenv("VARNEX_REGISTRY");
  }
  // Address, duration and library name are fixed because the tests vary only the request text and
  // the error flag.
  void log(const std::string& query, bool error) {
    host::Error err;
    ASSERT_TRUE(server_->requestLog().logRequest(query, "127.0.0.1", 0.25, error, "vx.dll", err));
  }
  static void click(host::ui::Control& c) {
    host::Value ignored;
    // The event goes to the control's outer object.
    c.outer().callMethod("Click", {}, ignored);
  }
  static std::vector<std::string> requests(const host::ui::Grid& grid) {
    std::vector<std::string> shown;
    // Column 1 is the request text, as the header check in the first test shows. At most 100 rows
    // are asked for, far more than a test logs.
    for (const auto& row : grid.visibleRows(100).cells) shown.push_back(row.at(1));
    return shown;
  }

  host::sys::TestDir dir_;
  host::Runtime rt_;
  // Makes rt_ current before SetUp creates any object, and ends before rt_ is destroyed.
  host::RuntimeScope scope_{rt_};
  host::Ref<qxServer> server_;
};

TEST_F(DesktopWindowsTest, LogBrowserFiltersByTheRequestTextAndExpandsOneRecord) {
  // The four records pair the flag with the text in each way: neither, the word only, both, and
  // the flag only. The errors-only filter must keep the second and third.
  log("rvprocess~Query", false);
  log("rvprocess~ShowError", false);  // the word, not the flag, counts
  log("Error 12: variable not found", true);
  log("flagged but quiet", true);
  auto browser = host::make<frmLogBrowser>();
  ASSERT_TRUE(browser->open(*server_));
  EXPECT_EQ(browser->countText(), "4 Total Records");
  auto headers = browser->grid().visibleRows(10).headers;
  EXPECT_EQ(headers, (std::vector<std::string>{"Time", "Request", "Duration"}));
  EXPECT_EQ(requests(browser->grid()).size(), 4u);

  browser->showErrorsOnly(true);
  EXPECT_EQ(requests(browser->grid()),
            (std::vector<std::string>{"rvprocess~ShowError", "Error 12: variable not found"}));
  browser->showExpanded(true);
  // Expanded, one record takes the whole grid: its row height is the grid's height less 20.
  EXPECT_EQ(browser->grid().RowHeight, browser->grid().Height - 18 - 2);
  // A right click on a request returns to one line per record.
  auto* request =
      dynamic_cast<host::ui::Column*>(host::ui::controlOf(browser->grid().members()[1]));
  host::Value ignored;
  // The click is sent to the control inside the request column, where a user's right click would
  // land.
  request->cellControl()->outer().callMethod("RightClick", {}, ignored);
  EXPECT_EQ(browser->grid().RowHeight, frmLogBrowser::kLineHeight);

  // Closing lets the whole log be seen again.
  browser->callMethod("QueryUnload", {}, ignored);
  // The errors-only filter was still on when the window closed, so four rows show that closing
  // removed it.
  EXPECT_EQ(requests(browser->grid()).size(), 4u);
}

TEST_F(DesktopWindowsTest, BrowseLogWithoutALogTableSaysSo) {
  auto status = host::make<vxStatusForm>();
  status->attach(server_.get());
  auto browser = host::make<frmLogBrowser>();
  // A failed open must not create the table as a side effect, which the next line checks.
  EXPECT_FALSE(browser->open(*server_)) << "no table yet: no window";
  EXPECT_FALSE(server_->requestLog().tableExists());
  // Browse Log switches logging on first, so from the status form the log is there.
  status->browseLog();
  EXPECT_TRUE(server_->requestLog().tableExists());
  EXPECT_NE(status->oEditForm, nullptr);
  status->Release();
}

// Each part is split into its pairs before decoding. An encoded character such as %7E becomes "~"
// inside its own value, and "+" becomes a space. The form part is shown first although it comes
// second in the message.
TEST(RequestInfo, SplitsAtTheFormSeparatorAndDecodesEachPart) {
  struct Case {
    std::string message, expected;
  } cases[] = {
      {"QUERY_STRING=a%7Eb&HTTP_HOST=h\r\n#@$ FORM VARIABLES $@#\r\nname=J%C3%B6rg+M&x=1",
       "********  Form Variables  ********\r\nname=J\xC3\xB6rg M\r\nx=1\r\n\r\n"
       "******** Server Variables ********\r\nQUERY_STRING=a~b\r\nHTTP_HOST=h"},
      // No separator: everything is the server part.
      {"QUERY_STRING=x",
       "********  Form Variables  ********\r\n\r\n\r\n"
       "******** Server Variables ********\r\nQUERY_STRING=x"},
  };
  for (const auto& c : cases) EXPECT_EQ(requestInfoText(c.message), c.expected);
}

TEST_F(DesktopWindowsTest, RequestDisplayReadsTheSavedFilesWhateverTheirCase) {
  std::string temp = dir_ / "temp";
  ASSERT_TRUE(host::sys::makeDirectories(temp, 0700));
  auto status = host::make<vxStatusForm>();
  server_->cTempFilePath = temp + "/";
  status->attach(server_.get());
  // The directory exists but is still empty, so this gives the message instead of an editor.
  status->openRequestFile(2);
  EXPECT_EQ(status->lastMessage(), "No request has been saved yet.");

  // The server saves "Temp.ini"; the display asks for TEMP.INI.
  ASSERT_TRUE(
      host::sys::writeFile(temp + "/Temp.ini", "A=1\r\n#@$ FORM VARIABLES $@#\r\nq=a%26b&r=2"));
  ASSERT_TRUE(host::sys::writeFile(temp + "/TEMP.HTM", "<html>out</html>"));
  status->openRequestFile(2);
  ASSERT_NE(status->lastEditForm(), nullptr);
  // The decoded view is a file of its own, so the saved request stays as the server wrote it.
  EXPECT_EQ(status->lastEditForm()->cFileName, temp + "/TEMP2.INI");
  // %26 turns into "&" only after the pairs were split; decoding first would have cut q=a&b in
  // two.
  EXPECT_NE(status->lastEditForm()->text().find("q=a&b\r\nr=2"), std::string::npos);
  status->openRequestFile(3);
  // Choice 3 opens the saved request itself, under the spelling found on disk.
  EXPECT_EQ(status->lastEditForm()->cFileName, temp + "/Temp.ini");
  status->openRequestFile(1);
  EXPECT_EQ(status->lastEditForm()->text(), "<html>out</html>");
  status->Release();
}

// Each round starts from the same file and makes the same edit, so the answer alone decides what
// is on disk afterwards.
TEST_F(DesktopWindowsTest, FileEditorWritesChangesOnlyWhenTheUserSaysYes) {
  std::string file = dir_ / "notes.ini";
  for (bool answer : {false, true}) {
    ASSERT_TRUE(host::sys::writeFile(file, "[Main]\r\nkey=1\r\n"));
    auto editor = host::make<frmEditFile>();
    ASSERT_TRUE(editor->load(file));
    EXPECT_EQ(editor->Caption, "notes.ini");
    std::string asked;
    editor->setHeadlessAnswerer([&](const std::string& q) {
      asked = q;
      return answer;
    });
    host::Error err;
    // An edit box gives its text back with the display's line ends.
    ASSERT_TRUE(editor->editBox().setValue(host::Value("[Main]\nkey=2\n"), err));
    host::Value ignored;
    // Closing asks the question. Without a window the answerer replies during this call, so the
    // file can be checked right after it.
    editor->callMethod("QueryUnload", {}, ignored);
    EXPECT_EQ(asked, "Do you want to save the changes to this file?");
    // The edit was set with bare LF line ends, so the Yes round also proves that they are turned
    // back into CR LF on saving.
    EXPECT_EQ(*host::sys::readFile(file), answer ? "[Main]\r\nkey=2\r\n" : "[Main]\r\nkey=1\r\n")
        << "the file keeps its CR LF line ends";
  }
  // Unchanged text, or editing switched off: no question, nothing written.
  for (bool noEdit : {false, true}) {
    // The file still holds key=2 from the Yes round above. The first pass leaves the text
    // unchanged; the second changes it with lNoEdit set.
    auto editor = host::make<frmEditFile>();
    ASSERT_TRUE(editor->load(file));
    editor->lNoEdit = noEdit;
    if (noEdit) {
      host::Error err;
      ASSERT_TRUE(editor->editBox().setValue(host::Value("changed"), err));
    }
    bool asked = false;
    // The assignment also returns true, a Yes. A question asked by mistake in the second pass
    // would thus show up both in asked and in the file.
    editor->setHeadlessAnswerer([&](const std::string&) { return asked = true; });
    host::Value ignored;
    editor->callMethod("QueryUnload", {}, ignored);
    EXPECT_FALSE(asked);
    EXPECT_EQ(*host::sys::readFile(file), "[Main]\r\nkey=2\r\n");
  }
}

}  // namespace
}  // namespace server
