// The mailer against a real SMTP server process (aiosmtpd writing a maildir).
#include "host/net/mailer.h"

#include <gtest/gtest.h>

#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "tests/support/smtp_sink.h"

namespace host::net {
namespace {

// Gives each mailer test a fresh directory and an SMTP server process that stores what it receives
// there. The tests queue messages on a Mailer, wait until it is idle, and then look at the stored
// mails or at the lines the failure callback collected. Where no server can be started the tests
// are skipped.
class MailerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sink_ = std::make_unique<varnex::testing::SmtpSink>(dir_.path());
    if (!sink_->ok())
      GTEST_SKIP() << "no SMTP server (python3-aiosmtpd) could be started: " << sink_->log();
  }

  MailMessage message(const std::string& subject) {
    MailMessage m;
    m.server = sink_->address();
    m.senderName = "Varnex Server";
    m.senderAddress = "server@example.org";
    m.to = {"admin@example.org"};
    m.subject = subject;
    // Mixes a bare LF, a CRLF and a line that begins with a dot, which SMTP would take for the end
    // of the data unless the sender doubles the dot.
    m.body = "Line one\nLine two\r\n.leading dot\n";
    return m;
  }

  sys::TestDir dir_;
  std::unique_ptr<varnex::testing::SmtpSink> sink_;
};

TEST_F(MailerTest, QueuedMailsArriveWithSubjectBodyAndAttachment) {
  // The explicit length of 14 (8 + 1 + 5) keeps the zero byte and what follows it; a plain literal
  // would stop at "attached".
  ASSERT_TRUE(sys::writeFile(dir_ / "report.txt", std::string("attached\0bytes", 14)));
  std::vector<std::string> failures;
  {
    Mailer mailer([&](const std::string& line) { failures.push_back(line); });
    mailer.send(message("Unhandled request"));
    MailMessage withFile = message("With attachment");
    withFile.attachmentPath = dir_ / "report.txt";
    withFile.bcc = {"hidden@example.org"};
    mailer.send(withFile);
    // Sending is queued, so failures and the stored mails mean something only after the queue has
    // drained.
    ASSERT_TRUE(mailer.waitIdle(20000));
  }
  EXPECT_TRUE(failures.empty()) << failures.front();
  auto mails = sink_->mails();
  ASSERT_EQ(mails.size(), 2u);
  // Joined so that the checks do not depend on the order in which the mails are listed.
  std::string all = mails[0] + mails[1];
  EXPECT_NE(all.find("Subject: Unhandled request"), std::string::npos);
  EXPECT_NE(all.find("Line two"), std::string::npos);
  EXPECT_NE(all.find("\n.leading dot"), std::string::npos) << "dot-stuffing undone by the server";
  EXPECT_NE(all.find("filename=\"report.txt\""), std::string::npos);
  EXPECT_NE(all.find(base64Encode(std::string("attached\0bytes", 14), false)), std::string::npos);
  // The server records the envelope recipients (X-RcptTo): the bcc address was delivered to,
  // but no header of the message names it.
  EXPECT_NE(all.find("X-RcptTo: admin@example.org, hidden@example.org"), std::string::npos) << all;
  EXPECT_EQ(all.find("Bcc:"), std::string::npos);
}

TEST_F(MailerTest, AFailedSendIsLoggedNotLost) {
  std::vector<std::string> failures;
  Mailer mailer([&](const std::string& line) { failures.push_back(line); });
  MailMessage m = message("Nobody listens");
  // This port was just found free, so the connection fails, while the next message fails at its
  // attachment.
  m.server = "127.0.0.1:" + std::to_string(varnex::testing::freeLoopbackPort());
  mailer.send(m);
  MailMessage noAttachment = message("Missing file");
  noAttachment.attachmentPath = dir_ / "nosuch.bin";
  mailer.send(noAttachment);
  ASSERT_TRUE(mailer.waitIdle(20000));
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_NE(failures[0].find("Nobody listens"), std::string::npos);
  EXPECT_NE(failures[0].find("admin@example.org"), std::string::npos);
  EXPECT_NE(failures[1].find("cannot read attachment"), std::string::npos);
}

}  // namespace
}  // namespace host::net
