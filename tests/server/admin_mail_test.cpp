// Administrator mail for unhandled requests, sent through a real SMTP server process.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "host/core/object.h"
#include "host/core/runtime.h"
#include "host/net/mailer.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "http/request_message.h"
#include "server/loader.h"
#include "server/server.h"
#include "tests/support/child_process.h"

namespace {

using varnex::testing::ChildProcess;

std::vector<std::string> mailsIn(const std::string& maildir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(maildir + "/new", ec))
    out.push_back(*host::sys::readFile(e.path().string()));
  return out;
}

class AdminMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    varnex::loadComponents();
    port_ = varnex::testing::freeLoopbackPort();
    smtp_ = std::make_unique<ChildProcess>(
        varnex::testing::systemPython(),
        std::vector<std::string>{"-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + std::to_string(port_),
                                 "-c", "aiosmtpd.handlers.Mailbox", dir_ / "mail"});
    if (!varnex::testing::waitForPort(port_, 10000)) GTEST_SKIP() << "no SMTP server could be started";
  }

  // Serves one unhandled request with administrator mail switched on or off.
  void serveUnhandled(bool mailOn) {
    host::Runtime rt;
    host::RuntimeScope scope(rt);
    auto s = host::make<server::qxServer>();
    s->lComObject = true;
    s->lShowServerForm = false;
    s->lLogToFile = false;
    s->setStartPath(dir_.path());
    s->cTempFilePath = dir_.path() + "/";
    ASSERT_TRUE(s->Init());
    auto config = host::make<host::Empty>();
    config->addProperty("lAdminSendErrorEmail", host::Value(mailOn));
    config->addProperty("cAdminEmail", host::Value("admin@example.org"));
    config->addProperty("cAdminMailServer", host::Value("127.0.0.1:" + std::to_string(port_)));
    s->oConfig = config;
    std::string m = http::buildMessage({{"QUERY_STRING", "Nobody~Home"}, {"PHYSICAL_PATH", "/x.zzz"}}, "", true);
    std::string reply = s->ProcessHit(m);
    EXPECT_NE(reply.find("Unhandled Request"), std::string::npos);
    ASSERT_TRUE(host::net::Mailer::shared().waitIdle(20000));
    s->oConfig.reset();
  }

  host::sys::TestDir dir_;
  int port_ = 0;
  std::unique_ptr<ChildProcess> smtp_;
};

TEST_F(AdminMailTest, SentWhenTheSettingIsOnAndNotOtherwise) {
  serveUnhandled(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(mailsIn(dir_ / "mail").empty()) << "no mail while the setting is off";

  serveUnhandled(true);
  std::vector<std::string> mails;
  for (int i = 0; i < 100 && mails.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    mails = mailsIn(dir_ / "mail");
  }
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("Subject: Varnex Error Message - Unhandled request"), std::string::npos) << mails[0];
  EXPECT_NE(mails[0].find("To: admin@example.org"), std::string::npos);
  EXPECT_NE(mails[0].find("The request Query String is: Nobody~Home"), std::string::npos) << mails[0];
}

}  // namespace
