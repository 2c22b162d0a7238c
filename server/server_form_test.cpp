// The server window and the status form as models: the request list, the bulb and Exit, the
// status form's bindings to the server's fields, automation mode and the settings file.
#include "server/server_form.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "host/ui/ui_classes.h"
#include "server/request_log.h"
#include "server/server.h"
#include "server/status_form.h"

namespace server {
namespace {

class ServerFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::ui::registerUiClasses();
    // The classes must be registered before a server starts, because Init creates its settings and
    // request objects by class name.
    registerServerClasses();
    ::setenv("VARNEX_REGISTRY", (dir_ / "registry.ini").c_str(), 1);
  }
  void TearDown() override {
    // Destroy saves the settings object, so it has to run while the test directory and the runtime
    // still exist.
    for (auto& s : servers_) s->Destroy();
    ::unsetenv("VARNEX_REGISTRY");
  }

  host::Ref<qxServer> start(bool automation) {
    auto s = host::make<qxServer>();
    // Set before Init, which goes by this flag when it picks the form class, changes the directory
    // and creates the timer.
    s->lComObject = automation;
    s->setStartPath(dir_.path());
    EXPECT_TRUE(s->Init());
    servers_.push_back(s);
    return s;
  }
  static qxServerForm& formOf(qxServer& s) {
    auto* form = dynamic_cast<qxServerForm*>(s.oServerForm.get());
    EXPECT_NE(form, nullptr);
    return *form;
  }
  // Binds a status form to the server directly, as the Status button does, but without showing it
  // or storing it in the server window.
  static host::Ref<vxStatusForm> statusFor(qxServer& s) {
    auto form = host::make<vxStatusForm>();
    form->attach(&s);
    return form;
  }
  // What a window does when the operator types into a box.
  static void type(host::ui::Control& c, const host::Value& v) {
    host::Error err;
    // A failed ASSERT leaves this helper and not the test that called it, so the test goes on to
    // its own checks.
    ASSERT_TRUE(c.setValue(v, err)) << err.message;
    host::Value ignored;
    c.outer().callMethod("InteractiveChange", {}, ignored);
  }
  static void click(host::ui::Control& c) {
    host::Value ignored;
    c.outer().callMethod("Click", {}, ignored);
  }
  // The same name Init builds: the start path, the class name qxServer and ".ini".
  std::string ini() { return dir_ / "qxServer.ini"; }

  // Members are destroyed from the last to the first: the server references go while the runtime
  // is still current, and the directory goes last.
  host::sys::TestDir dir_;
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
  std::vector<host::Ref<qxServer>> servers_;
};

// The last two cases sit on either side of the limit: 7 line ends are not more than 7, so nothing
// is cut, while with 8 the line "1" goes.
TEST(RequestListLine, KeepsTheLastEight) {
  struct Case {
    std::string list, expected;
  } cases[] = {
      {"", "new"},
      {"a\r", "a\rnew"},
      {"1\r2\r3\r4\r5\r6\r7\r", "1\r2\r3\r4\r5\r6\r7\rnew"},  // 7 finished: all stay
      {"1\r2\r3\r4\r5\r6\r7\r8\r", "2\r3\r4\r5\r6\r7\r8\rnew"},
  };
  for (const auto& c : cases) EXPECT_EQ(appendRequestLine(c.list, "new"), c.expected);
}

TEST_F(ServerFormTest, RequestsShowInTheListBulbAndExitFollowTheRequest) {
  auto s = start(false);
  ASSERT_TRUE(s->lShowServerForm) << "the server window exists from start-up";
  qxServerForm& form = formOf(*s);
  EXPECT_EQ(form.Caption, "Tarvelle Varnex");
  EXPECT_STREQ(form.className().data(), "qxServerFormHostFrame") << "desktop mode";
  // The start of request 9 finds 8 finished lines and drops the first, and request 10 drops the
  // second, so 3 to 10 remain.
  for (int i = 1; i <= 10; ++i) {
    s->oRequest->cQueryString = "rvprocess~Query&n=" + std::to_string(i);
    // The array is the slot for the result. The span over it has length 0, so the method sees no
    // argument and takes the start branch.
    host::Value none[1];
    form.callMethod("UpdateStatus", std::span<host::Value>(none, 0), none[0]);
    EXPECT_EQ(form.bulb().Picture, "Lightred.bmp");
    EXPECT_FALSE(form.exitButton().Enabled) << "no exit while a request is served";
    // A start time of 0.0 is enough to take the end branch; the elapsed figure it gives is not
    // checked.
    form.UpdateStatus(0.0);
    EXPECT_EQ(form.bulb().Picture, "lightoff.bmp");
    EXPECT_TRUE(form.exitButton().Enabled);
  }
  std::string list = form.requestListText();
  std::vector<std::string> lines;
  // Each piece runs up to a CR, so text after the last CR would not be counted as a line.
  for (size_t at = 0, end; (end = list.find('\r', at)) != std::string::npos; at = end + 1)
    lines.push_back(list.substr(at, end - at));
  ASSERT_EQ(lines.size(), 8u) << list;
  EXPECT_NE(lines.front().find(" rvprocess~Query&n=3  - "), std::string::npos) << lines.front();
  EXPECT_NE(lines.back().find(" rvprocess~Query&n=10  - "), std::string::npos) << lines.back();
  // hh:mm:ss, three spaces, the script's file name (none here), a space, the query string.
  EXPECT_EQ(lines.back()[2], ':');
  EXPECT_EQ(lines.back().substr(8, 4), "    ");

  // The server gives up its reference to the form here, so the variable form must not be used
  // after this call.
  s->ShowServerForm(true);
  EXPECT_FALSE(s->oServerForm);
  EXPECT_FALSE(s->lShowServerForm);
}

TEST_F(ServerFormTest, StatusButtonOpensOneStatusFormForTheServer) {
  auto s = start(false);
  qxServerForm& form = formOf(*s);
  click(form.statusButton());
  vxStatusForm* status = form.statusForm();
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->Visible);
  EXPECT_EQ(status->Caption, "Varnex Status");
  click(form.statusButton());
  // Equal pointers show that openStatusForm took the form it already had and did not make a second
  // one.
  EXPECT_EQ(form.statusForm(), status) << "the open form is shown again";
}

TEST_F(ServerFormTest, StatusFormIsBoundToTheServersFields) {
  auto s = start(false);
  auto form = statusFor(*s);
  EXPECT_EQ(form->control("txtStartPath")->value().str(), s->cAppStartPath);
  EXPECT_EQ(form->control("txtTempPath")->value().str(), s->cTempFilePath);

  type(*form->control("txtTemplate"), host::Value("abcd"));
  EXPECT_EQ(s->cFileTemplate, "ABC") << "three characters, upper-cased";
  // The box is read back as well, so it has to show the value the server took and not the one
  // typed.
  EXPECT_EQ(form->control("txtTemplate")->value().str(), "ABC");

  // Checked first, since the later check for false would prove nothing if logging had been off
  // from the start.
  ASSERT_TRUE(s->lLogToFile);
  type(*form->control("chkLogToFile"), host::Value(false));
  EXPECT_FALSE(s->lLogToFile);

  auto* mode = dynamic_cast<host::ui::ComboBox*>(form->control("cboScriptMode"));
  ASSERT_NE(mode, nullptr);
  // Item numbers match nScriptMode here: item 3 is selected at the start, and choosing item 2
  // gives mode 2.
  EXPECT_TRUE(mode->selected(3));
  mode->setSelected(3, false), mode->setSelected(2, true);
  type(*mode, mode->value());
  EXPECT_EQ(s->nScriptMode, 2);
  mode->setSelected(2, false), mode->setSelected(1, true);
  type(*mode, mode->value());
  EXPECT_EQ(s->nScriptMode, 2) << "mode 1 is shown but cannot be chosen";
  // A refused choice must also put the selection back, or the box would show a mode the server is
  // not in.
  EXPECT_TRUE(mode->selected(2));

  EXPECT_FALSE(form->control("cmdDllIni")->Enabled) << "no connector INI learned yet";
  EXPECT_EQ(form->control("cmdDllIni")->Caption, "vx.ini");
}

TEST_F(ServerFormTest, AutomationModeShowsNotApplicable) {
  auto s = start(true);
  auto form = statusFor(*s);
  for (const char* name : {"txtTemplate", "txtInterval"}) {
    host::ui::Control* box = form->control(name);
    EXPECT_EQ(box->value().str(), "N/A") << name;
    EXPECT_FALSE(box->Enabled) << name;
    EXPECT_TRUE(box->ControlSource.empty()) << name << " must not write N/A into the server";
  }
  EXPECT_FALSE(form->control("txtTempPath")->Enabled);
  EXPECT_EQ(s->cFileTemplate, "VX_") << "the server's own value is kept";
}

TEST_F(ServerFormTest, AnIntervalEditedWithoutSavingIsNotWritten) {
  // Written before the start, because Init reads the settings file.
  ASSERT_TRUE(host::sys::writeFile(ini(), "[Main]\nnTimerInterval = 200\n"));
  auto s = start(false);
  auto form = statusFor(*s);
  ASSERT_TRUE(form->control("cmdAppIni")->Enabled) << "the settings file exists";
  EXPECT_EQ(form->control("cmdAppIni")->Caption, "qxserver.ini");
  type(*form->control("txtInterval"), host::Value(500, 0));
  EXPECT_EQ(s->nTimerInterval, 500) << "the running server changes at once";
  // Destroy saves the settings object's own values. The typed 500 went to the server's field and
  // was not copied into that object, so the file keeps 200.
  s->Destroy();
  // Emptied so that TearDown does not destroy the same server a second time.
  servers_.clear();
  std::string saved = host::sys::readFile(ini()).value_or("");
  EXPECT_NE(saved.find("nTimerInterval = 200"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("500"), std::string::npos) << saved;

  // A new server on the same directory shows what really reached the disk.
  auto again = start(false);
  EXPECT_EQ(again->nTimerInterval, 200);
  auto second = statusFor(*again);
  type(*second->control("txtInterval"), host::Value(750, 0));
  click(*second->control("cmdSave"));
  EXPECT_EQ(second->lastMessage(), "Settings have been updated...");
  saved = host::sys::readFile(ini()).value_or("");
  EXPECT_NE(saved.find("nTimerInterval = 750"), std::string::npos) << saved;
}

// A save that cannot be written (past a file-size limit, as on a full disk) says so and leaves
// the settings file as it was.
TEST_F(ServerFormTest, AFailedSaveSaysSoAndKeepsTheOldFile) {
  const std::string before = "[Main]\nnTimerInterval = 200\n";
  ASSERT_TRUE(host::sys::writeFile(ini(), before));
  auto s = start(false);
  auto form = statusFor(*s);
  type(*form->control("txtInterval"), host::Value(750, 0));
  // The file-size limit holds for a whole process, so the save runs in a child and the parent can
  // still write its files. The child leaves through _exit, which keeps it from running TearDown
  // and the remaining tests.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // By default this signal ends the process at the first write past the limit. Once ignored, the
    // write returns an error that the save can report.
    std::signal(SIGXFSZ, SIG_IGN);
    // Value-initialised, so both limits are 0 and a write cannot make any file grow.
    struct rlimit none {};
    // 90 sets a failed preparation apart from 1, which means that the save claimed success.
    if (::setrlimit(RLIMIT_FSIZE, &none) != 0) ::_exit(90);
    click(*form->control("cmdSave"));
    ::_exit(form->lastMessage() == "Settings have been updated..." ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // False if a signal ended the child, in which case there is no exit status to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a failed save was reported as done";
  EXPECT_EQ(host::sys::readFile(ini()).value_or(""), before);
  std::vector<std::string> left;
  // The failed save must not leave a .tmp file behind either.
  for (auto& e : std::filesystem::directory_iterator(dir_.path()))
    if (e.path().filename().string().find(".tmp") != std::string::npos)
      left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{});
}

TEST_F(ServerFormTest, ClearLogAsksFirst) {
  auto s = start(false);
  s->LogRequest("one", "127.0.0.1", 0.1);
  s->LogRequest("two", "127.0.0.1", 0.1);
  // Flushed so that both records are in the log before they are counted.
  s->requestLog().flush();
  ASSERT_EQ(s->requestLog().recordCountText(), "2 Total Records");
  auto form = statusFor(*s);
  std::string asked;
  // Answers in place of the operator: it keeps the question for the check below and says No.
  form->setHeadlessAnswerer([&](const std::string& q) {
    asked = q;
    return false;
  });
  click(form->clearLogButton());
  EXPECT_EQ(asked, "Are you sure you want to clear the log?");
  EXPECT_EQ(s->requestLog().recordCountText(), "2 Total Records") << "No keeps the log";
  form->setHeadlessAnswerer([](const std::string&) { return true; });
  click(form->clearLogButton());
  EXPECT_EQ(form->lastMessage(), "Request Log cleared...");
  EXPECT_EQ(s->requestLog().recordCountText(), "0 Total Records");
}

}  // namespace
}  // namespace server
