// The unsupported-script-map answer and its administrator mail, sent through a real SMTP server.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/core/object.h"
#include "host/core/runtime.h"
#include "host/net/mailer.h"
#include "host/sys/test_dir.h"
#include "hosting/loader.h"
#include "http/request_message.h"
#include "process/script_maps.h"
#include "server/server.h"
#include "tests/support/mailing_server.h"
#include "tests/support/smtp_sink.h"

namespace {

// Follows one request for an unsupported script map from the server object to the administrator's
// mailbox. The request message is built by hand, runScriptMaps writes the answer page into cOutput
// and queues a mail, and the shared mailer delivers it to a local SMTP server whose stored copy is
// checked. The test is skipped when that server cannot be started.
TEST(ScriptMapMail, AnUnsupportedMapAnswersWithItsPageAndMailsTheQueryString) {
  varnex::loadComponents();
  process::registerScriptMaps();
  host::sys::TestDir dir;
  varnex::testing::SmtpSink sink(dir.path());
  if (!sink.ok()) GTEST_SKIP() << "no SMTP server could be started: " << sink.log();

  host::Runtime rt;
  host::RuntimeScope scope(rt);
  auto s = varnex::testing::startMailingServer(dir.path(), sink.address());
  ASSERT_TRUE(s);

  // The query string holds "~", "&" and "=", and the mail must quote it unchanged.
  s->oRequest->InitializeRequest(http::buildMessage(
      {{"QUERY_STRING", "Page~One&x=1"}, {"PHYSICAL_PATH", dir.path() + "/page.txt"}}, "", true));
  ASSERT_TRUE(process::runScriptMaps(*s));
  EXPECT_NE(s->cOutput.find("<title>Invalid or unsupported scriptmap</title>"), std::string::npos)
      << s->cOutput;
  // Idle means the mailer has finished sending; the server may store the mail a little later,
  // hence the second wait.
  ASSERT_TRUE(host::net::Mailer::shared().waitIdle(20000));
  auto mails = sink.waitForMails(1, 5000);
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_NE(mails[0].find("Subject: Varnex Error Message - Invalid Script Map"), std::string::npos)
      << mails[0];
  EXPECT_NE(mails[0].find("To: admin@example.org"), std::string::npos);
  EXPECT_NE(mails[0].find("Page~One&x=1"), std::string::npos) << mails[0];
  s->oConfig.reset();
}

}  // namespace
