// Mail rendering: headers, line ends, encoded words, attachments, no header injection.
#include "host/net/mail_message.h"

#include <gtest/gtest.h>

namespace host::net {
namespace {

// Both tests render a hand-built message and search the text for fragments that must or must not
// appear, so header order and generated values are not pinned down. The first covers line breaks,
// address lists and hidden recipients; the second covers encoding and attachments.
TEST(MailMessageTest, HeadersCannotBeInjectedAndBccStaysHidden) {
  MailMessage m;
  m.senderName = "Server\r\nBcc: victim@example.org";
  m.senderAddress = "server@example.org";
  // The empty entry between the two commas is dropped, leaving two addresses.
  m.to = splitAddressList(" a@example.org; b@example.org ,, ");
  m.bcc = {"hidden@example.org"};
  m.subject = "Error\r\nX-Injected: yes";
  // A lone LF and a lone CR must each come out as CRLF.
  m.body = "one\ntwo\rthree";
  std::string text = renderMessage(m);
  EXPECT_EQ(text.find("\r\nX-Injected"), std::string::npos);
  EXPECT_EQ(text.find("\r\nBcc:"), std::string::npos);
  EXPECT_EQ(text.find("hidden@example.org"), std::string::npos);
  EXPECT_NE(text.find("To: a@example.org, b@example.org\r\n"), std::string::npos);
  EXPECT_NE(text.find("Subject: ErrorX-Injected: yes\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n\r\none\r\ntwo\r\nthree"), std::string::npos);
}

TEST(MailMessageTest, EncodedSubjectAndAttachment) {
  MailMessage m;
  m.senderAddress = "s@example.org";
  m.to = {"r@example.org"};
  m.subject = "Grüße";
  m.contentType = "text/html";
  std::string data = "abc";
  // The quote would end the quoted filename early, so the expected name lacks it and the
  // directories.
  m.attachmentPath = "/some/dir/file\".txt";
  std::string text = renderMessage(m, &data);
  EXPECT_NE(text.find("Subject: =?UTF-8?B?" + base64Encode("Grüße", false) + "?="),
            std::string::npos);
  EXPECT_NE(text.find("Content-Type: text/html; charset=UTF-8"), std::string::npos);
  EXPECT_NE(text.find("filename=\"file.txt\""), std::string::npos);
  EXPECT_NE(text.find("YWJj"), std::string::npos);
  EXPECT_EQ(base64Encode("ab", false), "YWI=");
  EXPECT_EQ(base64Encode("a", false), "YQ==");
}

}  // namespace
}  // namespace host::net
