// qxHTMLHeader: the page opening, bound and unbound.
#include "http/html_header.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "http/response_test_support.h"

namespace {

using response_test::bytes;
using response_test::scratch;

// Checks each page opening in three ways: returned by an unbound builder, written by a bound one
// into its response, and passed as an object to HTMLHeaderEx. A row supplies a function that fills
// a builder and the text expected from it. The expected strings write line breaks as {CRLF}, which
// bytes turns into the real characters.
TEST(HTMLHeader, PageOpenings) {
  struct Case {
    const char* name;
    // Runs on two separate builders per row, so it must add the same parts each time.
    std::function<void(qxHTMLHeader&)> build;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"nothing added", [](qxHTMLHeader&) {}, bytes("<html>{CRLF}<body>{CRLF}")},
      {"empty title adds nothing", [](qxHTMLHeader& h) { h.DefaultHeader(""); },
       bytes("<html>{CRLF}<body>{CRLF}")},
      {"title only", [](qxHTMLHeader& h) { h.DefaultHeader("Members"); },
       bytes("<html>{CRLF}<head>{CRLF}<title>Members</title>{CRLF}</head>{CRLF}<body>{CRLF}")},
      {"every block, in order",
       [](qxHTMLHeader& h) {
         // Added in the reverse of the page order, to show that GetOutput puts title, styles,
         // JavaScript and VBScript in their own order.
         h.AddVBScript("MsgBox 1");
         h.AddJavaScript("var a;");
         h.AddStyleSheetBlock("td {color: red}");
         h.AddTitle("T");
         h.cHTMLTag = "<HTML lang=\"en\">";
         h.cBodyTag = "<BODY onload=\"go()\">";
         h.cScriptSection = "unused";
       },
       bytes("<HTML lang=\"en\">{CRLF}<head>{CRLF}<title>T</title>{CRLF}<STYLE>{CRLF}td {color: "
             "red}{CRLF}"
             "</STYLE>{CRLF}<script language=\"JavaScript\">{CRLF}var a;{CRLF}{CRLF}</script>{CRLF}"
             "<script language=\"VBScript\">{CRLF}MsgBox 1{CRLF}{CRLF}</script>{CRLF}</head>{CRLF}"
             "<BODY onload=\"go()\">{CRLF}")},
      {"links and meta elements",
       [](qxHTMLHeader& h) {
         // All of these append to cHeadSection, so here the output does follow the call order.
         h.AddStyleSheet("/s.css");
         h.AddScriptLink("/s.js");
         h.AddMetaTag("robots", "noindex");
         h.AddPageRefresh(host::Value(10), "/next");
         // One decimal in the value and no address: the content is expected to be just "2".
         h.AddPageRefresh(host::Value(2.0, 1));
       },
       bytes("<html>{CRLF}<head>{CRLF}<link rel=\"stylesheet\" type=\"text/css\" "
             "href=\"/s.css\">{CRLF}"
             "<script language=\"JavaScript\" src=\"/s.js\"></script>{CRLF}"
             "<meta name=\"robots\" content=\"noindex\">{CRLF}"
             "<meta http-equiv=\"Refresh\" content=\"10; URL=/next\">{CRLF}"
             "<meta http-equiv=\"Refresh\" content=\"2\">{CRLF}</head>{CRLF}<body>{CRLF}")},
  };
  for (const auto& c : cases) {
    auto h = qxHTMLHeader::create();
    c.build(*h);
    EXPECT_EQ(h->GetOutput(), c.expected) << c.name;

    // Bound: written into the target; through HTMLHeaderEx after the HTTP header.
    auto r = scratch();
    auto bound = qxHTMLHeader::create(r);
    c.build(*bound);
    EXPECT_EQ(bound->GetOutput(), "") << c.name;
    EXPECT_EQ(r->cOutput, c.expected) << c.name;
    // Stays false even with a target, since Init here only stores the reference.
    EXPECT_FALSE(bound->lPassedHTMLObject);

    auto page = scratch();
    // Uses the builder whose GetOutput has already run once, which works because GetOutput leaves
    // the collected parts in place.
    page->HTMLHeaderEx(host::Value(host::Ref<host::Object>(h)));
    EXPECT_EQ(page->cOutput, response_test::kDefaultHeader + c.expected) << c.name;
  }
}

}  // namespace
