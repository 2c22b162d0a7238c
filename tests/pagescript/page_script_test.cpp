// Script pages end to end: conversion, the three modes, errors with page line numbers, headers
// written by pages, missing page libraries and the bulk compiler.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "host/sys/test_dir.h"
#include "hosting/loader.h"
#include "http/response_string_no_buffer.h"
#include "script/host_script.h"
#include "script/script_response.h"
#include "script/vxscompile.h"

namespace fs = std::filesystem;

namespace {

// Runs script pages through a response object and through the script class itself, and compares
// the rendered text, the files left behind and the error tables. The fixture gives each test its
// own web and tmp directories and a current runtime. A page is written with page(), rendered with
// expand() in mode 3 (from memory), mode 1 (convert, compile and run) or mode 2 (run the compiled
// file), and the directories are then listed to see what was kept. Compiled files therefore pass
// from a mode 1 run to a later mode 2 run within a test.
constexpr std::string_view kHandlerHeader = "HTTP/1.1 200 OK\r\nContent-type: text/html\r\n\r\n";

class PageScript : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { varnex::loadComponents(); }

  // TMPDIR points into the test directory so that scratch files can be counted with
  // filesIn("tmp"). The old value is kept first because the environment belongs to the whole test
  // process.
  void SetUp() override {
    savedTmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    fs::create_directory(temp.path() + "/tmp");
    setenv("TMPDIR", (temp.path() + "/tmp").c_str(), 1);
    fs::create_directory(temp.path() + "/web");
  }
  void TearDown() override {
    // An empty saved value stands for "was not set", so the variable is removed rather than set to
    // an empty string.
    if (savedTmp_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", savedTmp_.c_str(), 1);
  }

  std::string page(const std::string& name, const std::string& text) {
    std::string path = temp.path() + "/web/" + name;
    EXPECT_TRUE(host::sys::writeFile(path, text));
    return path;
  }
  // What the handler's response holds after ExpandScript of the page in the mode.
  std::string expand(const std::string& pageOrText, int mode, bool isText = false,
                     std::string_view header = {}) {
    // A new handler for each call, so nothing carries over from an earlier rendering. The header
    // goes in before the page runs, as a real handler would have written it, and the page may then
    // replace it.
    auto handler = host::make<qxResponseStringNoBuffer>();
    handler->Write(header);
    EXPECT_EQ(
        handler->ExpandScript(pageOrText, host::Value(mode), host::Value("none"), isText).text(),
        ".T.");
    // ExpandScript returned just .T.; the page text itself was added to the handler's output.
    return handler->cOutput;
  }
  std::vector<std::string> filesIn(const std::string& sub) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(temp.path() + "/" + sub))
      names.push_back(e.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted to compare with fixed
    // lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  host::sys::TestDir temp;
  // Declared before scope, which refers to it: members are destroyed in reverse, so the scope ends
  // while the runtime still exists.
  host::Runtime rt;
  host::RuntimeScope scope{rt};

 private:
  std::string savedTmp_;
};

// The code blocks cut this page into four text blocks, two of them empty: nothing before the first
// code, "Hello Bob! 6" (x is 2, times 3), " VIP", and nothing after ENDIF. Each gives a line break
// plus its text, which is why the output starts with two breaks and ends with one.
const std::string kPage = "<% x = 2 %>Hello <%= cName %>! <%=x*3%><% IF lVip %> VIP<% ENDIF %>";
// Every text block line starts with a line break, as text merge writes lines.
const std::string kPageOutput = "\r\n\r\nHello Bob! 6\r\n VIP\r\n";

TEST_F(PageScript, EveryModeRunsThePageInTheHandlersScope) {
  // The page sees these variables because they are private to a caller further up, the position a
  // handler method has when it expands a page.
  host::PrivateFrame handler;
  handler.declare("cName", host::Value("Bob"));
  handler.declare("lVip", host::Value(true));
  std::string file = page("hello.vxs", kPage);

  // Mode 3 has to come first: the file list after it would otherwise hold what mode 1 leaves
  // behind.
  EXPECT_EQ(expand(file, 3), kPageOutput);
  EXPECT_EQ(filesIn("web"), std::vector<std::string>{"hello.vxs"}) << "mode 3 writes nothing";

  EXPECT_EQ(expand(file, 1), kPageOutput);
  EXPECT_EQ(filesIn("web"), (std::vector<std::string>{"hello.hcb", "hello.vxs", "hello.vxt"}));
  std::string generated = host::sys::readFile(temp.path() + "/web/hello.vxt").value();
  // The .vxt file is the converted page under a function line made from the file name, here
  // __hello.
  EXPECT_EQ(generated, "FUNCTION __hello\r\n" + convertScriptPage(kPage));

  // Relies on the hello.hcb that the mode 1 run above has written.
  EXPECT_EQ(expand(file, 2), kPageOutput);
  EXPECT_EQ(expand(kPage, 3, /*isText=*/true), kPageOutput);
  EXPECT_EQ(expand(file, 7), "") << "other modes render nothing";
  for (int other : {0, 4, 7, -1}) {
    EXPECT_EQ(expand(file, other), "") << "mode " << other << " renders nothing";
    EXPECT_EQ(expand(kPage, other, /*isText=*/true), "") << "mode " << other << ", page text";
  }

  // Neither the page's variables nor its output files outlive the page.
  EXPECT_EQ(host::lang::typeOf(rt, "x"), 'U');
  EXPECT_TRUE(filesIn("tmp").empty());
}

TEST_F(PageScript, MarkersAndPlainPages) {
  host::PrivateFrame handler;
  handler.declare("x", host::Value("X"));
  // Blanks inside the marker make no difference to the value.
  EXPECT_EQ(expand("[<%= x %>|<%=x%>]", 3, true), "\r\n[X|X]");
  EXPECT_EQ(expand(page("plain.vxs", "<p>one</p>\r\n<p>two</p>"), 1),
            "\r\n<p>one</p>\r\n<p>two</p>");
  // A file name that is no name still gives a page function that can be called.
  std::string dashed = page("my-page.vxs", "ok");
  EXPECT_EQ(expand(dashed, 1), "\r\nok");
  EXPECT_EQ(expand(dashed, 2), "\r\nok");
  // The dash becomes an underscore. The 21 characters are the function line (18), its line break
  // (2) and the first letter of the converted code.
  EXPECT_EQ(host::sys::readFile(temp.path() + "/web/my-page.vxt").value().substr(0, 21),
            "FUNCTION __my_page\r\nT");
  // Literal text is merged as well.
  EXPECT_EQ(expand("a <<x>> b", 3, true), "\r\na X b");
  // An empty marker leaves the markers after it as code lines ("=" with no expression).
  std::string failed = expand("<%= x %><%= %><%= x %>", 3, true);
  EXPECT_NE(failed.find("Scripting Error"), std::string::npos) << failed;
  // The table prints numbers right-aligned in ten columns, here eight blanks and "10".
  EXPECT_NE(failed.find("<TD>        10</TD>"), std::string::npos) << failed;
}

TEST_F(PageScript, PagesMayWriteTheirOwnHeader) {
  // The redirect drops both the handler's header and "before", while text after the redirect is
  // still written behind the new header.
  std::string redirect = page("go.vxs", "before<% Response.Redirect('/next.vx') %>after");
  // The empty text block in front of the code writes a line break of its own. The expected reply
  // starts with the status line all the same, since the header must be the first thing sent.
  std::string custom = page("own.vxs",
                            "<% Response.Write('HTTP/1.0 201 Created' + CHR(13) + CHR(10) + "
                            "CHR(13) + CHR(10)) %>body");
  // Both modes have to treat headers alike, one running from memory and the other from a compiled
  // file.
  for (int mode : {3, 1}) {
    EXPECT_EQ(expand(redirect, mode, false, kHandlerHeader),
              "HTTP/1.0 302 Moved\r\nContent-type: text/html\r\nLocation: /next.vx\r\n\r\n"
              "\r\nafter")
        << "mode " << mode;
    EXPECT_EQ(expand(custom, mode, false, kHandlerHeader), "HTTP/1.0 201 Created\r\n\r\n\r\nbody")
        << "mode " << mode;
  }
  // A page's ordinary output follows the handler's header.
  EXPECT_EQ(expand("<b>hi</b>", 3, true, kHandlerHeader),
            std::string(kHandlerHeader) + "\r\n<b>hi</b>");
}

// The output file starts empty whether it is new or holds something already.
TEST_F(PageScript, AScriptResponseStartsItsFileEmpty) {
  for (const char* before : {"", "stale output"}) {
    std::string file = temp.path() + "/tmp/out.TMP";
    ASSERT_TRUE(host::sys::writeFile(file, before));
    auto response = qxScriptResponse::create(file, nullptr);
    ASSERT_TRUE(response);
    // GetOutput hands back what was written and removes the file, so one path can serve both
    // rounds.
    response->Write("fresh");
    EXPECT_EQ(response->GetOutput(), "fresh") << before;
    EXPECT_FALSE(fs::exists(file));
  }
}

TEST_F(PageScript, ResponseWritesFollowThePageOrder) {
  // Traced: "\r\na", then 2 from the first write, "\r\nb", then c, and a last "\r\n" for the empty
  // text after the final block. Written values get no line break of their own.
  EXPECT_EQ(expand("a<% Response.Write(1 + 1) %>b<% Response.Write('c') %>", 3, true),
            "\r\na2\r\nbc\r\n");
  // Pieces asked back with noOutput are written at once: a script response always writes.
  EXPECT_EQ(expand("<% =Response.Write('x', .T.) %>", 3, true), "\r\nx\r\n");
  // Clear discards what the page wrote so far.
  EXPECT_EQ(expand("gone<% Response.Clear() %>kept", 3, true), "\r\nkept");
}

TEST_F(PageScript, AFailingLineShowsItsLineInThePageSource) {
  // The failing statement is on the fourth line of the page. The table must give that number, not
  // the position in the converted code, where text blocks take up extra lines.
  std::string file = page("fail.vxs",
                          "<html>\r\n"
                          "<% x = 1 %>\r\n"
                          "<p>before</p>\r\n"
                          "<% y = x + 'a' %>\r\n"
                          "<p>after</p>\r\n");
  std::string mode1 = expand(file, 1);
  EXPECT_NE(mode1.find("Line No:</TD><TD>         4</TD>"), std::string::npos) << mode1;
  EXPECT_NE(mode1.find("Error Number:</TD><TD>       107</TD>"), std::string::npos) << mode1;
  // The statement is shown without the blank after the opening marker but with the one before the
  // closing marker.
  EXPECT_NE(mode1.find("<TD>y = x + 'a' </TD>"), std::string::npos) << mode1;
  size_t hr = mode1.find("</TABLE><p><HR>");
  ASSERT_NE(hr, std::string::npos) << mode1;
  // Searching from hr onwards shows that the partial output comes after the error table and not
  // before it.
  EXPECT_NE(mode1.find("<p>before</p>", hr), std::string::npos) << "output up to the failure";
  EXPECT_EQ(mode1.find("after"), std::string::npos);

  // A page that does not compile answers the same way, at the line that opens the block.
  std::string unclosed = expand(page("open.vxs", "<p>\r\n<% IF .T. %>\r\nno end"), 1);
  EXPECT_NE(unclosed.find("IF without ENDIF"), std::string::npos) << unclosed;
  EXPECT_NE(unclosed.find("Line No:</TD><TD>         2</TD>"), std::string::npos) << unclosed;

  // From memory the error table stands alone.
  std::string mode3 = expand(file, 3);
  EXPECT_NE(mode3.find("Line No:</TD><TD>         4</TD>"), std::string::npos) << mode3;
  EXPECT_EQ(mode3.find("before"), std::string::npos);
  EXPECT_TRUE(filesIn("tmp").empty());
}

TEST_F(PageScript, PrecompiledPagesRunWithoutTheirSource) {
  std::string file = page("ver.vxs", "v<%= 1 + 1 %>");
  // Leaves ver.hcb behind, which the mode 2 runs below depend on.
  EXPECT_EQ(expand(file, 1), "\r\nv2");
  // Mode 2 does not compare the compiled page with its source: it still answers v2 after the text
  // has changed, and again once the .vxs and .vxt files are gone.
  page("ver.vxs", "changed");
  EXPECT_EQ(expand(file, 2), "\r\nv2");
  fs::remove(file);
  fs::remove(temp.path() + "/web/ver.vxt");
  EXPECT_EQ(expand(file, 2), "\r\nv2");
}

TEST_F(PageScript, CompiledPagesUnderAnotherExtension) {
  // The setting is global and given in upper case, while the file written has a lower-case
  // extension.
  setCompiledPageExtension("VXC");
  std::string file = page("ext.vxs", "e<%= 2 + 2 %>");
  EXPECT_EQ(expand(file, 1), "\r\ne4");
  EXPECT_EQ(filesIn("web"), (std::vector<std::string>{"ext.vxc", "ext.vxs", "ext.vxt"}));
  EXPECT_EQ(expand(file, 2), "\r\ne4");
  // Put back for the tests that follow, which look for .hcb files. The checks above are EXPECTs,
  // so a failing one still gets here.
  setCompiledPageExtension("HCB");
  EXPECT_TRUE(filesIn("tmp").empty());
}

TEST_F(PageScript, ExpandScriptCanReturnThePage) {
  auto handler = host::make<qxResponseStringNoBuffer>();
  // With noOutput the rendered page is the return value, and the handler's own output has to stay
  // empty.
  host::Value text = handler->ExpandScript("x<%= 1 %>", host::Value(3), host::Value("none"),
                                           /*isText=*/true, /*noOutput=*/true);
  EXPECT_EQ(text.str(), "\r\nx1");
  EXPECT_EQ(handler->cOutput, "");
}

TEST_F(PageScript, MissingPagesAndLibrariesAnswerWithTheErrorTable) {
  std::string missing = temp.path() + "/web/nothere.vxs";
  struct Case {
    int mode;
    std::string named;
  } cases[] = {{3, "nothere.vxs"}, {1, "nothere.vxs"}, {2, "nothere.hcb"}};
  for (const Case& c : cases) {
    std::string out = expand(missing, c.mode);
    EXPECT_NE(out.find("Scripting Error"), std::string::npos) << c.mode << out;
    EXPECT_NE(out.find(c.named), std::string::npos) << c.mode << out;
  }
  // A compiled page that is not a compiled file is refused, not run.
  page("junk.hcb", "not compiled");
  // Mode 2 turns the .vxs name into junk.hcb, so the missing source plays no part in this error.
  std::string junk = expand(temp.path() + "/web/junk.vxs", 2);
  EXPECT_NE(junk.find("Scripting Error"), std::string::npos) << junk;
  // A library that was never loaded fails at the call.
  auto script = host::make<qxHostScript>();
  script->nScriptMode = 2;
  script->cFileName = temp.path() + "/web/nothere.vxs";
  // RenderPage is called directly, without the step that loads the library, and the failure still
  // has to end up in oHTML as an error table.
  script->RenderPage();
  EXPECT_NE(script->oHTML->GetOutput().find("Scripting Error"), std::string::npos);
  EXPECT_TRUE(filesIn("tmp").empty());
}

TEST_F(PageScript, CompilePageCollectsTheListing) {
  auto script = host::make<qxHostScript>();
  script->cFileName = page("bad.vxs", "<% IF .T. %>no end");
  // ConvertPage writes the source that CompilePage then compiles, so the two are called in this
  // order for each page.
  script->ConvertPage();
  EXPECT_FALSE(script->CompilePage());
  EXPECT_NE(
      script->cCompileErrors.find("*********** " + script->cFileName + " Errors *************\r\n"),
      std::string::npos)
      << script->cCompileErrors;
  EXPECT_NE(script->cCompileErrors.find("IF without ENDIF"), std::string::npos);
  // The compiler's listing has been moved into cCompileErrors, and no .err file stays beside the
  // page.
  EXPECT_FALSE(fs::exists(temp.path() + "/web/bad.err"));

  script->cFileName = page("good.vxs", "<%= 1 %>");
  // Emptied so that the check further down sees what the second page adds and not the listing of
  // the first.
  script->cCompileErrors.clear();
  script->lDeleteGeneratedCode = true;
  script->ConvertPage();
  EXPECT_TRUE(script->CompilePage());
  EXPECT_EQ(script->cCompileErrors, "");
  // lDeleteGeneratedCode removes the converted source once it is compiled; the compiled page
  // stays.
  EXPECT_FALSE(fs::exists(temp.path() + "/web/good.vxt"));
  EXPECT_TRUE(fs::exists(temp.path() + "/web/good.hcb"));
}

TEST_F(PageScript, ScriptsReachThePageClassesByName) {
  page("in.vxs", "[<%= 6 * 7 %>]");
  host::PrivateFrame handler;
  handler.declare("cInner", host::Value(temp.path() + "/web/in.vxs"));
  host::Value out;
  host::Error err;
  // Two objects are used, one for each entry point: cbExecute and Execute take page text and
  // return the rendered page, each result starting with its text block's line break.
  ASSERT_TRUE(host::lang::runCode(rt,
                                  "o = CREATEOBJECT('qxHostScript')\n"
                                  "p = CREATEOBJECT('qxHostScript')\n"
                                  "RETURN o.cbExecute('a<%= 1 + 2 %>') + '|' + "
                                  "p.Execute('b<%= 3 %>')",
                                  out, err))
      << err.message;
  EXPECT_EQ(out.str(), "\r\na3|\r\nb3");
  // A page inside a page: the inner page's output lands where it was asked for.
  EXPECT_EQ(expand("A<% Response.ExpandScript(m.cInner, 3, 'none') %>C", 3, true),
            "\r\nA\r\n[42]\r\nC");
  EXPECT_TRUE(filesIn("tmp").empty()) << "Execute removes its scratch page";
}

TEST_F(PageScript, SavedCodeAndTheEditorOnlyWithADisplay) {
  auto script = host::make<qxHostScript>();
  script->lSaveCode = true;
  script->cbExecute("saved");
  // The saved file holds the converted code without a function line, unlike the .vxt files of mode
  // 1.
  EXPECT_EQ(host::sys::readFile(temp.path() + "/tmp/TEMP_VXS.hsc").value(),
            convertScriptPage("saved"));
  fs::remove(temp.path() + "/tmp/TEMP_VXS.hsc");

  std::vector<std::string> opened;
  // Stands in for the editor and notes the file name and the selected text. It refers to a local
  // vector, so it has to be taken out again before the test returns.
  setPageEditor([&](const std::string& file, const std::string& selection) {
    opened.push_back(host::sys::justFileName(file) + ":" + selection);
  });
  std::string savedDisplay = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  // Both variables are cleared because either one can announce a display.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  auto failing = host::make<qxHostScript>();
  failing->cFileName = page("edit.vxs", "<% ? 1 + 'a' %>");
  failing->lEditErrors = true;
  failing->ConvertPage();
  failing->lAlwaysUnloadScript = true;
  failing->nScriptMode = 1;
  failing->RenderPage();
  EXPECT_TRUE(opened.empty()) << "headless: no editor";
  setenv("DISPLAY", ":99", 1);
  // The same object renders again; the difference from the call above is that DISPLAY is now set.
  // The selected text is the failing statement with its trailing blank.
  failing->RenderPage();
  EXPECT_EQ(opened, std::vector<std::string>{"edit.vxs:? 1 + 'a' "});
  if (savedDisplay.empty())
    unsetenv("DISPLAY");
  else
    setenv("DISPLAY", savedDisplay.c_str(), 1);
  setPageEditor({});
}

// Runs a shell command and returns its exit code, with standard error merged into out. The result
// is -1 when the command cannot be started or does not exit normally, such as when a signal ends
// it.
int run(const std::string& command, std::string& out) {
  out.clear();
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[512];
  // Reads to the end before pclose, so a command with much output does not block on a full pipe.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PageScript, BulkCompilerCollectsTheErrorsOfEveryPage) {
  page("one.vxs", "<%= 1 %>");
  // The pattern *.vxs matches this name as well, which makes three pages, and its compiled file
  // keeps the spelling "Two".
  page("Two.VXS", "<%= 2 %>");
  page("broken.vxs", "<% DO WHILE .T. %>");
  page("other.txt", "<% not a page");
  int pages = 0;
  std::string errors = vxscompile(temp.path() + "/web/*.vxs", &pages);
  EXPECT_EQ(pages, 3);
  EXPECT_NE(errors.find("broken.vxs Errors"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("one.vxs"), std::string::npos) << errors;
  EXPECT_TRUE(fs::exists(temp.path() + "/web/one.hcb"));
  EXPECT_TRUE(fs::exists(temp.path() + "/web/Two.hcb"));
  EXPECT_FALSE(fs::exists(temp.path() + "/web/other.hcb"));

  std::string out;
  // The quotes keep the shell from expanding the star, so the program receives the pattern itself.
  std::string spec = "'" + temp.path() + "/web/*.vxs'";
  EXPECT_EQ(run(std::string(VXSCOMPILE_PROGRAM) + " " + spec, out), 1);
  EXPECT_NE(out.find("broken.vxs Errors"), std::string::npos) << out;
  EXPECT_EQ(run(std::string(VARNEX_PROGRAM) + " compile " + spec, out), 1);
  EXPECT_NE(out.find("broken.vxs Errors"), std::string::npos) << out;
  // With the one bad page gone the exit code changes from 1 to 0. A pattern that matches no page
  // counts as a failure again.
  fs::remove(temp.path() + "/web/broken.vxs");
  EXPECT_EQ(run(std::string(VARNEX_PROGRAM) + " compile " + spec, out), 0) << out;
  EXPECT_EQ(run(std::string(VXSCOMPILE_PROGRAM) + " '" + temp.path() + "/web/*.none'", out), 1);
  EXPECT_NE(out.find("no page matches"), std::string::npos) << out;
}

}  // namespace
