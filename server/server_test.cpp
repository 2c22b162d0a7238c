// qxServer: start-up settings, the request cycle in both modes, the default routing's safe
// class creation, the no-output page, saved request files and the transaction hooks.
#include "server/server.h"

#include <gtest/gtest.h>

#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "server/request_log.h"
#include "server/request_log_writer.h"

#include <filesystem>
#include <fstream>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "host/sys/system.h"
#include "http/request_message.h"
#include "server/embed_page.h"
#include "server/entries.h"
#include "server/file_timer.h"
#include "server/standard_page.h"

namespace server {
namespace {

// Counts the Init calls of the test classes, so a test can tell whether routing created an object.
// It is global and therefore reset in SetUp.
int gCreated = 0;

// Stands in for the process base class of the process layer: the routing needs only its name.
class qxProcess : public host::Custom {
  HOST_CLASS(qxProcess, host::Custom)
 public:
  host::Ref<qxServer> oServer;
  // Receives the server that routed the request. The derived classes inherit it, so their creation
  // is counted too.
  bool Init(host::Ref<qxServer> server) {
    oServer = server;
    ++gCreated;
    return true;
  }
  virtual void Process() {}
};
HOST_DEFINE_CLASS(qxProcess, "qxProcess")
void qxProcess::describe(host::ClassBuilder<qxProcess>& c) {
  c.method("Init", &qxProcess::Init).method("Process", &qxProcess::Process);
}

// Writes its method name (the second parameter) as the page, or nothing for "silent".
class EchoProcess : public qxProcess {
  HOST_CLASS(EchoProcess, qxProcess)
 public:
  void Process() override {
    // Parameters are split at "~": in "EchoProcess~Hello" the first is the class and the second,
    // "Hello", the method.
    std::string method = oServer->oRequest->QueryParm(2);
    if (method == "silent") return;
    oServer->deliverOutput("HTTP/1.1 200 OK\r\nContent-type: text/plain\r\n\r\n" + method);
  }
};
HOST_DEFINE_CLASS(EchoProcess, "EchoProcess")
void EchoProcess::describe(host::ClassBuilder<EchoProcess>& c) {
  // Only Process is listed; Init is described by qxProcess.
  c.method("Process", &EchoProcess::Process);
}

// Not a process: the URL must not be able to create it.
class Bystander : public host::Custom {
  HOST_CLASS(Bystander, host::Custom)
 public:
  // Has the same method names as a process class, so its base class is what tells it apart. The
  // comma expression counts the call and returns true.
  bool Init() { return ++gCreated, true; }
  void Process() {}
};
HOST_DEFINE_CLASS(Bystander, "Bystander")
void Bystander::describe(host::ClassBuilder<Bystander>& c) {
  c.method("Init", &Bystander::Init).method("Process", &Bystander::Process);
}

// Fails with a host error that it leaves uncaught.
class FailingProcess : public qxProcess {
  HOST_CLASS(FailingProcess, qxProcess)
 public:
  void Process() override {
    // Nothing here catches the error, so it is left to the server's request cycle to end the
    // request.
    host::Runtime::current()->raise(host::makeError(host::kErrTypeMismatch));
  }
};
HOST_DEFINE_CLASS(FailingProcess, "FailingProcess")
void FailingProcess::describe(host::ClassBuilder<FailingProcess>& c) {
  c.method("Process", &FailingProcess::Process);
}

// Counts how each transaction ended, so the tests can check that exactly one of the two calls was
// made.
class Context : public qxObjectContext {
 public:
  int complete = 0, abort = 0;
  void SetComplete() override { ++complete; }
  void SetAbort() override { ++abort; }
};

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() /
           ("server_test_" + std::to_string(host::sys::processId()));
    std::filesystem::create_directories(dir_);
    // The class table is global and routing finds classes by name in it, so these must be added
    // before the first request.
    host::ClassTable::global().add<qxProcess>();
    host::ClassTable::global().add<EchoProcess>();
    host::ClassTable::global().add<Bystander>();
    host::ClassTable::global().add<FailingProcess>();
    registerServerClasses();
    gCreated = 0;
  }
  void TearDown() override {
    RequestLogWriter::stopAll();  // the log writer must be done with the directory first
    std::filesystem::remove_all(dir_);
  }

  // Sets the fields before Init, which acts on them. Even with lShowServerForm off, Init makes a
  // window in desktop mode.
  host::Ref<qxServer> start(bool automation) {
    auto s = host::make<qxServer>();
    s->lComObject = automation;
    s->lShowServerForm = false;
    s->setStartPath(dir_.string());
    // Init keeps this path as long as the configuration names none. The separator is added by hand
    // because dir_ has none at its end.
    s->cTempFilePath = dir_.string() + "/";
    EXPECT_TRUE(s->Init());
    return s;
  }
  // Builds the text a connector would send, with "a=1" as the form data. The output file is named
  // only when a test asks for one, as file mode does.
  std::string message(const std::string& query, const std::string& path = "/x.drav",
                      const std::string& output = {}) {
    std::vector<http::ServerVariable> vars = {
        {"QUERY_STRING", query}, {"PHYSICAL_PATH", path}, {"vxConfig", "/etc/vx.ini"}};
    if (!output.empty()) vars.emplace_back("Output File", output);
    return http::buildMessage(vars, "a=1", true);
  }

  std::filesystem::path dir_;
  host::Runtime runtime_;
  host::RuntimeScope scope_{runtime_};
};

TEST_F(ServerTest, InitPutsTheServerSettingsInForce) {
  auto s = start(true);
  const host::Settings& st = runtime_.settings();
  EXPECT_FALSE(st.exact);
  EXPECT_TRUE(st.deleted);
  EXPECT_FALSE(st.exclusive);
  EXPECT_EQ(st.reprocess, 2);
  EXPECT_EQ(s->cServerID, std::to_string(host::sys::processId()));
  EXPECT_EQ(s->cAppName, "qxServer");
  EXPECT_EQ(s->cAppIniFile, s->cAppStartPath + "qxServer.ini");
  // The global must hold this very object, not a copy.
  EXPECT_EQ(runtime_.find("goVXServer")->value.object().get(), s.get());
  ASSERT_TRUE(s->oRequest);
  EXPECT_FALSE(s->tmrFileTimer);  // no timer in automation mode
  EXPECT_EQ(s->GetProcessId(-1), host::sys::processId());
}

TEST_F(ServerTest, AutomationRoutesOnlyToProcessClasses) {
  auto s = start(true);
  // Kept in a variable because ProcessHit takes a string it can refer to, not a temporary; each
  // request therefore fills m again.
  std::string m = message("EchoProcess~Hello");
  EXPECT_EQ(s->ProcessHit(m), "HTTP/1.1 200 OK\r\nContent-type: text/plain\r\n\r\nHello");
  // The path came with the request, in its vxConfig variable.
  EXPECT_EQ(s->cDLLIniFile, "/etc/vx.ini");

  // Set back to 0, since the EchoProcess request above was counted.
  gCreated = 0;
  m = message("Bystander~Process", "/x.htm");
  EXPECT_EQ(s->ProcessHit(m),
            standardPageText("Unhandled Request",
                             "The server is not setup to handle this type of Request: BYSTANDER"));
  EXPECT_EQ(gCreated, 0);
  // Request text is a class name or nothing: an expression is never evaluated.
  m = message("CREATEOBJECT('Bystander')", "/x.htm");
  // The page shows the request text in upper case, just as it was sent otherwise, which proves
  // that it was not evaluated.
  EXPECT_NE(s->ProcessHit(m).find("Request: CREATEOBJECT('BYSTANDER')"), std::string::npos);
  EXPECT_EQ(gCreated, 0);
  // With an empty query string there is no name to show, so the markup follows the label directly.
  m = message("", "/page.htm");
  EXPECT_NE(s->ProcessHit(m).find("this type of Request: </font>"), std::string::npos);
}

TEST_F(ServerTest, RoutesAreTriedInOrderAndTheFirstThatMatchesDecides) {
  auto s = start(true);
  registerEntry("first", [](qxServer& srv) { srv.deliverOutput("HTTP/1.1 200 OK\r\n\r\nfirst"); });
  registerEntry("second",
                [](qxServer& srv) { srv.deliverOutput("HTTP/1.1 201 Made\r\n\r\nsecond"); });
  // The default routes are removed, so the ones added below decide alone and in this order.
  s->routes().clear();
  s->routes()
      .parameter("Go", "first")
      .processClasses()
      .extension("drav", "second")
      .extension("late", "nobody")
      .extensionPrefixToScriptMap("vx");
  // Each row is a query, a path and what must come back. "GO" matches the parameter "Go" and
  // ".DRAV" the extension "drav", so case does not matter; "/a.drav.htm" goes unhandled because
  // only its last extension counts.
  struct Case {
    const char* query;
    const char* path;
    const char* body;  // what the page says, or "unhandled"
    int status;
  };
  const Case cases[] = {
      {"GO~x", "/a.drav", "first", 200},
      {"EchoProcess~hi", "/a.drav", "hi", 200},   // a process class before the extensions
      {"Bystander~x", "/a.drav", "second", 201},  // not a process class: the next routes try
      {"nothing", "/a.DRAV", "second", 201},
      {"", "/a.drav.htm", "unhandled", 200},
      {"", "/a.late", "unhandled", 200},  // an entry nobody registered
      {"", "/a.vxs", "unhandled", 200},   // no script maps in this server
  };
  for (const Case& c : cases) {
    http::Request request;
    request.add("QUERY_STRING", c.query);
    request.add("PHYSICAL_PATH", c.path);
    // Unlike ProcessHit, which returns the whole text with its headers, this gives status and body
    // separately.
    http::Reply reply = s->ProcessRequest(std::move(request));
    EXPECT_EQ(reply.status, c.status) << c.query << " " << c.path;
    // Compared as a string_view because == on two char pointers would compare addresses.
    if (std::string_view(c.body) == "unhandled")
      EXPECT_NE(reply.body.find("Unhandled Request"), std::string::npos)
          << c.query << " " << c.path;
    else
      EXPECT_EQ(reply.body, c.body) << c.query << " " << c.path;
  }
  // Of the seven rows, "EchoProcess~hi" is the one that leads to a process object.
  EXPECT_EQ(gCreated, 1) << "only EchoProcess was created";
  // Entries are registered without naming a server, so they would outlast this one; empty
  // functions take their place for the tests that follow.
  registerEntry("first", {});
  registerEntry("second", {});
}

TEST_F(ServerTest, EveryRequestIsLoggedInTheStartDirectory) {
  auto s = start(true);
  std::string m = message("EchoProcess~Hello");
  s->ProcessHit(m);
  m = message("Bystander~Process", "/x.htm");
  s->ProcessHit(m);  // an unhandled request is logged too
  // The records must be written out before the cursor below can count them.
  ASSERT_TRUE(s->requestLog().flush());
  auto& session = host::data::dataSession(runtime_);
  host::data::Cursor* log = session.find("CGILOG");
  ASSERT_TRUE(log);
  EXPECT_EQ(log->path(), (dir_ / "qxRequestLog.db").string());
  EXPECT_EQ(log->recordCount(), 2);
  host::Error err;
  // The last record belongs to the second request. Its query string keeps the case it was sent in,
  // although the unhandled page shows the name in upper case.
  ASSERT_TRUE(log->goBottom(err));
  host::Value query, address;
  log->field("QUERYSTR", query, err);
  log->field("REMOTEADDR", address, err);
  EXPECT_EQ(query.str(), "Bystander~Process");
  // The message carries no REMOTE_ADDR variable, and the log then says "Unknown".
  EXPECT_EQ(address.str(), "Unknown");
}

TEST_F(ServerTest, NoOutputPageEvenAfterAPageWithOutput) {
  auto s = start(true);
  // This page fills the output first, so the silent request after it would show any text left over
  // from the previous one.
  std::string m = message("EchoProcess~first");
  EXPECT_NE(s->ProcessHit(m).find("first"), std::string::npos);
  m = message("EchoProcess~silent");
  // The empty PRE block in the expected page proves that this old text is cleared when a request
  // starts.
  s->cErrorMsg = "stale";
  std::string reply = s->ProcessHit(m);
  EXPECT_EQ(reply,
            standardPageText(
                "No Output was returned",
                "The Varnex application has not returned any data or an error occurred during "
                "the process.<P>\r\n<i>The error string returned (if any) is:</i><p><PRE></PRE>"));
}

TEST_F(ServerTest, FileModeReadsTheNamedFileWritesOutputAndSignals) {
  auto s = start(false);
  ASSERT_TRUE(s->tmrFileTimer);
  // The directory has no settings file, so this is the default interval.
  EXPECT_EQ(s->tmrFileTimer->Interval, 200);
  std::string msgFile = (dir_ / "VX_one.TMP").string();
  // The output file is named with a directory from another machine. Its file name alone is used,
  // and VX_one.OUT is written to the server's own directory.
  host::sys::writeFile(msgFile,
                       message("EchoProcess~filed", "/x.drav", "C:\\elsewhere\\VX_one.OUT"));
  s->cTempMessageRetFile = (dir_ / "VX_one.RET").string();
  s->lSaveRequestFiles = true;
  // With true as the second argument the buffer holds the name of the message file, not the
  // message. The result is empty because the page goes to the output file.
  std::string buffer = msgFile;
  EXPECT_EQ(s->ProcessHit(buffer, true), "");
  EXPECT_EQ(host::sys::readFile((dir_ / "VX_one.OUT").string()).value_or(""),
            "HTTP/1.1 200 OK\r\nContent-type: text/plain\r\n\r\nfiled");
  EXPECT_TRUE(std::filesystem::exists(dir_ / "VX_one.RET"));
  // The existence of the file is the whole signal, so it carries no content.
  EXPECT_EQ(std::filesystem::file_size(dir_ / "VX_one.RET"), 0u);
  // Temp.ini holds both blocks as the request object split them, each with its leading "&".
  EXPECT_EQ(host::sys::readFile((dir_ / "Temp.ini").string()).value_or(""),
            s->oRequest->cServerVars + "\r\n#@$ FORM VARIABLES $@#\r\n&a=1");
  EXPECT_EQ(host::sys::readFile((dir_ / "TEMP.HTM").string()).value_or(""),
            "HTTP/1.1 200 OK\r\nContent-type: text/plain\r\n\r\nfiled");
}

TEST_F(ServerTest, TransactionHooksCompleteOnceAndAreInertWithoutAContext) {
  auto s = start(true);
  // Set after Init, which creates oMTS only if the flag is already on. The flag is therefore on
  // here with no transaction server behind it.
  s->lUseMTS = true;
  std::string m = message("EchoProcess~x");
  EXPECT_NE(s->ProcessHit(m).find("x"), std::string::npos);  // no transaction server: inert

  class App : public qxTransactionServer {
   public:
    // One context for all calls, so its counters can be read after the request.
    host::Ref<Context> ctx = host::make<Context>();
    host::Ref<qxObjectContext> GetObjectContext() override { return ctx; }
  };
  auto app = host::make<App>();
  s->oMTS = app;
  m = message("EchoProcess~y");
  s->ProcessHit(m);
  EXPECT_EQ(app->ctx->complete, 1);
  EXPECT_EQ(app->ctx->abort, 0);
  // The context is let go with the request it belonged to.
  EXPECT_FALSE(s->oMTSObjectContext);
}

// A page handed over by an embedding program: its request, its response, its transaction.
struct EmbeddedPage {
  // The response and the context are made before the constructor body runs, which hands both to
  // the page.
  host::Ref<http::BufferedEmbedResponse> response = host::make<http::BufferedEmbedResponse>();
  host::Ref<Context> context = host::make<Context>();
  host::Ref<EmbedPage> page;
  explicit EmbeddedPage(std::string query) {
    http::Request request;
    request.add("QUERY_STRING", query);
    request.add("REMOTE_ADDR", "10.1.2.3");
    page = EmbedPage::create(http::HttpEmbedRequest::create(std::move(request)), response, context);
  }
  std::string body() {
    // The response has to be ended before its reply is read.
    response->End();
    return response->reply().body;
  }
};

TEST_F(ServerTest, AspCallPutsProcessAndMethodBeforeThePageQuery) {
  auto s = start(true);
  EmbeddedPage p("id=5");
  // Puts the server into page mode: the request object is replaced by one that reads from the
  // page.
  s->OnStartPage(p.page);
  EXPECT_TRUE(s->lASPObject);
  EXPECT_TRUE(s->oRequest->isA("qxASPRequest"));
  EXPECT_TRUE(s->ASPCallRequest("EchoProcess", "Hello"));
  // Process and method go in front and the page's own query follows after "&", so parameters by
  // position and values by name can both be read from one string.
  EXPECT_EQ(s->oRequest->cQueryString, "EchoProcess~Hello~&id=5");
  EXPECT_EQ(s->oRequest->QueryString(host::Value("id")), "5");
  EXPECT_EQ(s->oRequest->GetIPAddress(), "10.1.2.3");
  EXPECT_EQ(p.body(), "Hello") << "the page goes into the page's own response";
  EXPECT_EQ(p.context->complete, 1);
  EXPECT_EQ(p.context->abort, 0);
}

TEST_F(ServerTest, AWholeRequestHandedOverIsRoutedByItsOwnQueryString) {
  auto s = start(true);
  // An unhandled request and one without output still complete their transaction; an error nobody
  // caught is what aborts it.
  struct Case {
    const char* query;
    const char* inBody;
    int complete, abort;
  } cases[] = {
      {"EchoProcess~Direct", "Direct", 1, 0},
      {"NoSuchProcess~x", "Unhandled Request", 1, 0},
      {"EchoProcess~silent", "No Output was returned", 1, 0},
      {"FailingProcess~x", "No Output was returned", 0, 1},
  };
  for (const Case& c : cases) {
    EmbeddedPage p(c.query);
    s->OnStartPage(p.page);
    std::string none;
    // The text is empty because the request comes from the page. The result is empty too, since
    // the output went into the page's response.
    EXPECT_EQ(s->ProcessHit(none), "");
    EXPECT_NE(p.body().find(c.inBody), std::string::npos) << c.query;
    EXPECT_EQ(p.context->complete, c.complete) << c.query;
    EXPECT_EQ(p.context->abort, c.abort) << c.query;
  }
}

TEST_F(ServerTest, ScriptsReachTheServerThroughTheClassTable) {
  auto s = start(true);
  host::Value v;
  ASSERT_TRUE(s->getProperty("cFileTemplate", v));
  EXPECT_EQ(v.str(), "VX_");
  host::Value args[] = {host::Value(message("EchoProcess~viaScript"))};
  host::Value out;
  ASSERT_EQ(s->callMethod("ProcessHit", args, out), host::CallStatus::Ok);
  EXPECT_NE(out.str().find("viaScript"), std::string::npos);
  EXPECT_TRUE(host::ClassTable::global().find("qxRequest"));
  // Class names are found without regard to case.
  EXPECT_TRUE(host::ClassTable::global().find("QXFILETIMER"));
}

}  // namespace
}  // namespace server
