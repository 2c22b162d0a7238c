// Reply parsing: status lines and headers as servers write them, replies without a header, and
// malformed replies that must still give a sound HTTP response.
#include "connector/reply.h"

#include <gtest/gtest.h>

namespace connector {
namespace {

// Parses literal reply texts and checks status, headers and body, then applies the safety headers
// to parsed replies and checks what was added or left alone. Two helpers read the headers back:
// this one returns the first content type in either of two spellings, the other joins the values
// of a repeated name with "|", so one comparison covers their number, order and content.
std::string contentType(const Reply& r) {
  for (auto& [n, v] : r.headers)
    if (n == "Content-type" || n == "Content-Type") return v;
  return "<none>";
}

TEST(ReplyParse, Cases) {
  struct Case {
    std::string text;
    int status;
    std::string contentType, body;
  };
  // The 401 text ends its header at the bare double LF, so the CR LF pair further on must stay in
  // the body.
  const Case cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-type: text/xml\r\n\r\n<a/>", 200, "text/xml", "<a/>"},
      {"HTTP/1.0 302 Moved\r\nContent-type: text/html\r\nLocation: /x\r\n\r\n", 302, "text/html",
       ""},
      {"<html>no header</html>", 200, "text/html", "<html>no header</html>"},
      {"HTTP/1.1 401 Unauthorized\nWWW-Authenticate: Basic realm=\"x\"\n\nbody\r\n\r\nmore", 401,
       "text/html", "body\r\n\r\nmore"},
      {"HTTP/1.1 abc\r\n\r\n", 200, "text/html", ""},                  // no code: default status
      {"HTTP/1.1 200 OK\r\nno colon line\r\n", 200, "text/html", ""},  // header never ends
      {"", 200, "text/html", ""},
  };
  for (const Case& c : cases) {
    Reply r = parseReply(c.text);
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(contentType(r), c.contentType) << c.text;
    EXPECT_EQ(r.body, c.body) << c.text;
  }
}

TEST(ReplyParse, LengthAndHopByHopHeadersAreLeftToTheHttpLayer) {
  Reply r = parseReply(
      "HTTP/1.1 200 OK\r\nContent-Length: 999\r\nConnection: close\r\nSet-Cookie: a=1\r\n"
      "Set-Cookie: b=2\r\n\r\nx");
  // The two cookies and the default content type, as the text names none; the length and
  // connection headers are gone.
  ASSERT_EQ(r.headers.size(), 3u);
  EXPECT_EQ(r.headers[0].second, "a=1");
  EXPECT_EQ(r.headers[1].second, "b=2");
  EXPECT_EQ(r.body, "x");
}

// Matches the exact spelling, unlike addSafetyHeaders, so a test can tell the server's own header
// from an added one.
std::string header(const Reply& r, std::string_view name) {
  std::string all;
  for (auto& [n, v] : r.headers)
    if (n == name) all += (all.empty() ? "" : "|") + v;
  return all;
}

TEST(ReplySafety, PagesAreNotSniffedOrFramedAndCookiesAreSecureOverTls) {
  Reply plain = parseReply("HTTP/1.1 200 OK\r\nSet-Cookie: DRAV=a; path=/; HttpOnly\r\n\r\nx");
  addSafetyHeaders(plain, false);
  EXPECT_EQ(header(plain, "X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(header(plain, "Content-Security-Policy"), "frame-ancestors 'self'");
  EXPECT_EQ(header(plain, "X-Frame-Options"), "SAMEORIGIN");
  // Without TLS the cookie must come through unchanged.
  EXPECT_EQ(header(plain, "Set-Cookie"), "DRAV=a; path=/; HttpOnly");

  // A page that chose its own policy keeps it; cookies over TLS get Secure once.
  Reply own = parseReply(
      "HTTP/1.1 200 OK\r\ncontent-security-policy: frame-ancestors 'none'\r\nSet-Cookie: a=1; "
      "path=/\r\n"
      "Set-Cookie: b=2; Secure; path=/\r\nSet-Cookie: c=secure\r\n\r\n");
  addSafetyHeaders(own, true);
  EXPECT_EQ(header(own, "content-security-policy"), "frame-ancestors 'none'");
  // An empty result shows that no second policy was added beside the lower-case one.
  EXPECT_EQ(header(own, "Content-Security-Policy"), "");
  // Covers a cookie without the attribute, one that has it in the middle, and one that only has
  // the word as its value.
  EXPECT_EQ(header(own, "Set-Cookie"), "a=1; path=/; Secure|b=2; Secure; path=/|c=secure; Secure");
}

}  // namespace
}  // namespace connector
