// RostaviaApp's server: start directory, settings, routing and the error routine.
#include "app/rostavia_app_server.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/error_handler.h"
#include "app/rostavia_config.h"
#include "app/start_directory.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/file_io.h"
#include "host/sys/ini_file.h"
#include "host/sys/test_dir.h"
#include "hosting/loader.h"
#include "http/request_message.h"
#include "server/entries.h"
#include "server/request_log.h"

namespace app {
namespace {

// Gives each test its own start directory, settings registry and runtime. Entries and the error
// routine are shared by the whole process, so a test that sets them has to clear them again.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    varnex::loadComponents();
    registerApplicationClasses();
    ::setenv("VARNEX_REGISTRY", (dir_ / "registry.ini").c_str(), 1);
    std::string error;
    home_ = prepareStartDirectory(dir_ / "home", &error);
    // A failure here keeps the test body from running, so the tests may use home_ without checking
    // it.
    ASSERT_TRUE(home_) << error;
  }
  void TearDown() override {
    // The error routine is static and would otherwise still be in place for the next test.
    server::qxServer::setErrorRoutine({});
    ::unsetenv("VARNEX_REGISTRY");
  }

  // Starts a server on the prepared directory. The start path is set before Init because the
  // settings file and the data directory are located from it. EXPECT is used since a gtest ASSERT
  // cannot stand in a function that returns a value.
  host::Ref<RostaviaAppServer> start() {
    auto s = host::make<RostaviaAppServer>();
    s->lComObject = true;
    s->setStartPath(home_->path);
    EXPECT_TRUE(s->Init());
    return s;
  }
  // Sends one request through ProcessHit and returns the whole reply. The message carries only the
  // two variables that routing looks at, the query string and the physical path.
  std::string hit(RostaviaAppServer& s, const std::string& query, const std::string& path) {
    std::string m =
        http::buildMessage({{"QUERY_STRING", query}, {"PHYSICAL_PATH", path}}, "", true);
    return s.ProcessHit(m);
  }

  // The order of these members matters: scope_ needs rt_ to exist, and since members are destroyed
  // in reverse, the runtime is gone before the directory is.
  host::sys::TestDir dir_;
  std::optional<StartDirectory> home_;
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
};

// Checks the settings twice, first in the file as written and then as the started server sees
// them, so a fault in writing can be told from one in reading.
TEST_F(AppTest, FirstRunWritesReadableSettingsThatTheServerReads) {
  host::sys::IniFile ini;
  ASSERT_TRUE(ini.load(home_->path + "RostaviaApp.ini"));
  EXPECT_EQ(ini.get("Main", "cTempFilePath", ""), home_->path + "temp/");
  EXPECT_EQ(ini.get("Main", "nScriptMode", ""), "3");
  EXPECT_EQ(ini.get("RVProcess", "cHTMLPagePath", ""), home_->path + "wwwroot/");
  auto s = start();
  EXPECT_EQ(s->cAppName, "RostaviaApp");
  EXPECT_EQ(s->cAppIniFile, home_->path + "RostaviaApp.ini");
  EXPECT_EQ(s->cTempFilePath, home_->path + "temp/");
  EXPECT_TRUE(s->oConfig->isA("RostaviaAppConfig"));
  host::Value rv = s->oConfig->get("oRVProcess");
  ASSERT_TRUE(rv.isObject());
  EXPECT_EQ(rv.object()->get("cHTMLPagePath").str(), home_->path + "wwwroot/");
}

TEST_F(AppTest, RoutesByParameterThenExtension) {
  // The entries below hold a reference to this vector, so they must be removed before the test
  // ends.
  std::vector<std::string> ran;
  server::registerEntry("rvprocess", [&](server::qxServer& s) {
    ran.push_back("rvprocess");
    s.cOutput = "HTTP/1.1 200 OK\r\n\r\nmember list";
  });
  // Replaces the real SOAP entry that registerApplicationClasses put in place during SetUp, so the
  // test sees only the routing.
  server::registerEntry("qxsoap", [&](server::qxServer& s) {
    ran.push_back("qxsoap");
    s.cOutput = "HTTP/1.1 200 OK\r\n\r\nsoap";
  });
  server::registerEntry("qxmaint", [&](server::qxServer& s) {
    ran.push_back("qxmaint");
    s.cOutput = "HTTP/1.1 200 OK\r\n\r\nmaintenance";
  });
  auto s = start();
  struct Case {
    const char* query;
    const char* path;
    const char* expect;  // the entry that ran, "unhandled", or "scriptmap" (the page's own answer)
  };
  // The cases cover a parameter with and without text after the ~, mixed case in names and
  // extensions, and extensions matched whole or by the prefix VX. HCB does not begin with VX, so
  // it reaches the script map through the route for compiled pages. An unknown parameter on an
  // .htm page finds no route at all.
  const Case cases[] = {
      {"rvprocess~Login", "/x.htm", "rvprocess"},
      {"RvProcess", "/x.htm", "rvprocess"},
      {"", "/MemberEdit.drav", "rvprocess"},
      {"", "/Service.QXSOAP", "qxsoap"},
      {"", "/page.htm", "unhandled"},
      {"qxmaint~ShowLog", "/x.htm", "qxmaint"},
      {"nosuchentry~ShowLog", "/x.htm", "unhandled"},
      {"", "/page.vxs", "scriptmap"},
      {"", "/page.HCB", "scriptmap"},
      {"", "/page.vx", "scriptmap"},
      {"", "/page.vxq", "scriptmap"},
  };
  for (const auto& c : cases) {
    ran.clear();
    std::string reply = hit(*s, c.query, c.path);
    if (std::string(c.expect) == "unhandled") {
      EXPECT_TRUE(ran.empty()) << c.query << " " << c.path;
      EXPECT_NE(reply.find("Unhandled Request"), std::string::npos) << c.query << " " << c.path;
    } else if (std::string(c.expect) == "scriptmap") {
      // The missing page answers for itself: the error table or the template's missing file.
      EXPECT_TRUE(ran.empty()) << c.path;
      EXPECT_EQ(reply.find("Unhandled Request"), std::string::npos) << c.path << reply;
      EXPECT_NE(reply.find("page."), std::string::npos) << c.path << reply;
    } else {
      ASSERT_EQ(ran.size(), 1u) << c.query << " " << c.path;
      EXPECT_EQ(ran[0], c.expect);
    }
  }
  // An empty function takes the place of each lambda, which would otherwise refer to ran after it
  // is gone. The next SetUp registers the real qxsoap entry again.
  server::registerEntry("rvprocess", {});
  server::registerEntry("qxsoap", {});
  server::registerEntry("qxmaint", {});
}

TEST_F(AppTest, AnUncaughtErrorIsLoggedAndAnsweredAndTheServerGoesOn) {
  server::qxServer::setErrorRoutine(ErrorHandler);
  server::registerEntry("rvprocess", [](server::qxServer&) {
    // Fills in routine, line and code by hand, since no script runs here; the logged text is
    // compared with them further down.
    host::Error e = host::makeError(host::kErrVariableNotFound, "lcMissing");
    e.routine = "QUERYMEMBERS";
    e.line = 12;
    e.code = "? lcMissing";
    host::Runtime::current()->raise(e);
  });
  auto s = start();
  std::string reply = hit(*s, "rvprocess~QueryMembers", "/x.htm");
  EXPECT_NE(reply.find("Processing Error"), std::string::npos);
  EXPECT_NE(reply.find("Message: Variable 'lcMissing' is not found."), std::string::npos) << reply;

  // Pending log entries are written out before the table is read through its cursor.
  ASSERT_TRUE(s->requestLog().flush());
  host::data::Cursor* log = host::data::dataSession(rt_).find("CGILOG");
  ASSERT_TRUE(log);
  host::Error err;
  // The error's entry is expected in the first record; the count of 2 below covers the request's
  // own entry.
  ASSERT_TRUE(log->goTop(err));
  host::Value query, address, flag;
  log->field("QUERYSTR", query, err);
  log->field("REMOTEADDR", address, err);
  log->field("ERROR", flag, err);
  EXPECT_EQ(
      query.str(),
      "Processing Error<br>\r\n\r\nrvprocess~QueryMembers\r\n\r\n\r\n<PRE>\r\nError:         12\r\n"
      "Message: Variable 'lcMissing' is not found.\r\nCode: ? lcMissing\r\nProgram: "
      "QUERYMEMBERS\r\n"
      "Line No:         12\r\n</PRE>");
  // The request names no remote address, and the log shows "Local" for it.
  EXPECT_EQ(address.str(), "Local");
  EXPECT_TRUE(flag.logical());
  EXPECT_EQ(log->recordCount(), 2) << "the request itself is logged too";

  // The same server object takes the next request, which shows that the raised error did not end
  // it.
  server::registerEntry("rvprocess",
                        [](server::qxServer& srv) { srv.cOutput = "HTTP/1.1 200 OK\r\n\r\nfine"; });
  EXPECT_NE(hit(*s, "rvprocess~HelloWorld", "/x.htm").find("fine"), std::string::npos);
  server::registerEntry("rvprocess", {});
}

}  // namespace
}  // namespace app
