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
#include "hosting/loader.h"
#include "http/request_message.h"
#include "server/server.h"
#include "tests/support/mailing_server.h"
#include "tests/support/smtp_sink.h"

namespace {

// Serves an unhandled request through an in-process server, first with administrator mail off and
// then with it on, and looks at what reached the SMTP process. Both runs share one sink, so the
// off run has to come first: its check for an empty mailbox could not hold after a delivery.
class AdminMailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    varnex::loadComponents();
    sink_ = std::make_unique<varnex::testing::SmtpSink>(dir_.path());
    // A skip in SetUp keeps the test body from running, so a machine without an SMTP server
    // reports a skip, not a failure.
    if (!sink_->ok()) GTEST_SKIP() << "no SMTP server could be started: " << sink_->log();
  }

  // Serves one unhandled request with administrator mail switched on or off.
  void serveUnhandled(bool mailOn) {
    host::Runtime rt;
    host::RuntimeScope scope(rt);
    auto s = varnex::testing::startMailingServer(dir_.path(), sink_->address(), mailOn);
    ASSERT_TRUE(s);
    std::string m = http::buildMessage(
        {{"QUERY_STRING", "Nobody~Home"}, {"PHYSICAL_PATH", "/x.zzz"}}, "", true);
    std::string reply = s->ProcessHit(m);
    EXPECT_NE(reply.find("Unhandled Request"), std::string::npos);
    // Waits inside the call, while this run's server and runtime still exist, so its mail is not
    // left for the next run.
    ASSERT_TRUE(host::net::Mailer::shared().waitIdle(20000));
    s->oConfig.reset();
  }

  // Declared before sink_, so it is destroyed after the sink that was given its path.
  host::sys::TestDir dir_;
  std::unique_ptr<varnex::testing::SmtpSink> sink_;
};

TEST_F(AdminMailTest, SentWhenTheSettingIsOnAndNotOtherwise) {
  serveUnhandled(false);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(sink_->mails().empty()) << "no mail while the setting is off";

  serveUnhandled(true);
  std::vector<std::string> mails = sink_->waitForMails(1, 5000);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("Subject: Varnex Error Message - Unhandled request"), std::string::npos)
      << mails[0];
  EXPECT_NE(mails[0].find("To: admin@example.org"), std::string::npos);
  EXPECT_NE(mails[0].find("The request Query String is: Nobody~Home"), std::string::npos)
      << mails[0];
}

}  // namespace
