// The program's end: a file-mode server stopped with SIGTERM or SIGINT ends cleanly, its
// settings saved and its request log intact.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/sys/file_io.h"
#include "host/sys/ini_file.h"
#include "host/sys/path.h"
#include "host/sys/test_dir.h"
#include "http/request_message.h"
#include "tests/support/child_process.h"

namespace {

// Runs the full cycle once per signal: start a server process, hand it one request as a file, wait
// for the answer, send the signal, then open the settings and log left on disk. Each pass has its
// own directory, so nothing carries over from SIGTERM to SIGINT.
TEST(ShutdownTest, StopSignalsSaveTheSettingsAndKeepTheLog) {
  for (int sig : {SIGTERM, SIGINT}) {
    host::sys::TestDir dir;
    std::string home = dir / "home";
    varnex::testing::ChildProcess server(
        ROSTAVIA_BIN, {"server", "--home", home, "--interval", "20"}, dir / "server.log");
    // Serve one request through the message directory so the log has a record.
    std::string temp = home + "/temp/";
    // Polls up to 200 times 20 ms, about four seconds, and goes on either way; a server that never
    // started shows up at the later check for the reply.
    for (int i = 0; i < 200 && !host::sys::fileExists(home + "/RostaviaApp.ini"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string message = http::buildMessage({{"QUERY_STRING", "nothing~here"},
                                              {"PHYSICAL_PATH", "/x.zzz"},
                                              {"Output File", temp + "VX_1.out"}},
                                             "", true);
    ASSERT_TRUE(host::sys::writeFile(temp + "VX_1.TMP", message));
    for (int i = 0; i < 250 && !host::sys::fileExists(temp + "VX_1.ret"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(host::sys::fileExists(temp + "VX_1.out"))
        << *host::sys::readFile(dir / "server.log");

    int status = server.stop(sig);
    // An exit code exists only after a normal exit, so a process killed by the signal must stop
    // the test here.
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << " ended the server abnormally";
    EXPECT_EQ(WEXITSTATUS(status), 0);

    host::sys::IniFile ini;
    ASSERT_TRUE(ini.load(home + "/RostaviaApp.ini"));
    EXPECT_EQ(ini.get("Main", "nScriptMode", ""), "3");
    host::Runtime rt;
    host::RuntimeScope scope(rt);
    host::Error err;
    auto log = host::data::Cursor::open(home + "/qxRequestLog", {}, &rt, err);
    ASSERT_TRUE(log) << err.message;
    // One request was sent into a fresh home, so exactly one record is expected in both passes.
    EXPECT_EQ(log->recordCount(), 1);
  }
}

}  // namespace
