// qxResponse form writers: exact markup, sizes and their fallbacks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "http/response.h"
#include "http/response_test_support.h"

namespace {

using V = host::Value;

// Runs the form writers through two tables of exact expected strings. In the first test each row
// wraps its call in a lambda that takes the response and the noOutput flag, so one row covers both
// modes on the same response: first writing into cOutput, then returning the text. The second test
// installs a token source on the response before calling FormHeader and FormTokenField, and reads
// the returned text only.
TEST(FormWriters, Markup) {
  struct Case {
    // Shown in the failure message, since the loop below gives the same source line for every row.
    const char* name;
    std::function<std::string(qxResponse&, bool noOutput)> call;
    std::string expected;
  };
  // The expected strings fix the spacing as well as the attributes. With a target, METHOD="GET" is
  // followed by two spaces, because the opening part ends with one and the TARGET part begins with
  // another.
  const std::vector<Case> cases = {
      {"form header defaults",
       [](qxResponse& r, bool n) { return r.FormHeader("/app.vx", {}, "", "", n); },
       "<FORM ACTION=\"/app.vx\" METHOD=\"POST\" >"},
      {"form header with target and tags",
       [](qxResponse& r, bool n) { return r.FormHeader("/a", V("GET"), "_top", "NAME=\"f\"", n); },
       "<FORM ACTION=\"/a\" METHOD=\"GET\"  TARGET=\"_top\" NAME=\"f\">"},
      {"text box size 0 falls back to 20",
       [](qxResponse& r, bool n) { return r.formtextbox("Name", V("x"), V(0), {}, "", n); },
       "<INPUT TYPE=\"INPUT\" NAME=\"Name\" VALUE=\"x\" SIZE=\"20\">"},
      {"text box with size, maximum length and tags",
       [](qxResponse& r, bool n) {
         // Both sizes are positive and at most 999, so they appear as given. The tags get their
         // single leading space from the writer, not from the caller.
         return r.formtextbox("Zip", V("12"), V(5), V(10), "CLASS=\"z\"", n);
       },
       "<INPUT TYPE=\"INPUT\" NAME=\"Zip\" VALUE=\"12\" SIZE=\"5\" MAXLENGTH=\"10\" CLASS=\"z\">"},
      {"text box size above three digits",
       [](qxResponse& r, bool n) { return r.formtextbox("a", {}, V(5000), V(1000), "", n); },
       "<INPUT TYPE=\"INPUT\" NAME=\"a\" VALUE=\"\" SIZE=\"999\" MAXLENGTH=\"999\">"},
      {"text box with a numeric value and fractional size",
       [](qxResponse& r, bool n) { return r.formtextbox("q", V(2.50, 2), V(7.6, 1), {}, "", n); },
       "<INPUT TYPE=\"INPUT\" NAME=\"q\" VALUE=\"2.50\" SIZE=\"8\">"},
      {"text area defaults: columns 20, no rows",
       [](qxResponse& r, bool n) { return r.formtextarea("Notes", V("a<b"), {}, {}, "", n); },
       "<TEXTAREA NAME=\"Notes\" COLS=\"20\">a<b</TEXTAREA>"},
      {"text area columns before rows",
       [](qxResponse& r, bool n) { return r.formtextarea("N", V(""), V(4), V(60), "WRAP", n); },
       "<TEXTAREA NAME=\"N\" COLS=\"60\" ROWS=\"4\" WRAP></TEXTAREA>"},
      {"hidden", [](qxResponse& r, bool n) { return r.formhidden("id", V("7"), n); },
       "<INPUT TYPE=\"HIDDEN\" NAME=\"id\" VALUE=\"7\">"},
      {"check box unchecked",
       [](qxResponse& r, bool n) { return r.formcheckbox("ok", false, "", "", n); },
       "<INPUT TYPE=\"CheckBox\"  VALUE=\"ON\" NAME=\"ok\" >"},
      {"check box checked with text",
       [](qxResponse& r, bool n) { return r.formcheckbox("ok", true, "Agree", "ID=\"c\"", n); },
       "<INPUT TYPE=\"CheckBox\"  VALUE=\"ON\" NAME=\"ok\" CHECKED ID=\"c\">Agree"},
      {"radio",
       [](qxResponse& r, bool n) { return r.formradio("g", V("M"), "Male", false, "", n); },
       "<INPUT TYPE=\"Radio\" Value=\"M\" NAME=\"g\" > Male"},
      {"radio selected",
       [](qxResponse& r, bool n) { return r.formradio("g", V("F"), "Female", true, "X", n); },
       "<INPUT TYPE=\"Radio\" Value=\"F\" NAME=\"g\" CHECKED X> Female"},
      {"button size 0 leaves SIZE out",
       [](qxResponse& r, bool n) { return r.formbutton("b", V("Go"), V("SUBMIT"), V(0), "", n); },
       "<INPUT TYPE=\"SUBMIT\" NAME=\"b\" VALUE=\"Go\">"},
      {"button defaults: SUBMIT, size 20",
       [](qxResponse& r, bool n) { return r.formbutton("b", V("Go"), {}, {}, "", n); },
       "<INPUT TYPE=\"SUBMIT\" NAME=\"b\" VALUE=\"Go\" SIZE=\"20\">"},
      {"reset button with size and tags",
       [](qxResponse& r, bool n) {
         // The type text goes into TYPE unchanged, and 8 is positive, so SIZE is written, unlike
         // the row above with size 0.
         return r.formbutton("r", V("Undo"), V("RESET"), V(8), "ID=r", n);
       },
       "<INPUT TYPE=\"RESET\" NAME=\"r\" VALUE=\"Undo\" SIZE=\"8\" ID=r>"},
  };
  for (const auto& c : cases) {
    // A new response for each row, because the checks compare the whole of cOutput and text from
    // an earlier row would break them.
    auto r = response_test::scratch();
    // In writing mode the markup goes to cOutput and the caller gets an empty string back.
    EXPECT_EQ(c.call(*r, false), "") << c.name;
    EXPECT_EQ(r->cOutput, c.expected) << c.name;
    EXPECT_EQ(c.call(*r, true), c.expected) << c.name << " (noOutput)";
    // This has to follow the writing call: cOutput must still hold exactly one copy of the markup,
    // so a noOutput call that also wrote would show up as doubled text.
    EXPECT_EQ(r->cOutput, c.expected) << c.name << ": noOutput writes nothing";
  }
}

// With a session, every form that posts carries its token; a GET form and a request without a
// session carry none.
TEST(FormWriters, PostingFormsCarryTheSessionToken) {
  // The field name is spelled out here instead of taken from kFormTokenName, so changing that
  // constant makes this test fail.
  const std::string field = "<input type=\"hidden\" name=\"vxFormToken\" value=\"T0k3n\">";
  struct Case {
    // An empty string plays the request without a session: formTokenMarkup then returns nothing,
    // even for POST.
    const char* token;
    host::Value method;
    std::string expected;
  } cases[] = {
      {"T0k3n", {}, "<FORM ACTION=\"/a\" METHOD=\"POST\" >" + field},
      {"T0k3n", V("post"), "<FORM ACTION=\"/a\" METHOD=\"post\" >" + field},
      {"T0k3n", V("GET"), "<FORM ACTION=\"/a\" METHOD=\"GET\" >"},
      {"", {}, "<FORM ACTION=\"/a\" METHOD=\"POST\" >"},
  };
  for (const auto& c : cases) {
    auto r = response_test::scratch();
    std::string token = c.token;
    // The lambda captures its own copy of the token, so the source does not depend on the table
    // row. It must be set before FormHeader, which asks for the token while building the text.
    r->setFormTokenSource([token] { return token; });
    EXPECT_EQ(r->FormHeader("/a", c.method, "", "", true), c.expected) << c.token;
    // FormTokenField takes no method, so the GET row expects the field here although its form
    // header left it out.
    EXPECT_EQ(r->FormTokenField(true), token.empty() ? "" : field);
  }
}

}  // namespace
