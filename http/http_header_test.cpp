// qxHTTPHeader: lines, cookies, completion, 401 and 302 replies, bound and unbound.
#include "http/http_header.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "http/response_test_support.h"

namespace {

using response_test::bytes;
using response_test::scratch;

// Each case drives a fresh unbound builder and compares the complete text that GetOutput returns.
// The {CRLF} marks in the expected strings stand for the line breaks, so an expected string ending
// in two of them means one finished line and the empty line after it.
TEST(HTTPHeader, LinesOfAnUnboundBuilder) {
  struct Case {
    const char* name;
    std::function<void(qxHTTPHeader&)> build;
    std::string output;  // GetOutput, closing empty line included
  };
  const std::vector<Case> cases = {
      {"cookie with default path",
       [](qxHTTPHeader& h) { h.AddCookie(host::Value("DRAV"), host::Value("X")); },
       bytes("Set-Cookie: DRAV=X; path=/{CRLF}{CRLF}")},
      {"cookie that never expires",
       [](qxHTTPHeader& h) {
         // The expiry is given in lower case on purpose: the "NEVER" keyword must be recognised
         // without regard to case and be replaced by the fixed date in kNeverExpires.
         h.AddCookie(host::Value("A"), host::Value("B"), host::Value("/app/"),
                     host::Value("never"));
       },
       bytes("Set-Cookie: A=B; path=/app/; expires=Sun, 27-Dec-2009 01:01:01 GMT{CRLF}{CRLF}")},
      {"cookie with a given expiry",
       [](qxHTTPHeader& h) {
         h.AddCookie(host::Value("A"), host::Value("B"), host::Value("/"),
                     host::Value("Fri, 01-Jan-2027 00:00:00 GMT"));
       },
       bytes("Set-Cookie: A=B; path=/; expires=Fri, 01-Jan-2027 00:00:00 GMT{CRLF}{CRLF}")},
      {"cookie arguments that are not texts",
       [](qxHTTPHeader& h) { h.AddCookie(host::Value(1), {}, host::Value(2), host::Value(3)); },
       bytes("Set-Cookie: =; path=/{CRLF}{CRLF}")},
      {"SetHTTPVersion() sets 1.0 for SetProtocol, not for DefaultHeader",
       [](qxHTTPHeader& h) {
         // Without an argument the version is not a text, so cHTTPVersion becomes "1.0".
         // SetProtocol then writes HTTP/1.0, while DefaultHeader still writes its fixed HTTP/1.1
         // line.
         h.SetHTTPVersion();
         h.SetProtocol();
         h.DefaultHeader();
       },
       bytes("HTTP/1.0 200 OK{CRLF}HTTP/1.1 200 OK{CRLF}Content-type: text/html{CRLF}{CRLF}")},
      {"web-service header",
       [](qxHTTPHeader& h) {
         h.SetProtocol();
         h.SetContentType("text/xml");
         h.AddHeader("Connection", "Close");
       },
       bytes("HTTP/1.1 200 OK{CRLF}Content-type: text/xml{CRLF}Connection: Close{CRLF}{CRLF}")},
      {"own status line, force reload, custom text",
       [](qxHTTPHeader& h) {
         h.SetProtocol("HTTP/1.1 404 Not Found");
         h.AddForceReload();
         // The text brings its own CR LF because AddCustom adds none; the expected output holds
         // just one line break after "X-A: 1".
         h.AddCustom("X-A: 1\r\n");
       },
       bytes("HTTP/1.1 404 Not Found{CRLF}Expires: 0{CRLF}X-A: 1{CRLF}{CRLF}")},
      {"completed once, closed once",
       [](qxHTTPHeader& h) {
         h.DefaultHeader();
         h.CompleteHeader();
         // The second call must leave the text alone, otherwise another empty line would become
         // the first bytes of the body.
         h.CompleteHeader();
       },
       bytes("HTTP/1.1 200 OK{CRLF}Content-type: text/html{CRLF}{CRLF}")},
      {"cleared header starts again",
       [](qxHTTPHeader& h) {
         h.DefaultHeader();
         h.CompleteHeader();
         // Clearing has to drop the completed state together with the text. If the state survived,
         // GetOutput would take the new status line for a closed header and leave out the empty
         // line.
         h.ClearHeader();
         h.SetProtocol();
       },
       bytes("HTTP/1.1 200 OK{CRLF}{CRLF}")},
      {"redirect",
       [](qxHTTPHeader& h) {
         // This header is written only to be thrown away: Redirect clears the target, so its 302
         // line must come first in the output.
         h.DefaultHeader();
         h.Redirect("http://127.0.0.1/x");
       },
       bytes("HTTP/1.0 302 Moved{CRLF}Content-type: text/html{CRLF}Location: "
             "http://127.0.0.1/x{CRLF}{CRLF}")},
      {"401 with own text and version",
       [](qxHTTPHeader& h) {
         h.SetHTTPVersion(host::Value("1.0"));
         // The body follows the empty line directly. GetOutput must add nothing after "<p>no</p>",
         // because Authenticate has already completed the header.
         h.Authenticate("r", host::Value("<p>no</p>"));
       },
       bytes("HTTP/1.0 401 Not Authorized{CRLF}WWW-Authenticate: basic "
             "realm=\"r\"{CRLF}{CRLF}<p>no</p>")},
      {"line breaks in values cannot add lines",
       [](qxHTTPHeader& h) {
         // With CR and LF removed, the would-be second line stays part of the X-Name value: one
         // header line comes out, not two.
         h.AddHeader("X-Name", "a\r\nSet-Cookie: b=c");
         h.AddCookie(host::Value("n"), host::Value("v\n1"));
       },
       bytes("X-Name: aSet-Cookie: b=c{CRLF}Set-Cookie: n=v1; path=/{CRLF}{CRLF}")},
  };
  for (const auto& c : cases) {
    auto h = qxHTTPHeader::create();
    c.build(*h);
    EXPECT_EQ(h->GetOutput(), c.output) << c.name;
    // Asking again must give the same text. If GetOutput stored the closing empty line it returns,
    // a later call or a later header line would come after the end of the header.
    EXPECT_EQ(h->GetOutput(), c.output) << c.name << ": GetOutput writes nothing";
    EXPECT_FALSE(h->lPassedHTMLObject);
  }
}

// The same header is produced twice, once by the response's own ContentTypeHeader and once by a
// builder bound to that response. Both must carry the session cookie in the same place, just
// before the closing empty line.
TEST(HTTPHeader, SessionCookieOfTheBoundResponse) {
  struct Case {
    bool persist;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {true,
       bytes(
           "HTTP/1.1 200 OK{CRLF}Content-type: text/html{CRLF}Set-Cookie: QXSESSIONID=_ab12CD34e; "
           "path=/; expires=Sun, 27-Dec-2009 01:01:01 GMT; HttpOnly; SameSite=Lax{CRLF}{CRLF}")},
      {false,
       bytes(
           "HTTP/1.1 200 OK{CRLF}Content-type: text/html{CRLF}Set-Cookie: QXSESSIONID=_ab12CD34e; "
           "path=/; HttpOnly; SameSite=Lax{CRLF}{CRLF}")},
  };
  for (const auto& c : cases) {
    auto r = scratch();
    r->cAutoSessionCookieName = "QXSESSIONID";
    r->cAutoSessionCookie = "_ab12CD34e";
    r->lAutoSessionCookiePersist = c.persist;
    r->ContentTypeHeader();
    EXPECT_EQ(r->cOutput, c.expected) << "persist " << c.persist;

    auto bound = qxHTTPHeader::create(r);
    EXPECT_TRUE(bound->lPassedHTMLObject);
    // Emptying the response removes the header written above, so the comparison below sees only
    // what the builder writes. The builder stays bound, since it refers to the same response
    // object.
    r->Clear();
    bound->DefaultHeader();
    bound->CompleteHeader();
    EXPECT_EQ(r->cOutput, c.expected);
    // The builder's own record must equal the response text, cookie line included, although
    // CompleteHeader and not the caller added that line.
    EXPECT_EQ(bound->GetOutput(), c.expected);
  }
  // An unbound builder's own target never carries a session cookie.
  auto h = qxHTTPHeader::create();
  h->DefaultHeader();
  h->CompleteHeader();
  EXPECT_EQ(h->GetOutput(), response_test::kDefaultHeader);
}

// A 401 can be decided when part of a page is already written. The half page must be gone from the
// response, and the builder's record must hold the whole reply, body included, without a second
// closing line.
TEST(HTTPHeader, AuthenticateOnABoundBuilderLeavesOnlyThe401) {
  auto r = scratch();
  r->Write("<html>half a page");
  auto h = qxHTTPHeader::create(r);
  h->Authenticate("myserver");
  const std::string reply = bytes(
      "HTTP/1.1 401 Not Authorized{CRLF}WWW-Authenticate: basic realm=\"myserver\"{CRLF}{CRLF}"
      "<HTML><h1>Access Denied</h1><hr>{CRLF}Please enter a valid username and password to "
      "access this request.</HTML>");
  EXPECT_EQ(r->cOutput, reply);
  EXPECT_EQ(h->GetOutput(), reply) << "the whole reply, not closed again";
}

}  // namespace
