// The server window and the status form as real windows on a private X server: a request shows
// in the list, the Status button opens the status form, an edit there reaches the server, Clear
// Log empties the log; pictures of both windows are left beside the test binary.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/core/runtime.h"
#include "host/sys/event_loop.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "host/sys/test_dir.h"
#include "host/ui/form_window.h"
#include "host/ui/ui_classes.h"
#include "http/request.h"
#include "http/request_message.h"
#include "server/request_log.h"
#include "server/server.h"
#include "server/server_form.h"
#include "server/status_form.h"
#include "tests/desktop/window_steps.h"
#include "tests/support/child_process.h"
#include "tests/support/virtual_display.h"

namespace {

using namespace std::chrono_literals;
using desktop_test::picture;
using desktop_test::runUntil;

// The first test runs a server inside the test process and works its windows directly; the other
// two start ROSTAVIA_BIN as a child process and judge it by the window titles on the display and
// by its answers. In the first test the server, its windows and the test share one event loop, so
// a press or typed text is followed by runUntil, which turns the loop until the effect shows. Its
// steps build on each other: the three requests sent at the start are the three log records that
// are cleared later.
TEST(DesktopWindow, ServerWindowShowsRequestsAndTheStatusFormDrivesTheServer) {
  varnex::testing::VirtualDisplay display;
  if (!display.started()) GTEST_SKIP() << "Xvfb is not installed";
  ::setenv("DISPLAY", display.name().c_str(), 1);
  // The connection to the display closes before the display goes, however the test ends.
  struct CloseDisplay {
    // Locals go in reverse order, also when an ASSERT returns early: the server, loop and runtime
    // declared below are destroyed first, then this closes the connection, then the display ends.
    ~CloseDisplay() { host::ui::closeDisplay(); }
  } closeDisplay;
  ASSERT_TRUE(host::ui::displayAvailable());

  host::sys::TestDir dir;
  ::setenv("VARNEX_REGISTRY", (dir / "registry.ini").c_str(), 1);
  host::ui::registerUiClasses();
  server::registerServerClasses();
  host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  // Declared before the server, which is given a pointer to it, so the loop outlives the server.
  host::sys::EventLoop loop;
  auto s = host::make<server::qxServer>();
  s->setStartPath(dir.path());
  s->cTempFilePath = dir.path() + "/";
  // Paths and loop are set before Init, because the window is expected to exist as soon as Init
  // returns.
  s->setEventLoop(&loop);
  ASSERT_TRUE(s->Init());
  auto* form = dynamic_cast<server::qxServerForm*>(s->oServerForm.get());
  ASSERT_NE(form, nullptr);
  host::ui::FormWindow* window = form->window();
  ASSERT_NE(window, nullptr) << "a display is present: the server window opens";
  EXPECT_EQ(window->shownText(*form), "Tarvelle Varnex");

  // A request arrives: its line shows in the window.
  for (int i = 1; i <= 3; ++i) {
    std::string message =
        http::buildMessage({{"QUERY_STRING", "rvprocess~Query&n=" + std::to_string(i)},
                            {"PHYSICAL_PATH", "/site/members.drav"}},
                           "", true);
    s->ProcessHit(message);
  }
  std::string shown = window->shownText(form->requestList());
  EXPECT_NE(shown.find("members.drav rvprocess~Query&n=3  - "), std::string::npos) << shown;
  // The form separates its lines with carriage returns and the window shows line feeds, so one is
  // turned into the other before the texts are compared.
  std::string lines = form->requestListText();
  std::replace(lines.begin(), lines.end(), '\r', '\n');
  EXPECT_EQ(shown, lines) << "one line per request";
  EXPECT_EQ(window->shownText(form->exitButton()), "Exit");
  picture(display, "server_window.png");

  // Status, pressed in the window, opens the status form in a window of its own.
  window->press(form->statusButton());
  // Both are checked because the form and its window are separate conditions, and the lines below
  // dereference both.
  ASSERT_TRUE(runUntil(loop, [&] { return form->statusForm() && form->statusForm()->window(); }));
  server::vxStatusForm& status = *form->statusForm();
  host::ui::FormWindow& statusWindow = *status.window();
  EXPECT_EQ(statusWindow.shownText(*status.control("txtStartPath")), s->cAppStartPath);
  EXPECT_EQ(statusWindow.shownText(*status.control("cmdSave")), "Save Server Settings");

  // Typed into the window, the interval reaches the running server.
  statusWindow.type(*status.control("txtInterval"), "450");
  ASSERT_TRUE(runUntil(loop, [&] { return s->nTimerInterval == 450; }));
  statusWindow.type(*status.control("txtTemplate"), "abc");
  // Typed in lower case, the template must arrive in upper case at the server and also be shown
  // that way in the window.
  ASSERT_TRUE(runUntil(loop, [&] { return s->cFileTemplate == "ABC"; }));
  EXPECT_EQ(statusWindow.shownText(*status.control("txtTemplate")), "ABC");

  // Clear Log asks; answered Yes, the log is empty.
  s->requestLog().flush();
  // The log is flushed before it is counted; the count then matches the three ProcessHit calls.
  ASSERT_EQ(s->requestLog().recordCountText(), "3 Total Records");
  std::string asked;
  // The answer is installed before the press, so it is ready when the question comes. It keeps the
  // question's text for the check below, and returning true stands for Yes.
  statusWindow.answerQuestionsWith([&](const std::string& q) {
    asked = q;
    return true;
  });
  statusWindow.press(status.clearLogButton());
  ASSERT_TRUE(runUntil(loop, [&] { return status.lastMessage() == "Request Log cleared..."; }));
  EXPECT_EQ(asked, "Are you sure you want to clear the log?");
  EXPECT_EQ(s->requestLog().recordCountText(), "0 Total Records");
  picture(display, "status_form.png");

  // Exit in desktop mode releases the window and ends the server's loop.
  window->press(form->exitButton());
  // The form is gone once oServerForm is empty. The raw pointers form and window were taken from
  // it and must not be used after this point.
  ASSERT_TRUE(runUntil(loop, [&] { return !s->oServerForm; }));
  EXPECT_FALSE(s->lShowServerForm);
  EXPECT_TRUE(loop.stopped());
  s->Destroy();
  ::unsetenv("VARNEX_REGISTRY");
}

// The program's server shows its window only when its settings ask for it and a display exists.
TEST(DesktopWindow, RostaviaServerShowsItsWindowWhenAsked) {
  varnex::testing::VirtualDisplay display;
  if (!display.started()) GTEST_SKIP() << "Xvfb is not installed";
  // The same steps run with the setting on and off, each round with its own home directory, so
  // nothing carries over.
  for (bool asked : {true, false}) {
    host::sys::TestDir dir;
    std::string home = dir / "home";
    ASSERT_TRUE(host::sys::makeDirectories(home, 0700));
    ASSERT_TRUE(host::sys::writeFile(
        home + "/RostaviaApp.ini",
        std::string("[Main]\nlShowServerForm = ") + (asked ? "true" : "false") + "\n"));
    ::setenv("DISPLAY", display.name().c_str(), 1);
    // The child takes DISPLAY from the environment it is started with, so the variable is set just
    // before this and removed right after.
    varnex::testing::ChildProcess server(ROSTAVIA_BIN,
                                         {"server", "--home", home, "--interval", "20", "--temp",
                                          home + "/temp", "--template", "VX_"},
                                         dir / "server.log");
    ::unsetenv("DISPLAY");
    std::string temp = home + "/temp/";
    // Gives the child time to start before a request is put into its temp directory.
    std::this_thread::sleep_for(500ms);
    std::string message = http::buildMessage({{"QUERY_STRING", "nothing~here"},
                                              {"PHYSICAL_PATH", "/site/page.zzz"},
                                              {"Output File", temp + "VX_1.out"}},
                                             "", true);
    // The file name begins with the prefix given as --template, and the message itself names
    // VX_1.out as the place for the answer.
    ASSERT_TRUE(host::sys::writeFile(temp + "VX_1.TMP", message));
    // Waits at most about 5 seconds (250 times 20 ms) for the .ret file; only then is the answer
    // file looked for, and the server's log is printed if it is absent.
    for (int i = 0; i < 250 && !host::sys::fileExists(temp + "VX_1.ret"); ++i)
      std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(host::sys::fileExists(temp + "VX_1.out"))
        << host::sys::readFile(dir / "server.log").value_or("");
    // A window may appear later than the answer. The pause also gives an unwanted window time to
    // show up in the round that expects none.
    std::this_thread::sleep_for(500ms);
    std::vector<std::string> titles = display.windowTitles();
    // The process id in the caption ties the window to this very child.
    std::string caption = std::to_string(server.pid()) + " - Varnex Version 4.15";
    bool shown = std::find(titles.begin(), titles.end(), caption) != titles.end();
    EXPECT_EQ(shown, asked) << (titles.empty() ? std::string("no window") : titles.front());
    if (asked)
      EXPECT_TRUE(display.screenshot(std::string(SCREENSHOT_DIR) + "/rostavia_server.png"));
    // WIFEXITED is false for a process killed by the signal, so the server has to handle SIGTERM
    // and exit with 0 itself.
    int status = server.stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ends cleanly with a window";
  }
}

// One HTTP request over loopback; the status line of the answer, or "".
std::string statusLineOf(int port, const std::string& path) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string answer;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    // With HTTP/1.0 and no keep-alive the server closes the connection after its answer, which is
    // what ends the read loop below.
    std::string ask = "GET " + path + " HTTP/1.0\r\nHost: localhost\r\n\r\n";
    if (::write(fd, ask.data(), ask.size()) == ssize_t(ask.size())) {
      char buf[4096];
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0) answer.append(buf, size_t(n));
    }
  }
  ::close(fd);
  // Without a line end, find gives npos and substr returns all that was read; after a failed
  // connect that is the empty string.
  return answer.substr(0, answer.find("\r\n"));
}

// serve's workers: one server window each, titled with its process id, only when the settings
// ask; a fresh start directory asks for none.
TEST(DesktopWindow, ServeWorkersShowAWindowEachWhenAsked) {
  varnex::testing::VirtualDisplay display;
  if (!display.started()) GTEST_SKIP() << "Xvfb is not installed";
  for (bool asked : {true, false}) {
    host::sys::TestDir dir;
    std::string home = dir / "home";
    ASSERT_TRUE(host::sys::makeDirectories(home, 0700));
    // The other round writes no settings file at all, so it shows what a fresh home directory
    // leads to.
    if (asked)
      ASSERT_TRUE(
          host::sys::writeFile(home + "/RostaviaApp.ini", "[Main]\nlShowServerForm = true\n"));
    int port = varnex::testing::freeLoopbackPort();
    ::setenv("DISPLAY", display.name().c_str(), 1);
    varnex::testing::ChildProcess serve(
        ROSTAVIA_BIN, {"serve", "--home", home, "--port", std::to_string(port), "--workers", "2"},
        dir / "serve.log");
    ::unsetenv("DISPLAY");
    // Waits up to 30 seconds for the port to open, since a request sent earlier would find no
    // listener.
    ASSERT_TRUE(varnex::testing::waitForPort(port, 30000))
        << host::sys::readFile(dir / "serve.log").value_or("");
    EXPECT_TRUE(statusLineOf(port, "/QueryMembers.drav").ends_with(" 200 OK"));
    size_t windows = 0;
    // Looks up to 150 times, 100 ms apart, and counts afresh each time. Two windows end the wait
    // at once, but zero windows is true from the start, so that round goes on until i is 10, about
    // a second, before it believes the count.
    for (int i = 0; i < 150; ++i) {
      windows = 0;
      for (const std::string& title : display.windowTitles())
        windows += title.ends_with(" - Varnex worker");
      if (windows == (asked ? 2u : 0u) && (asked || i >= 10)) break;
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(windows, asked ? 2u : 0u);
    if (asked) {
      EXPECT_TRUE(display.screenshot(std::string(SCREENSHOT_DIR) + "/serve_workers.png"));
      std::string ini = host::sys::readFile(home + "/RostaviaApp.ini").value_or("");
      EXPECT_NE(ini.find("lShowServerForm"), std::string::npos);
    } else {
      std::string ini = host::sys::readFile(home + "/RostaviaApp.ini").value_or("");
      // No settings file was written in this round, so the line found here was put there by the
      // program, with the window turned off.
      EXPECT_NE(ini.find("lShowServerForm = false"), std::string::npos) << ini;
    }
    // Stopping serve must also end in a normal exit with status 0, with or without worker windows.
    int status = serve.stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
}

}  // namespace
