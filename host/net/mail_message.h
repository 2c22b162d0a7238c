// A mail to send, and its rendering as an RFC 5322 message.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host::net {

struct MailMessage {
  std::string server;  // "host" or "host:port"; port 25 when none is given
  std::string senderName;
  std::string senderAddress;
  std::vector<std::string> to, cc, bcc;
  std::string subject;
  std::string body;
  std::string attachmentPath;  // empty for none
  std::string contentType = "text/plain";
};

// Splits a list of addresses written with commas or semicolons; blanks around them are dropped.
std::vector<std::string> splitAddressList(std::string_view list);

// Renders the message: headers (From, To, Cc, Subject, Date, Message-ID, MIME), the body and,
// when attachmentData is given, a multipart/mixed with the attachment in base64. Line breaks in
// header values are removed so that no value can add a header of its own; non-ASCII subjects
// and names are encoded as RFC 2047 words. Bcc recipients are never written.
std::string renderMessage(const MailMessage& m, const std::string* attachmentData = nullptr);

std::string base64Encode(std::string_view data, bool wrapLines);

}  // namespace host::net
