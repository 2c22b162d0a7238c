// qxResponse: headers, page operations, the no-output convention, templates, delegations and
// access by name, compared byte for byte with the quoted markup.
#include "http/response.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "http/http_header.h"
#include "http/response_hooks.h"
#include "http/response_table.h"
#include "http/response_test_support.h"

namespace {

using response_test::bytes;
using response_test::kDefaultHeader;
using response_test::scratch;

// Drives the responses mostly through scratch(), whose cOutput shows what was written, and
// compares it with the expected markup, where bytes() puts real line ends in place of {CRLF}, {CR}
// and {LF}. Return values are checked beside cOutput, because the no-output convention moves text
// from one to the other. Hooks are process-wide, so the tests that install them empty them again
// through a destructor. Tests of raised errors make a runtime current first and read the error
// with takePending.
TEST(ResponseHeader, ContentTypeHeaderCases) {
  struct Case {
    const char* name;
    host::Value contentType;
    std::string expected;
  };
  // The texts are matched without regard to case, and "none" by prefix, so "None at all" writes
  // nothing. Values that are not texts, such as an omitted one or 3, take the default header.
  const std::vector<Case> cases = {
      {"type is lower-cased", host::Value("text/XML"),
       bytes("HTTP/1.1 200 OK{CRLF}Content-type: text/xml{CRLF}{CRLF}")},
      {"NONE writes nothing", host::Value("NONE"), ""},
      {"a text beginning with none writes nothing", host::Value("None at all"), ""},
      {"empty text writes nothing", host::Value(""), ""},
      {"force reload", host::Value("Force Reload"),
       bytes("HTTP/1.1 200 OK{CRLF}Content-type: text/html{CRLF}Expires: 0{CRLF}{CRLF}")},
      {"omitted gives the default header", host::Value(), kDefaultHeader},
      {"a number gives the default header", host::Value(3), kDefaultHeader},
  };
  for (const auto& c : cases) {
    auto r = scratch();
    EXPECT_EQ(r->ContentTypeHeader(c.contentType), "") << c.name;
    EXPECT_EQ(r->cOutput, c.expected) << c.name;
    // A fresh response is needed, since the first call's header still stands in the other one's
    // cOutput.
    auto quiet = scratch();
    quiet->ContentTypeHeader(c.contentType, /*noOutput=*/true);
    EXPECT_EQ(quiet->cOutput, c.expected) << c.name << ": noOutput does not apply to cases 2, 3";
  }
}

TEST(ResponseHeader, HeaderBuilderObjects) {
  // Unbound: its text, closing empty line included, is written (or returned with noOutput).
  auto r = scratch();
  auto builder = qxHTTPHeader::create();
  builder->DefaultHeader();
  builder->AddCookie(host::Value("DRAV"), host::Value("X"));
  const std::string expected = bytes(
      "HTTP/1.1 200 OK{CRLF}Content-type: text/html{CRLF}Set-Cookie: DRAV=X; path=/{CRLF}{CRLF}");
  // The same builder serves the returning call here and the writing call below, so reading its
  // text must not use it up.
  EXPECT_EQ(r->ContentTypeHeader(host::Value(host::Ref<host::Object>(builder)), true), expected);
  EXPECT_EQ(r->cOutput, "");
  r->ContentTypeHeader(host::Value(host::Ref<host::Object>(builder)));
  EXPECT_EQ(r->cOutput, expected);

  // Bound: its lines are in the response already; the response completes it.
  auto bound_target = scratch();
  // The cookie belongs to the target, not to the builder; its line is expected last, just ahead of
  // the closing empty line.
  bound_target->cAutoSessionCookie = "abc";
  auto bound = qxHTTPHeader::create(bound_target);
  bound->SetProtocol();
  bound->SetContentType("text/xml");
  EXPECT_EQ(bound_target->ContentTypeHeader(host::Value(host::Ref<host::Object>(bound))), "");
  EXPECT_EQ(bound_target->cOutput,
            bytes("HTTP/1.1 200 OK{CRLF}Content-type: text/xml{CRLF}"
                  "Set-Cookie: qxSessionId=abc; path=/; HttpOnly; SameSite=Lax{CRLF}{CRLF}"));
}

TEST(ResponseHeader, ContentTypeAssignmentWritesTheHeader) {
  auto r = scratch();
  // The property name is found without regard to case, and the assignment has a side effect: it
  // writes a whole HTTP header. The property keeps "text/Plain" as given, while the header line
  // carries it in lower case.
  ASSERT_EQ(r->setProperty("contenttype", host::Value("text/Plain")), host::CallStatus::Ok);
  EXPECT_EQ(r->ContentType(), "text/Plain");
  EXPECT_EQ(r->cOutput, bytes("HTTP/1.1 200 OK{CRLF}Content-type: text/plain{CRLF}{CRLF}"));
  host::Error err;
  // A number is refused here, whereas ContentTypeHeader answers a number with the default header.
  EXPECT_EQ(r->setProperty("ContentType", host::Value(5), &err), host::CallStatus::Failed);
  EXPECT_EQ(err.number, host::kErrTypeMismatch);
}

TEST(ResponseHeader, AuthenticateKeepsEarlierTextRedirectReplacesIt) {
  auto r = scratch();
  r->Write("before|");
  // The reply is appended, status line included, after the text already stored.
  r->Authenticate("myserver");
  EXPECT_EQ(r->cOutput,
            bytes("before|HTTP/1.1 401 Not Authorized{CRLF}WWW-Authenticate: basic "
                  "realm=\"myserver\"{CRLF}{CRLF}<HTML><h1>Access Denied</h1><hr>{CRLF}Please "
                  "enter a valid username and password to access this request.</HTML>"));

  auto page = scratch();
  page->HTMLHeader("Title");
  page->Write("body text");
  // The header and body written above are gone from the expected text: a redirect has to be the
  // whole reply, because its status line must come first.
  page->Redirect("/app/next.vx?a~b");
  EXPECT_EQ(page->cOutput, bytes("HTTP/1.0 302 Moved{CRLF}Content-type: text/html{CRLF}"
                                 "Location: /app/next.vx?a~b{CRLF}{CRLF}"));

  // A line break in the target cannot add header lines of its own.
  auto split = scratch();
  // Only the CR and LF are dropped; the rest of the target stays, so "/x" and "Set-Cookie: evil=1"
  // run together on the Location line.
  split->Redirect("/x\r\nSet-Cookie: evil=1");
  EXPECT_EQ(split->cOutput, bytes("HTTP/1.0 302 Moved{CRLF}Content-type: text/html{CRLF}"
                                  "Location: /xSet-Cookie: evil=1{CRLF}{CRLF}"));
}

TEST(ResponseOutput, NoOutputModeAndFastWrite) {
  auto r = scratch();
  r->Write("kept|");
  // From here on Write, Send and WriteLn return their text, WriteLn with the line end added, and
  // cOutput stays at "kept|".
  r->NoOutput();
  EXPECT_EQ(r->Write("x"), "x");
  EXPECT_EQ(r->Send("y"), "y");
  EXPECT_EQ(r->WriteLn("z"), "z\r\n");
  EXPECT_EQ(r->WriteLn(), "\r\n");
  r->HTMLHeader("dropped");
  EXPECT_EQ(r->cOutput, "kept|") << "no-output mode drops headers and pages too";
  // FastWrite does not look at the mode: it stores the text and returns an empty one.
  EXPECT_EQ(r->FastWrite("fast"), "");
  EXPECT_EQ(r->cOutput, "kept|fast");

  r->cAutoSessionCookie = "id";
  // Reset empties the cookie and turns output on again but keeps the stored text, which is why
  // "back" follows "fast" below.
  r->Reset();
  EXPECT_EQ(r->cAutoSessionCookie, "");
  EXPECT_EQ(r->cAutoSessionCookieName, "");
  EXPECT_EQ(r->Write("back"), "");
  EXPECT_EQ(r->cOutput, "kept|fastback");

  // The base class stores nothing but keeps the convention.
  auto base = host::make<qxResponse>();
  // An empty return means that the text was taken, not that it was kept: the base class has no
  // storage, as the empty GetOutput shows.
  EXPECT_EQ(base->Write("lost"), "");
  EXPECT_EQ(base->Write("returned", true), "returned");
  EXPECT_EQ(base->GetOutput(), "");
}

TEST(ResponsePages, HTMLHeaderCases) {
  // written and returned are held apart because noOutput splits the call: the last case expects
  // the HTTP header in cOutput and the markup in the return value.
  struct Case {
    const char* name;
    std::function<std::string(qxResponse&)> call;
    std::string written;
    std::string returned;
  };
  const std::vector<Case> cases = {
      {"plain header", [](qxResponse& r) { return r.HTMLHeader("Customer List"); },
       kDefaultHeader + bytes("<HTML>{CRLF}<HEAD><TITLE>Customer List</TITLE></HEAD>{CRLF}{CRLF}"
                              "<BODY >{CRLF}<FONT FACE=\"Verdana\"><H1>Customer List</H1></Font>"
                              "<HR>{CRLF}"),
       ""},
      {"markup header, colour, no HTTP header",
       [](qxResponse& r) {
         return r.HTMLHeader("<b>x</b>", host::Value("T"), "#FFFFFF", host::Value("NONE"));
       },
       bytes("<HTML>{CRLF}<HEAD><TITLE>T</TITLE></HEAD>{CRLF}{CRLF}<BODY BGCOLOR=\"#ffffff\">{CRLF}"
             "<b>x</b>{CRLF}{CRLF}"),
       ""},
      {"image background and style sheet",
       [](qxResponse& r) {
         // The style sheet is a member of the response, not an argument, so the case sets it
         // before the call. The header is empty, so no heading follows the BODY tag.
         r.cStyleSheet = "/css/site.css";
         return r.HTMLHeader("", host::Value("Empty"), "Images/Back.GIF", host::Value("none"));
       },
       bytes("<HTML>{CRLF}<HEAD><TITLE>Empty</TITLE></HEAD>{CRLF}<LINK rel=\"stylesheet\" "
             "type=\"text/css\" href=\"/css/site.css\">{CRLF}<BODY "
             "BACKGROUND=\"images/back.gif\">{CRLF}"),
       ""},
      {"noOutput still writes the HTTP header",
       [](qxResponse& r) { return r.HTMLHeader("H", {}, "", {}, true); }, kDefaultHeader,
       bytes("<HTML>{CRLF}<HEAD><TITLE>H</TITLE></HEAD>{CRLF}{CRLF}<BODY >{CRLF}<FONT "
             "FACE=\"Verdana\"><H1>H</H1></Font><HR>{CRLF}")},
  };
  for (const auto& c : cases) {
    auto r = scratch();
    EXPECT_EQ(c.call(*r), c.returned) << c.name;
    EXPECT_EQ(r->cOutput, c.written) << c.name;
  }
}

TEST(ResponsePages, SmallWriters) {
  // Of these writers only HTMLHeaderEx brings an HTTP header, the default one when its second
  // argument is omitted; the case with a title passes "none" to keep it out.
  struct Case {
    const char* name;
    std::function<void(qxResponse&)> call;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"footer", [](qxResponse& r) { r.HTMLFooter("end"); },
       bytes("end{CRLF}<p></BODY>{CRLF}</HTML>{CRLF}")},
      {"tagtext", [](qxResponse& r) { r.tagtext("b", "bold"); }, "<b>bold</b>"},
      {"HRef", [](qxResponse& r) { r.HRef("/a.htm", "A"); }, "<A HREF=\"/a.htm\">A</A>"},
      {"HRef without text shows the link", [](qxResponse& r) { r.HRef("/a.htm"); },
       "<A HREF=\"/a.htm\">/a.htm</A>"},
      {"HTMLHeaderEx with a title text",
       [](qxResponse& r) { r.HTMLHeaderEx(host::Value("T"), host::Value("none")); },
       "<html><head><title>T</title><body>"},
      {"HTMLHeaderEx with nothing", [](qxResponse& r) { r.HTMLHeaderEx(); },
       kDefaultHeader + "<html><body>"},
  };
  for (const auto& c : cases) {
    auto r = scratch();
    c.call(*r);
    EXPECT_EQ(r->cOutput, c.expected) << c.name;
  }
}

TEST(ResponsePages, WriteMemoCases) {
  // Three CRs pair up from the left into a paragraph and then a break, and an LF alone passes
  // through, as only a CR starts a break.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a{CRLF}{CRLF}b{CRLF}c", "a<p>b<br>c"},
      {"{CR}{CR}{CR}", "<p><br>"},
      {"a{LF}b", "a{LF}b"},
      {"one{CR}two", "one<br>two"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) {
    auto r = scratch();
    // The returning call goes first: if it stored anything, the comparison after the writing call
    // would find the text twice.
    EXPECT_EQ(r->WriteMemo(bytes(in), true), bytes(out)) << in;
    r->WriteMemo(bytes(in));
    EXPECT_EQ(r->cOutput, bytes(out)) << in;
  }
}

TEST(ResponsePages, StandardPageNeverCarriesTheSessionCookie) {
  auto r = scratch();
  // Set on the calling response, while the page gets its HTTP header in a separate one, so the
  // expected text has no Set-Cookie line.
  r->cAutoSessionCookie = "SESSION1";
  r->StandardPage("Done", "All saved.", {}, 5, "/next.vx");
  EXPECT_EQ(
      r->cOutput,
      kDefaultHeader + bytes("<head>{CRLF}<title>Done</title>{CRLF}<META HTTP-EQUIV=\"Refresh\" "
                             "CONTENT=\"5; URL=/next.vx\">{CRLF}</head>{CRLF}<html><body "
                             "color=\"#FFFFFF\" style=\"font:normal normal x-small Verdana\">{CRLF}"
                             "<table border=\"0\" cellpadding=\"5\" width=\"100%\">{CRLF}"
                             "  <tr><td align=\"center\" colspan=\"2\" bgcolor=\"#000000\">{CRLF}"
                             "  <font color=\"#FFFFFF\" size=\"4\" face=\"Verdana\"><b>{CRLF}"
                             "Done</b></font>{CRLF}"
                             "  </td></tr>{CRLF}"
                             "  <tr><td><br><p>{CRLF}"
                             "  <font face=\"Verdana\" size=2>{CRLF}"
                             "All saved.</font>{CRLF}"
                             "  </td></tr>{CRLF}"
                             "</Table>{CRLF}<p></BODY>{CRLF}</HTML>{CRLF}"));

  // The same response's own headers do carry it.
  auto own = scratch();
  own->cAutoSessionCookie = "SESSION1";
  own->ContentTypeHeader();
  EXPECT_EQ(own->cOutput,
            bytes("HTTP/1.1 200 OK{CRLF}Content-type: text/html{CRLF}"
                  "Set-Cookie: qxSessionId=SESSION1; path=/; HttpOnly; SameSite=Lax{CRLF}{CRLF}"));

  auto quiet = scratch();
  std::string page = quiet->StandardPage("H", "B", host::Value("none"), 0, "", true);
  EXPECT_EQ(quiet->cOutput, "");
  // The start is enough here, since the frame that follows was compared in full above.
  const std::string head = bytes("<head>{CRLF}<title>H</title>{CRLF}{CRLF}</head>{CRLF}<html>");
  EXPECT_EQ(page.substr(0, head.size()), head) << "no refresh line, no HTTP header";
}

// Installs a hook for the test's duration.
struct MergerScope {
  explicit MergerScope(host::TemplateMerger m) { host::setTemplateMerger(std::move(m)); }
  // Runs even when a failed ASSERT leaves the test early, so the next test finds the slot empty
  // again.
  ~MergerScope() { host::setTemplateMerger({}); }
};

// A stand-in merger: replaces "<<name>>" by the value of the visible variable name.
bool fakeMerge(std::string_view text, std::string_view, std::string& merged, host::Error& error) {
  merged.clear();
  // In the text case "Hi " is copied first (i = 0, open = 3), then the name is cut from position 5
  // up to the closing marks at 11, and i becomes 13, where only "!" is left for the next round.
  for (size_t i = 0; i < text.size();) {
    size_t open = text.find("<<", i);
    if (open == std::string_view::npos) {
      merged += text.substr(i);
      break;
    }
    merged += text.substr(i, open - i);
    size_t close = text.find(">>", open);
    std::string name(text.substr(open + 2, close - open - 2));
    // The name is looked up in the current runtime, so a test using this merger must have one in
    // scope.
    host::Variable* v = host::Runtime::current()->find(name);
    // The error carries the missing name; ExpandTemplate puts its message into the page and raises
    // it on the runtime.
    if (!v) {
      error = host::makeError(host::kErrVariableNotFound, name);
      return false;
    }
    merged += v->value.text();
    i = close + 2;
  }
  return true;
}

TEST(ResponseTemplates, ExpandTemplateFromFileAndText) {
  host::Runtime rt;
  // The runtime is made current before the frame declares lcName, since fakeMerge finds the
  // variable through Runtime::current().
  host::RuntimeScope scope(rt);
  MergerScope merger(fakeMerge);
  host::PrivateFrame frame;
  frame.declare("lcName", host::Value("Ada"));

  host::sys::TestDir dir;
  ASSERT_TRUE(host::sys::writeFile(dir / "page.htm", "<p>Hello <<lcName>></p>"));

  struct Case {
    const char* name;
    std::string pageOrText;
    host::Value contentType;
    bool isText;
    std::string written;
  };
  // The missing file still expects the default header, because the header is written before the
  // file is read.
  const std::vector<Case> cases = {
      {"file", dir / "page.htm", {}, false, kDefaultHeader + "<p>Hello Ada</p>"},
      {"file name without regard to case", dir / "PAGE.HTM", host::Value("none"), false,
       "<p>Hello Ada</p>"},
      {"text", "Hi <<lcName>>!", host::Value("none"), true, "Hi Ada!"},
      {"missing file",
       dir / "nosuch.htm",
       {},
       false,
       kDefaultHeader + "<h2>Can't find or open page " + (dir / "nosuch.htm") + "</h2>"},
      {"empty name writes nothing, not even a header", "", {}, false, ""},
  };
  for (const auto& c : cases) {
    auto r = scratch();
    EXPECT_EQ(r->ExpandTemplate(c.pageOrText, c.contentType, c.isText), "") << c.name;
    EXPECT_EQ(r->cOutput, c.written) << c.name;
  }

  auto quiet = scratch();
  // With "none" as the content type no header is written, so cOutput can be expected to stay empty
  // while the merged text is returned.
  EXPECT_EQ(quiet->ExpandTemplate("<<lcName>>", host::Value("none"), true, true), "Ada");
  EXPECT_EQ(quiet->cOutput, "");

  auto broken = scratch();
  // The failure must show up in both places: as text in the page, and as the pending error of the
  // runtime.
  broken->ExpandTemplate("<<lcMissing>>", host::Value("none"), true);
  EXPECT_EQ(broken->cOutput, "<h2>Error in template text: Variable 'lcMissing' is not found.</h2>");
  EXPECT_EQ(rt.takePending().number, host::kErrVariableNotFound);

  std::vector<std::string> names;
  // Replaces the fake merger by one that records the name it is given and copies the text
  // unchanged; the MergerScope above still empties the slot at the end.
  host::setTemplateMerger(
      [&](std::string_view text, std::string_view name, std::string& merged, host::Error&) {
        names.emplace_back(name);
        merged = text;
        return true;
      });
  scratch()->ExpandTemplate(dir / "page.htm", host::Value("none"));
  scratch()->ExpandTemplate("text", host::Value("none"), true);
  EXPECT_EQ(names, (std::vector<std::string>{dir / "page.htm", ""}))
      << "the merger learns the file";
}

TEST(ResponseTemplates, UnwiredFacilitiesFailVisibly) {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  // Secures the premise of the test: with a merger left over from elsewhere, the checks below
  // would test something else.
  ASSERT_FALSE(host::templateMerger());

  auto r = scratch();
  r->ExpandTemplate("<p>x</p>", host::Value("none"), true);
  EXPECT_EQ(r->cOutput,
            "<h2>ExpandTemplate is not available: no template merger is installed</h2>");
  // The raised error has the same message as the page text, without the heading tags around it.
  host::Error e = rt.takePending();
  EXPECT_EQ(e.number, host::kErrServiceMethod);
  EXPECT_EQ(e.message, "ExpandTemplate is not available: no template merger is installed");

  auto s = scratch();
  // The result is true, shown as ".T.", although no runner is installed; the failure is seen in
  // the page and in the pending error.
  EXPECT_EQ(s->ExpandScript("page.vxs", {}, host::Value("none")).text(), ".T.");
  EXPECT_EQ(s->cOutput,
            "<h2>ExpandScript is not available: the page-script class qxHostScript is not "
            "installed</h2>");
  EXPECT_TRUE(rt.takePending().failed());

  auto c = scratch();
  // Neither a provider nor a renderer is installed, and the provider is checked first, so the text
  // names the table engine. noOutput returns that text and leaves cOutput empty.
  EXPECT_EQ(c->ShowCursor({}, {}, false, true),
            "<h2>ShowCursor is not available: no table engine is installed</h2>");
  EXPECT_EQ(c->cOutput, "");
  EXPECT_TRUE(rt.takePending().failed());
}

TEST(ResponseDelegation, ShowCursorAndExpandScriptReachTheirHandlers) {
  // Declared before the flag and the records that the hooks below refer to, so it is destroyed
  // after them; by then nothing calls the hooks, and it empties all three slots however the test
  // ends.
  struct NoTable {
    ~NoTable() {
      host::setCurrentTableProvider({});
      qxResponse::setShowCursorHandler({});
      qxResponse::setScriptPageRunner({});
    }
  } restore;
  // The provider reads this flag by reference, so one installed provider can play both states, no
  // table selected and one selected.
  bool selected = false;
  host::setCurrentTableProvider([&]() -> std::unique_ptr<host::CurrentTable> {
    if (!selected) return nullptr;
    // ShowCursor tests only that a table exists and leaves reading it to the handler, so a view
    // without fields or records will do.
    struct Dummy : host::CurrentTable {
      size_t fieldCount() const override { return 0; }
      std::string fieldName(size_t) const override { return {}; }
      bool goTop(host::Error&) override { return true; }
      bool eof() const override { return true; }
      bool skip(host::Error&) override { return true; }
      bool field(size_t, host::Value&, host::Error&) const override { return false; }
      bool evaluate(std::string_view, host::Value&, host::Error&) override { return false; }
    };
    return std::make_unique<Dummy>();
  });
  qxResponse::ShowCursorCall seen;
  // Keeps to what ShowCursor expects of a renderer: with noOutput it returns the markup, otherwise
  // it writes to the target and returns nothing.
  qxResponse::setShowCursorHandler([&](qxResponse& target, const qxResponse::ShowCursorCall& call) {
    seen = call;
    if (call.noOutput) return std::string("<table/>");
    target.Write("<table/>");
    return std::string();
  });

  auto r = scratch();
  // A provider that returns null is the quiet case: an empty result and no error text, unlike a
  // missing provider.
  EXPECT_EQ(r->ShowCursor({}, host::Value("T")), "") << "no table selected";
  EXPECT_EQ(r->cOutput, "");
  selected = true;
  // The 7 stands where a text of table tags is expected, so the handler must receive an empty text
  // in its place.
  r->ShowCursor({}, host::Value("Members"), true, false, host::Value(7));
  EXPECT_EQ(r->cOutput, "<table/>");
  EXPECT_EQ(seen.title, "Members");
  EXPECT_TRUE(seen.sumNumerics);
  EXPECT_EQ(seen.tableTags, "") << "tags that are not a text become empty";
  EXPECT_EQ(r->ShowCursor({}, {}, false, true, host::Value("border=1")), "<table/>");
  EXPECT_EQ(seen.tableTags, "border=1");

  qxResponse::ExpandScriptCall script;
  // This runner writes to its target in each call, so the place where "[page]" turns up shows
  // which response ExpandScript handed over.
  qxResponse::setScriptPageRunner(
      [&](qxResponse& target, const qxResponse::ExpandScriptCall& call, host::Error&) {
        script = call;
        target.Write("[page]");
        return true;
      });
  auto p = scratch();
  EXPECT_EQ(p->ExpandScript("a.vxs").text(), ".T.");
  EXPECT_EQ(p->cOutput, kDefaultHeader + "[page]");
  // No mode was passed, and the runner must see 3; the next call passes 2 and must see that.
  EXPECT_EQ(script.mode, 3);
  // The script's text went to a scratch response and comes back as the result, so cOutput is still
  // what the first call left.
  EXPECT_EQ(p->ExpandScript("b", host::Value(2), host::Value("none"), true, true).str(), "[page]");
  EXPECT_EQ(p->cOutput, kDefaultHeader + "[page]");
  EXPECT_EQ(script.mode, 2);
  EXPECT_TRUE(script.isText);
}

TEST(ResponseClassTable, ScriptsReachResponsesByName) {
  // Called here so that the test does not depend on the loader; a repeated registration in one
  // process does no harm.
  registerResponseClasses();
  std::vector<host::Value> ignored = {host::Value("")};
  // The name is in capitals on purpose: classes, like the methods called below, are found without
  // regard to case.
  host::Ref<host::Object> r = host::createObject("QXRESPONSESTRINGNOBUFFER", ignored);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->isA("qxResponse"));

  host::Value result;
  std::vector<host::Value> header = {host::Value("Customer List")};
  ASSERT_EQ(r->callMethod("htmlheader", header, result), host::CallStatus::Ok);
  // The second argument is noOutput: the text comes back in result and must be absent from the
  // page compared below.
  std::vector<host::Value> write = {host::Value("<p>"), host::Value(true)};
  ASSERT_EQ(r->callMethod("Write", write, result), host::CallStatus::Ok);
  EXPECT_EQ(result.str(), "<p>");
  // An inherited method, called by name on the derived object; the number 5 must arrive in the
  // markup as text.
  std::vector<host::Value> box = {host::Value("q"), host::Value(5), host::Value(0)};
  ASSERT_EQ(r->callMethod("FormTextBox", box, result), host::CallStatus::Ok);
  std::vector<host::Value> none;
  ASSERT_EQ(r->callMethod("GetOutput", none, result), host::CallStatus::Ok);
  EXPECT_EQ(result.str(), kDefaultHeader +
                              bytes("<HTML>{CRLF}<HEAD><TITLE>Customer List</TITLE></HEAD>{CRLF}"
                                    "{CRLF}<BODY >{CRLF}<FONT FACE=\"Verdana\"><H1>Customer "
                                    "List</H1></Font><HR>{CRLF}") +
                              "<INPUT TYPE=\"INPUT\" NAME=\"q\" VALUE=\"5\" SIZE=\"20\">");
  // GetOutput left the text in place, so the property still equals the result; the base class has
  // no cOutput, and asking for it gives null.
  EXPECT_EQ(r->get("cOutput").str(), result.str());
  EXPECT_TRUE(host::make<qxResponse>()->get("cOutput").isNull());

  // A header builder bound to the response by CREATEOBJECT("qxHTTPHeader", response).
  std::vector<host::Value> target = {host::Value(r)};
  host::Ref<host::Object> h = host::createObject("qxHTTPHeader", target);
  ASSERT_TRUE(h);
  EXPECT_TRUE(h->get("lPassedHTMLObject").logical());
  // lPassedHTMLObject tells the two kinds of builder apart: true when a response was passed in,
  // false when the builder made its own.
  host::Ref<host::Object> unbound = host::createObject("qxHTTPHeader");
  ASSERT_TRUE(unbound);
  EXPECT_FALSE(unbound->get("lPassedHTMLObject").logical());
  ASSERT_TRUE(unbound->get("oHTML").isObject()) << "an unbound builder has its own response";
  EXPECT_TRUE(unbound->get("oHTML").object()->isA("qxResponseStringNoBuffer"));
  // An argument that is no response refuses the creation: the reference is null and err says why.
  std::vector<host::Value> badTarget = {host::Value("not a response")};
  host::Error err;
  EXPECT_FALSE(host::createObject("qxHTTPHeader", badTarget, &err));
  EXPECT_EQ(err.number, host::kErrInvalidArgument);

  // A lookup is enough for these, which the test does not create by name.
  for (const char* name : {"qxResponse", "qxResponseFile", "qxResponseString", "qxHTMLHeader"})
    EXPECT_TRUE(host::ClassTable::global().find(name)) << name;
}

}  // namespace
