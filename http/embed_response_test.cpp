// BufferedEmbedResponse: the reply a page makes through the interface, with and without a whole
// reply of its own in the text, buffered and not.
#include "http/embed_response.h"

#include <gtest/gtest.h>

namespace http {
namespace {

// Checks the reply that a page's writes and settings add up to, both as a whole and as the
// sequence of parts sent. Tests of the finished reply read reply() after End; tests of timing use
// RecordingResponse, which logs each part and then passes it on, so that reply() still works. The
// header helper joins the values of equal names with "|", so a header sent twice shows up in the
// comparison.
std::string header(const http::Reply& reply, std::string_view name) {
  std::string all;
  for (const auto& [n, v] : reply.headers)
    if (n == name) all += (all.empty() ? "" : "|") + v;
  return all;
}

// Records the parts in the order they are sent.
class RecordingResponse : public BufferedEmbedResponse {
 public:
  std::vector<std::string> parts;

 protected:
  void sendHead(const http::Reply& head) override {
    // The status alone is enough to show when the head went out and which reply it came from.
    parts.push_back("head " + std::to_string(head.status));
    BufferedEmbedResponse::sendHead(head);
  }
  void sendBody(std::string_view part) override {
    parts.emplace_back(part);
    BufferedEmbedResponse::sendBody(part);
  }
};

TEST(BufferedEmbedResponse, ABodyGetsTheStatusTypeHeadersAndCookiesSet) {
  auto r = host::make<BufferedEmbedResponse>();
  r->SetStatus(403, "Forbidden");
  // Only the CR and LF are removed; the rest stays as part of a single header value.
  r->SetContentType("text/xml\r\nX-Evil: 1");
  r->AddHeader("Expires", "0");
  // The empty expires text leaves that attribute out of the header.
  r->SetCookie({"DRAV", "abc", "/", "", true, "Lax", false});
  r->Write("<a/>");
  r->End();
  http::Reply reply = r->reply();
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(reply.reason, "Forbidden");
  EXPECT_EQ(header(reply, "Content-Type"), "text/xmlX-Evil: 1");
  EXPECT_EQ(header(reply, "Expires"), "0");
  EXPECT_EQ(header(reply, "Set-Cookie"), "DRAV=abc; path=/; HttpOnly; SameSite=Lax");
  EXPECT_EQ(reply.body, "<a/>");
}

TEST(BufferedEmbedResponse, AWholeReplyInTheTextGivesItsStatusAndHeaders) {
  auto r = host::make<BufferedEmbedResponse>();
  r->SetCookie({"DRAV", "abc", "/", "", true, "Lax", false});
  r->AddHeader("Expires", "0");
  r->Write("page that a redirect replaces");
  // Clear drops the text but not the cookie and header set before it, which still join the
  // redirect's head.
  r->Clear();
  r->Write(
      "HTTP/1.0 302 Moved\r\nContent-type: text/html\r\nLocation: /next\r\nExpires: 0\r\n\r\n");
  r->End();
  http::Reply reply = r->reply();
  EXPECT_EQ(reply.status, 302);
  EXPECT_EQ(header(reply, "Location"), "/next");
  EXPECT_EQ(header(reply, "Expires"), "0") << "a header set both ways is sent once";
  EXPECT_EQ(header(reply, "Set-Cookie"), "DRAV=abc; path=/; HttpOnly; SameSite=Lax");
  EXPECT_EQ(reply.body, "");

  // Without a content type of its own the reply gets the one set.
  auto typed = host::make<BufferedEmbedResponse>();
  typed->SetContentType("text/plain");
  typed->Write("HTTP/1.1 200 OK\r\nX-A: 1\r\n\r\nbody");
  typed->End();
  EXPECT_EQ(header(typed->reply(), "Content-Type"), "text/plain");
  EXPECT_EQ(typed->reply().body, "body");
}

TEST(BufferedEmbedResponse, UnbufferedOutputGoesOutAsWrittenAfterTheHead) {
  auto r = host::make<RecordingResponse>();
  r->SetBuffer(false);
  EXPECT_FALSE(r->Buffer());
  // The CRLF after X-A only ends that line. The next write starts with the CRLF that makes the
  // empty line, so "first" is already body.
  r->Write("HTTP/1.1 201 Created\r\nX-A: 1\r\n");
  EXPECT_TRUE(r->parts.empty()) << "the head waits for its empty line";
  r->Write("\r\nfirst");
  r->Write(" second");
  r->Clear();  // what was sent stays sent
  r->End();
  r->Write("after the end");
  EXPECT_EQ(r->parts, (std::vector<std::string>{"head 201", "first", " second"}));
  EXPECT_EQ(r->reply().body, "first second");
}

TEST(BufferedEmbedResponse, BufferedOutputWaitsAndClearDropsIt) {
  auto r = host::make<RecordingResponse>();
  EXPECT_FALSE(r->Written());
  r->Write("dropped");
  r->Clear();
  r->Write("kept");
  EXPECT_TRUE(r->parts.empty());
  // No status was set, so the head carries the default 200, and "kept" follows as the first body
  // part.
  r->Flush();
  // Buffering is still on, so this text waits for End and becomes a part of its own.
  r->Write(" later");
  r->End();
  EXPECT_TRUE(r->Written());
  EXPECT_EQ(r->parts, (std::vector<std::string>{"head 200", "kept", " later"}));
}

}  // namespace
}  // namespace http
