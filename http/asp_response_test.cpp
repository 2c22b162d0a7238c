// qxASPResponse over a page's EmbedResponse: writes, the no-output convention, the buffer, and
// every kind of header argument.
#include "http/asp_response.h"

#include <gtest/gtest.h>

#include "host/core/class_table.h"
#include "http/http_header.h"
#include "http/response_classes.h"
#include "http/url_coding.h"

namespace {

// Joins the values of all headers with that name by "|", so a header sent twice fails a comparison
// with its single value instead of going unnoticed.
std::string header(const http::Reply& reply, std::string_view name) {
  std::string all;
  for (const auto& [n, v] : reply.headers)
    if (http::toLower(n) == http::toLower(name)) all += (all.empty() ? "" : "|") + v;
  return all;
}

// One page per object: a response bound to an in-memory target. Call reply() once and last,
// because it ends the page and End may run only once.
struct Page {
  host::Ref<http::BufferedEmbedResponse> target = host::make<http::BufferedEmbedResponse>();
  host::Ref<qxASPResponse> response = host::make<qxASPResponse>();
  Page() { EXPECT_TRUE(response->Init(target)); }
  http::Reply reply() {
    target->End();
    return target->reply();
  }
};

TEST(AspResponse, CreationFailsWithoutAPageResponse) {
  // Registration comes first, since createObject looks the class up by name; otherwise the two
  // failures below could pass for the wrong reason.
  registerResponseClasses();
  EXPECT_FALSE(host::createObject("qxASPResponse"));
  // An argument of the wrong kind must fail just as a missing one does.
  host::Value notAResponse[] = {host::Value("text")};
  EXPECT_FALSE(host::createObject("qxASPResponse", notAResponse));
  host::Value given[] = {
      host::Value(host::Ref<host::Object>(host::make<http::BufferedEmbedResponse>()))};
  EXPECT_TRUE(host::createObject("qxASPResponse", given));
}

TEST(AspResponse, WritesGoToThePageUnlessAskedForTheText) {
  Page p;
  EXPECT_EQ(p.response->Write("a"), "");
  EXPECT_EQ(p.response->Send("b"), "");
  EXPECT_EQ(p.response->WriteLn("c"), "");
  EXPECT_EQ(p.response->SendLn("d"), "");
  // With noOutput set, the text comes back with the line end WriteLn and SendLn add, and none of
  // it may show up in the body checked at the end.
  EXPECT_EQ(p.response->Write("kept back", true), "kept back");
  EXPECT_EQ(p.response->Send("kept back", true), "kept back");
  EXPECT_EQ(p.response->WriteLn("line", true), "line\r\n");
  EXPECT_EQ(p.response->SendLn("line", true), "line\r\n");
  EXPECT_EQ(p.response->GetOutput(), "") << "the response keeps nothing of its own";
  // In no-output mode (after an error page) only FastWrite still writes.
  p.response->NoOutput();
  p.response->Write("dropped");
  p.response->FastWrite("e");
  p.response->FastSend("f");
  // "a", "b", "c" and "d" arrive in call order, with CR LF only after "c" and "d"; "e" and "f"
  // follow because the fast calls ignore no-output mode, while "dropped" is absent.
  EXPECT_EQ(p.reply().body, "abc\r\nd\r\nef");
}

// Clear removes "one" and Rewind removes "two", so only the last write is left. Nothing is flushed
// in between, so all of it is still in the buffer.
TEST(AspResponse, ClearAndRewindEmptyThePageBuffer) {
  Page p;
  p.response->Write("one");
  p.response->Clear();
  p.response->Write("two");
  p.response->Rewind();
  p.response->Write("three");
  EXPECT_EQ(p.reply().body, "three");
}

TEST(AspResponse, TextArgumentsOfContentTypeHeader) {
  // "text/html" is the target's default type, so in these cases it means that the argument left
  // the type alone. The upper-case and mixed-case arguments check the lower-casing.
  struct Case {
    host::Value argument;
    const char* contentType;
    const char* expires;
  } cases[] = {
      {host::Value("FORCE RELOAD"), "text/html", "Sunday 15-May-94 16:00:01 GMT"},
      {host::Value("none"), "text/html", ""},
      {host::Value(""), "text/html", ""},
      {host::Value("Text/XML"), "text/xml", ""},
      {host::Value(42), "text/html", ""},
      {host::Value(), "text/html", ""},
  };
  for (const Case& c : cases) {
    // A new page for each case keeps a type or expiry set by one argument from leaking into the
    // next.
    Page p;
    EXPECT_EQ(p.response->ContentTypeHeader(c.argument), "");
    http::Reply reply = p.reply();
    EXPECT_EQ(header(reply, "Content-Type"), c.contentType) << c.argument.text();
    EXPECT_EQ(header(reply, "Expires"), c.expires) << c.argument.text();
    EXPECT_EQ(reply.body, "") << "nothing is written into the page";
  }
}

TEST(AspResponse, AHeaderObjectGivesTypeHeadersAndStatus) {
  Page p;
  // This builder is unbound, so its lines reach the page only when ContentTypeHeader takes its
  // text apart.
  auto builder = qxHTTPHeader::create();
  builder->SetProtocol("HTTP/1.1 403 Forbidden");
  builder->SetContentType("text/plain");
  builder->AddHeader("Allow", "GET");
  builder->AddCookie(host::Value("a"), host::Value("1"));
  EXPECT_EQ(p.response->ContentTypeHeader(host::Value(host::Ref<host::Object>(builder))), "");
  http::Reply reply = p.reply();
  EXPECT_EQ(reply.status, 403);
  EXPECT_EQ(header(reply, "Content-Type"), "text/plain");
  EXPECT_EQ(header(reply, "Allow"), "GET");
  // The path comes from AddCookie's default, and the cookie line travels as an ordinary header
  // line.
  EXPECT_EQ(header(reply, "Set-Cookie"), "a=1; path=/");
  EXPECT_EQ(reply.body, "");
}

TEST(AspResponse, TheSessionCookieGoesAlongOnceAndCannotBeReadByScripts) {
  Page p;
  p.response->cAutoSessionCookieName = "DRAV";
  p.response->cAutoSessionCookie = "abc123def";
  // The call without an argument already sends the cookie; the text call after it must not add
  // another, which would show as a second value after "|".
  p.response->ContentTypeHeader();
  p.response->ContentTypeHeader(host::Value("text/html"));
  EXPECT_EQ(header(p.reply(), "Set-Cookie"), "DRAV=abc123def; path=/; HttpOnly; SameSite=Lax");
}

TEST(AspResponse, AHeaderBuiltIntoTheResponseAndARedirectAreWholeReplies) {
  Page p;
  p.response->cAutoSessionCookieName = "DRAV";
  p.response->cAutoSessionCookie = "abc123def";
  // Bound to the page's own response, the builder writes each line into the page at once. The
  // cookie fields are set before this, because the header is completed inside ContentTypeHeader.
  auto bound = qxHTTPHeader::create(p.response);
  bound->SetProtocol();
  bound->AddHeader("Content-Disposition", "attachment");
  p.response->ContentTypeHeader(host::Value(host::Ref<host::Object>(bound)));
  // Written after the empty line that ends the header, so it must come out as the body.
  p.response->Write("bytes");
  http::Reply reply = p.reply();
  EXPECT_EQ(header(reply, "Content-Disposition"), "attachment");
  EXPECT_EQ(header(reply, "Set-Cookie"), "DRAV=abc123def; path=/; HttpOnly; SameSite=Lax");
  EXPECT_EQ(reply.body, "bytes");

  Page moved;
  // The redirect must discard this text, which is why the body below is expected to be empty.
  moved.response->Write("replaced");
  moved.response->Redirect("/next");
  reply = moved.reply();
  EXPECT_EQ(reply.status, 302);
  EXPECT_EQ(header(reply, "Location"), "/next");
  EXPECT_EQ(reply.body, "");
}

}  // namespace
