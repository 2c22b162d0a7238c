// Script-mapped requests through a real server object in automation mode: what runs in each
// script mode and which files it leaves, templates, session cookies, the unsupported-map page
// and the compiled-page extension setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "host/core/object.h"
#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "hosting/loader.h"
#include "http/request_message.h"
#include "process/script_maps.h"
#include "script/host_script.h"
#include "server/server.h"

namespace process {
namespace {

namespace fs = std::filesystem;

// Drives a server object in automation mode over pages written to a temporary web directory, then
// checks the replies and the files left there. SetUp builds a fresh server for each test, page
// writes a source file, and request turns a file name, script mode and optional cookie into a
// message that ProcessHit answers with the reply text. webFiles and sessionCookie then show what a
// request left on disk and which session it handed out. Two tests call the script map functions
// directly instead of going through ProcessHit.
class ScriptMaps : public ::testing::Test {
 protected:
  void SetUp() override {
    varnex::loadComponents();
    registerScriptMaps();
    savedTmp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    // TMPDIR points inside the test directory but outside web/, so temporary files made through it
    // cannot disturb the exact listings of web/ that the tests compare.
    fs::create_directory(dir_.path() + "/tmp");
    setenv("TMPDIR", (dir_.path() + "/tmp").c_str(), 1);
    fs::create_directory(dir_.path() + "/web");
    server_ = host::make<server::qxServer>();
    server_->lComObject = true;
    server_->lShowServerForm = false;
    server_->lLogToFile = false;
    server_->setStartPath(dir_.path());
    server_->cTempFilePath = dir_.path() + "/";
    ASSERT_TRUE(server_->Init());
  }
  void TearDown() override {
    // The server goes first, while the runtime scope is still active and TMPDIR still names the
    // test directory.
    server_.reset();
    if (savedTmp_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", savedTmp_.c_str(), 1);
  }

  std::string page(const std::string& name, const std::string& text) {
    std::string path = dir_.path() + "/web/" + name;
    EXPECT_TRUE(host::sys::writeFile(path, text));
    return path;
  }
  // The reply to a request for the file name below web/ in the script mode.
  std::string request(const std::string& name, int mode = 3, const std::string& cookie = {}) {
    server_->nScriptMode = mode;
    std::vector<http::ServerVariable> vars = {{"QUERY_STRING", "a=1"},
                                              {"PHYSICAL_PATH", dir_.path() + "/web/" + name}};
    // Without a cookie the variable is left out altogether, so the request looks like a browser's
    // first visit.
    if (!cookie.empty()) vars.push_back({"HTTP_COOKIE", cookie});
    std::string message = http::buildMessage(vars, "", true);
    return server_->ProcessHit(message);
  }
  std::vector<std::string> webFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path() + "/web"))
      names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorted names can be compared with a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }
  // Empty text means that the reply sets no session cookie, which the tests take as the sign that
  // the caller's session was kept.
  static std::string sessionCookie(const std::string& reply) {
    std::smatch m;
    static const std::regex cookie("Set-Cookie: QXSESSIONID=([A-Za-z0-9]+)");
    return std::regex_search(reply, m, cookie) ? m[1].str() : std::string();
  }

  host::sys::TestDir dir_;
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
  host::Ref<server::qxServer> server_;

 private:
  std::string savedTmp_;
};

using Files = std::vector<std::string>;

TEST_F(ScriptMaps, TheScriptModeDecidesWhatRunsAndWhatIsWritten) {
  page("hello.vxs", "Hello <%= 6 * 7 %>");
  std::string reply = request("hello.vxs", 3);
  EXPECT_NE(reply.find("Hello 42"), std::string::npos) << reply;
  EXPECT_EQ(webFiles(), Files{"hello.vxs"}) << "mode 3 writes nothing next to the page";

  // Mode 1 gives the same output but leaves a .vxt and a .hcb beside the page; the mode 2 requests
  // below depend on them.
  reply = request("hello.vxs", 1);
  EXPECT_NE(reply.find("Hello 42"), std::string::npos) << reply;
  EXPECT_EQ(webFiles(), (Files{"hello.hcb", "hello.vxs", "hello.vxt"}));

  // After the page changes, mode 2 and requests for the compiled page still run what was made.
  page("hello.vxs", "Changed");
  EXPECT_NE(request("hello.vxs", 2).find("Hello 42"), std::string::npos);
  EXPECT_NE(request("hello.hcb", 2).find("Hello 42"), std::string::npos);
  EXPECT_NE(request("hello.hcb", 1).find("Hello 42"), std::string::npos)
      << "the .vxt is not rewritten";
  EXPECT_NE(request("hello.hcb", 3).find("Hello 42"), std::string::npos);
  // Mode 3 works from the source, so it shows the new text although the old .hcb is still there.
  // Mode 1 has to come last: it makes the page anew, and the checks for the old text could not
  // follow it.
  EXPECT_NE(request("hello.vxs", 3).find("Changed"), std::string::npos);
  EXPECT_NE(request("hello.vxs", 1).find("Changed"), std::string::npos);

  // Every script page gets the handler's header with an immediate expiry.
  EXPECT_EQ(reply.rfind("HTTP/1.", 0), 0u) << reply;
  // reply still holds the first mode 1 answer, since the requests after it were checked without
  // being stored.
  EXPECT_NE(reply.find("Expires:"), std::string::npos) << reply;
}

TEST_F(ScriptMaps, MissingPagesAnswerWithTheErrorTable) {
  for (int mode : {1, 2, 3}) {
    std::string reply = request("nothere.vxs", mode);
    EXPECT_NE(reply.find("Scripting Error"), std::string::npos) << "mode " << mode << ": " << reply;
    // The text searched for stops at the dot, so the check holds whichever extension the message
    // names.
    EXPECT_NE(reply.find("nothere."), std::string::npos) << reply;
  }
  // Not even mode 1, which writes files for a page that exists, leaves anything behind for a
  // missing one.
  EXPECT_EQ(webFiles(), Files{});
}

TEST_F(ScriptMaps, OtherVxExtensionsAreTemplates) {
  // Both expression forms are evaluated in a template: the upper-cased extension of the physical
  // path gives VXQ, and the double-angle form gives 5.
  page("note.vxq", "<p><%= UPPER(JUSTEXT(request.GetPhysicalPath())) %> <<2 + 3>></p>");
  page("note.vx", "<p><%= UPPER(JUSTEXT(request.GetPhysicalPath())) %></p>");
  EXPECT_NE(request("note.vxq").find("<p>VXQ 5</p>"), std::string::npos);
  EXPECT_NE(request("note.vx").find("<p>VX</p>"), std::string::npos);
  // A missing template has a message of its own, unlike the error table of a missing .vxs page.
  EXPECT_NE(request("gone.vxq").find("Can't find or open page"), std::string::npos);
}

TEST_F(ScriptMaps, EveryRequestWithoutAValidSessionCookieGetsANewSession) {
  page("who.vxs", "id=<%= session.cSessionId %>");
  page("who.vxq", "id=<%= session.cSessionId %>");
  for (const char* name : {"who.vxs", "who.vxq"}) {
    SCOPED_TRACE(name);
    std::string first = request(name);
    std::string id = sessionCookie(first);
    // The test must stop here without a cookie: with an empty id the next search would be for a
    // bare "id=", which the page prints in any case.
    ASSERT_EQ(id.size(), 9u) << first;
    EXPECT_NE(first.find("id=" + id), std::string::npos) << "the page sees its session";

    std::string again = request(name, 3, "QXSESSIONID=" + id);
    EXPECT_EQ(sessionCookie(again), "") << again;
    EXPECT_NE(again.find("id=" + id), std::string::npos);

    // NoSuchOne has nine characters like a real id, so its length alone does not give it away as
    // invalid.
    std::string stale = sessionCookie(request(name, 3, "QXSESSIONID=NoSuchOne"));
    EXPECT_EQ(stale.size(), 9u);
    EXPECT_NE(stale, id);
  }
  EXPECT_TRUE(fs::exists(dir_.path() + "/qxSession.db")) << "sessions live in the start directory";
}

TEST_F(ScriptMaps, OtherExtensionsGetTheUnsupportedPage) {
  // runScriptMaps is called without ProcessHit around it, so the test fills the request object and
  // empties the output itself.
  server_->oRequest->InitializeRequest(http::buildMessage(
      {{"QUERY_STRING", "x=1"}, {"PHYSICAL_PATH", dir_.path() + "/web/page.txt"}}, "", true));
  server_->cOutput.clear();
  ASSERT_TRUE(runScriptMaps(*server_));
  EXPECT_NE(server_->cOutput.find("<title>Invalid or unsupported scriptmap</title>"),
            std::string::npos)
      << server_->cOutput;
}

TEST_F(ScriptMaps, TheCompiledPageExtensionIsASetting) {
  // A usable value is upper-cased and loses a leading dot, so ".Pag" gives PAG. The default HCB
  // replaces an empty value, the page extensions VXS and VXT in either case, and values with path
  // characters, a blank or too many characters.
  struct Case {
    const char* value;
    const char* expected;
  } cases[] = {{"", "HCB"},    {"vxc", "VXC"},  {".Pag", "PAG"}, {"VXS", "HCB"},
               {"vxt", "HCB"}, {"../x", "HCB"}, {"a b", "HCB"},  {"TOOLONGEXT", "HCB"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    auto config = host::make<host::Empty>();
    config->addProperty("cCompiledPageExtension", host::Value(c.value));
    server_->oConfig = config;
    EXPECT_EQ(compiledPageExtensionSetting(*server_), c.expected);
  }
  // Settings without the field: the key of the settings file's section.
  server_->cAppIniFile = dir_.path() + "/app.ini";
  host::sys::writeFile(server_->cAppIniFile, "[Main]\r\ncCompiledPageExtension=pgc\r\n");
  server_->oConfig = host::make<host::Empty>();
  // The value from the settings file is upper-cased in the same way: pgc gives PGC.
  EXPECT_EQ(compiledPageExtensionSetting(*server_), "PGC");
  server_->oConfig.reset();
}

}  // namespace
}  // namespace process
