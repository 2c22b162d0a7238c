// Banner displays and clicks served by four worker processes of a real server to four client
// processes of 1,000 requests each: every display and every click counted once, and logged once.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "services/qx_banner.h"
#include "tests/spine/child_process.h"

namespace {

using host::Value;
using spine_test::ChildProcess;

// Displays a banner of type TOP at random, or counts a click on the banner named by id.
const char* kBannerPage = R"(<%
loBanner = CREATEOBJECT("qxBanner", ADDBS(server.cAppStartPath))
loBanner.lLogHits = .T.
loBanner.lLogClicks = .T.
loBanner.oRequest = request
IF request.QueryString("do") == "click"
  lcOut = loBanner.ClickBanner(request.QueryString("id"))
ELSE
  lcOut = loBanner.GetBanner(-1, "TOP")
ENDIF
%><%= IIF(EMPTY(lcOut), "none", "counted") %>)";

// Creates three banners in process, has forked clients load the server over HTTP, then stops it
// and adds up the banner and log tables. The 4 x 1000 requests split evenly into 2000 displays and
// 2000 clicks, and since every request must answer "counted", the totals can be compared exactly
// instead of within a margin.
TEST(BannerProcesses, FourClientsOfAThousandRequestsAreCountedExactly) {
  constexpr int kClients = 4, kEach = 1000, kLimit = 100;
  const std::string home = spine_test::makeTempDir();
  ASSERT_FALSE(home.empty());
  std::filesystem::create_directories(home + "/wwwroot");
  std::ofstream(home + "/wwwroot/banner.vxs") << kBannerPage;
  {
    // The block ends this process's banner object and runtime before the server starts and the
    // clients are forked.
    host::Runtime rt;
    host::RuntimeScope scope(rt);
    auto banner = host::make<services::qxBanner>();
    banner->Init(Value(home));
    // Two banners without limit and one that leaves the rotation after its hundredth display.
    for (auto [id, limit] : {std::pair{"b1", 0}, {"b2", 0}, {"b3", kLimit}})
      ASSERT_TRUE(banner->AddBanner(Value(std::string("/") + id + ".png"), Value("/go"),
                                    Value("/there"), Value(), Value(), Value(1), Value("TOP"),
                                    Value(limit), Value(id)))
          << banner->cErrorMsg;
    banner->lAutoClose = true;
  }
  int port = 0;
  {
    ChildProcess server({ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "4", "--mode",
                         "workers", "--home", home});
    std::string line;
    // Reads up to three lines, as the one that names the port need not come first; line keeps the
    // last one read for the failure message.
    for (int i = 0; i < 3 && port == 0; ++i)
      port = spine_test::portFromLine(line = server.readLine());
    ASSERT_GT(port, 0) << line;

    // Each client alternates a display and a click, its clicks shared between the two banners.
    std::vector<pid_t> clients;
    for (int c = 0; c < kClients; ++c) {
      pid_t pid = ::fork();
      // The client is a copy of the test process, so it must leave through _exit: returning would
      // run the rest of the test and the server object's destructor a second time.
      if (pid == 0) {
        int failed = 0;
        for (int i = 0; i < kEach; ++i) {
          // Even i displays, odd i clicks: i = 1 gives i / 2 = 0 and clicks b2, i = 3 gives 1 and
          // clicks b1. Each client so makes 500 clicks, 250 per banner.
          std::string target =
              i % 2 == 0 ? "/banner.vxs"
                         : std::string("/banner.vxs?do=click&id=") + ((i / 2) % 2 ? "b1" : "b2");
          spine_test::HttpReply r = spine_test::get(port, target);
          // Counts a request as failed on a wrong status or an empty result. The sum becomes the
          // exit code, which holds eight bits, so it is capped at 255; 256 failures would
          // otherwise read as success.
          failed += r.status != 200 || r.body.find("counted") == std::string::npos;
        }
        ::_exit(failed > 255 ? 255 : failed);
      }
      clients.push_back(pid);
    }
    // Every client is reaped before the server is stopped, so no request is still under way at
    // that point.
    for (pid_t pid : clients) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "requests that failed: " << WEXITSTATUS(status);
    }
    EXPECT_EQ(server.stop(), 0);
  }

  host::Runtime rt;
  host::RuntimeScope scope(rt);
  host::Error err;
  auto table = host::data::Cursor::open(home + "/qxBanners", {}, &rt, err);
  ASSERT_TRUE(table) << err.message;
  double hits = 0, clicks = 0;
  for (table->goTop(err); !table->eof(); table->skip(1, err)) {
    const std::string id(host::trimRight(table->field(table->fieldIndex("BANNERID")).str()));
    const double shown = table->field(table->fieldIndex("HITS")).number();
    const double clicked = table->field(table->fieldIndex("CLICKS")).number();
    // b3 is never clicked, so only its displays are checked, while b1 and b2 must each have 4 *
    // 1000 / 4 = 1000 clicks.
    if (id == "b3")
      EXPECT_EQ(shown, kLimit) << "the limit holds under concurrent displays";
    else
      EXPECT_EQ(clicked, kClients * kEach / 4) << id;
    hits += shown;
    clicks += clicked;
  }
  // Includes b3's 100 displays; the other 1900 fall to b1 and b2 in a random split, so only the
  // sum is fixed.
  EXPECT_EQ(hits, kClients * kEach / 2);
  EXPECT_EQ(clicks, kClients * kEach / 2);
  auto log = host::data::Cursor::open(home + "/qxBanners_LOG", {}, &rt, err);
  ASSERT_TRUE(log) << err.message;
  int displays = 0, logged = 0;
  for (log->goTop(err); !log->eof(); log->skip(1, err)) {
    displays += log->field(log->fieldIndex("TYPE")).number() == 1;
    ++logged;
  }
  EXPECT_EQ(displays, kClients * kEach / 2);
  EXPECT_EQ(logged, kClients * kEach);
  spine_test::removeTree(home);
}

}  // namespace
