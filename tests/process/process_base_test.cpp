// The process base through a real server object in automation mode: dispatch, the framework
// page, login, sessions, the request-data dump, the error mail and settings lookups.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "host/sys/system.h"
#include "host/sys/test_dir.h"
#include "hosting/loader.h"
#include "http/request_message.h"
#include "http/response_string_no_buffer.h"
#include "process/process.h"
#include "server/mailer.h"

namespace process {
namespace {

using host::Value;

// Sends hand-built requests through runProcess and compares the replies that a real server object
// collects in cOutput. The process classes defined here are created by class name, so what they
// need from a test reaches them through this global or through the request itself. The fixture's
// run() fills the request, empties the output and starts the class; body() then cuts off the
// header. State that must last from one request to the next, such as sessions and INI files, lives
// in the test directory.
std::string gDataPath;

// A process with a few pages.
class TestProcess : public qxProcess {
  HOST_CLASS(TestProcess, qxProcess)
 public:
  // The data path is set before the base Init, so the base already finds it. A test has no chance
  // to set it later, because runProcess creates and runs the object in one call.
  bool Init(host::Ref<server::qxServer> loServer) override {
    cDataPath = gDataPath;
    return qxProcess::Init(loServer);
  }
  // Writes its status line and blank line by hand, which gives body() a fixed place to cut.
  void MemberEdit() {
    oResponse->Write("HTTP/1.1 200 OK\r\n\r\nedit " + oRequest->QueryString(Value("ID")));
  }
  // Writes before and after ErrorMsg. The error page has to replace the first text and shut out
  // the later text and the second footer.
  void Failing() {
    oResponse->Write("before");
    ErrorMsg("Bad input", "The ID is missing.");
    oResponse->Write("after");
    oResponse->HTMLFooter();
  }
  void Secure() {
    // Segment 3 of the query is the list of accounts: TestProcess~Secure~alice,bob passes
    // "alice,bob". On a refusal Login has already written the reply, so nothing is added here.
    if (Login(oRequest->QueryString(Value(3)))) oResponse->Write("HTTP/1.1 200 OK\r\n\r\ngranted");
  }
  void Visit() {
    // Starts or resumes the session and counts the visit; the page just shows the id and the
    // counter. When InitSession refuses the request, the text written next must not reach the
    // client.
    InitSession("TESTSESSION");
    oResponse->Write("HTTP/1.1 200 OK\r\n\r\nsession " + oSession->cSessionId + " hits " +
                     oSession->GetField("hits").text());
  }
  // Reads the bound names the way a script would: as variables of the runtime.
  void Names() {
    host::Runtime* rt = host::Runtime::current();
    std::string seen;
    for (const char* n : {"process", "request", "response", "server", "session"}) {
      host::Variable* v = rt->find(n);
      // One letter for each name in the order of the list, or "-" for a name that is not bound.
      // The expected "OOOOX" means four objects and a session name that is bound but holds no
      // object, since this page starts no session.
      seen += v ? std::string(1, char(v->value.type())) : std::string("-");
    }
    oResponse->Write("HTTP/1.1 200 OK\r\n\r\n" + seen);
  }
};
HOST_DEFINE_CLASS(TestProcess, "TestProcess")
void TestProcess::describe(host::ClassBuilder<TestProcess>& c) {
  // Dispatch looks pages up under these names, without regard to case.
  c.method("MemberEdit", &TestProcess::MemberEdit)
      .method("Failing", &TestProcess::Failing)
      .method("Secure", &TestProcess::Secure)
      .method("Visit", &TestProcess::Visit)
      .method("Names", &TestProcess::Names);
}

// A subclass with a default method.
class DefaultProcess : public TestProcess {
  HOST_CLASS(DefaultProcess, TestProcess)
 public:
  // Names answers for this class when neither the query nor the path leads to a method.
  DefaultProcess() { cDefaultMethod = "Names"; }
};
HOST_DEFINE_CLASS(DefaultProcess, "DefaultProcess")
void DefaultProcess::describe(host::ClassBuilder<DefaultProcess>&) {}

// A process whose Process fails with an error of its own.
class FailingProcess : public qxProcess {
  HOST_CLASS(FailingProcess, qxProcess)
};
HOST_DEFINE_CLASS(FailingProcess, "FailingProcess")
void FailingProcess::describe(host::ClassBuilder<FailingProcess>& c) {
  // Replaces Process with a routine that reports failure by filling err and returning false, the
  // way a script error would come out of it.
  c.rawMethod(
      "Process",
      [](FailingProcess&, std::span<Value>, Value&, host::Error& err) {
        err = host::makeError(host::kErrServiceMethod, "the page broke");
        return false;
      },
      0);
}

class CapturingMailer : public server::Mailer {
 public:
  // Keeps the message in a list instead of sending it, so a test can compare its fields. The mutex
  // guards the list against calls from other threads.
  void sendAsync(server::MailMessage m) override {
    std::lock_guard lock(mutex);
    sent.push_back(std::move(m));
  }
  std::mutex mutex;
  std::vector<server::MailMessage> sent;
};

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    varnex::loadComponents();
    host::ClassTable::global().add<TestProcess>();
    host::ClassTable::global().add<DefaultProcess>();
    // Must be set before a process is created, because TestProcess::Init copies it. The trailing
    // slash makes it a directory prefix.
    gDataPath = dir_.path() + "/";
    server_ = host::make<server::qxServer>();
    // In automation mode the reply is collected in cOutput and needs no output file.
    server_->lComObject = true;
    server_->lShowServerForm = false;
    // The paths come before Init so that what the server reads and writes at start stays inside
    // the test directory.
    server_->setStartPath(dir_.path());
    server_->cTempFilePath = dir_.path() + "/";
    ASSERT_TRUE(server_->Init());
    // Has the connector's section but no AdminAccount, the case the first VXINI login check needs.
    host::sys::writeFile(dir_ / "vx.ini", "[qxcgi]\r\nOther=1\r\n");
  }

  // Runs one request through the entry routine of the class and returns the reply.
  std::string run(const std::string& query, const std::string& path = "/site/x.drav",
                  std::vector<http::ServerVariable> extra = {},
                  const std::string& cls = "TestProcess") {
    std::vector<http::ServerVariable> vars = {{"QUERY_STRING", query},
                                              {"PHYSICAL_PATH", path},
                                              {"SERVER_NAME", "members.example"},
                                              {"vxConfig", dir_ / "vx.ini"}};
    // Appended after the defaults, so a test adds variables here and does not replace the four
    // above.
    for (auto& v : extra) vars.push_back(v);
    server_->oRequest->InitializeRequest(http::buildMessage(vars, "name=A+B&x=%41", true));
    // The server object is reused within a test, so the previous reply has to go first.
    server_->cOutput.clear();
    EXPECT_TRUE(runProcess(cls, *server_));
    return server_->cOutput;
  }
  host::Ref<qxProcess> makeProcess() {
    // The server is passed as the creation argument and arrives in Init as loServer. Tests use
    // this to call methods without going through runProcess.
    Value args[] = {Value(host::Ref<host::Object>(server_))};
    return host::refCast<qxProcess>(host::createObject("TestProcess", args));
  }
  static std::string body(const std::string& reply) {
    // Cuts after the first blank line, skipping its four characters. A reply without one is
    // returned whole, so a missing header shows up as a mismatch.
    size_t at = reply.find("\r\n\r\n");
    return at == std::string::npos ? reply : reply.substr(at + 4);
  }

  // The order matters: members are destroyed from the last to the first, so the server is released
  // while its directory exists and the runtime is still current.
  host::Runtime runtime_;
  host::RuntimeScope scope_{runtime_};
  host::sys::TestDir dir_;
  host::Ref<server::qxServer> server_;
};

// Builds the page expected for an unhandled request. The footer is taken from a real response
// object, so just the part in front of it is spelled out here.
std::string unhandledPageBody(const std::string& parameter) {
  auto footer = host::make<qxResponseStringNoBuffer>();
  footer->HTMLFooter();
  return "<html>\r\n<head>\r\n<title>Unable to respond to this request</title>\r\n</head>\r\n"
         "<body color=\"#FFFFFF\" style=\"font:normal normal x-small Verdana\">\r\n"
         "<table border=\"0\" cellpadding=\"5\" width=\"100%\">\r\n"
         "  <tr><td align=\"center\" colspan=\"2\" bgcolor=\"Black\">\r\n"
         "  <font color=\"White\" size=\"4\" face=\"Verdana\"><b>\r\n"
         "Unable to respond to this request</b></font>\r\n  </td></tr>\r\n  <tr><td><br><p>\r\n"
         "Parameter Passed: <b>" +
         parameter + "</b><BR>Error: <b>Unhandled Method</b>\r\n  </td></tr>\r\n</Table>" +
         footer->GetOutput();
}

TEST_F(ProcessTest, AnErrorProcessFailsWithIsLeftForTheErrorRoutine) {
  host::ClassTable::global().add<FailingProcess>();
  server_->oRequest->InitializeRequest(http::buildMessage({{"QUERY_STRING", ""}}, "", false));
  // True although the page failed: the process was created and run, and the error is left pending
  // in the runtime for the caller to deal with.
  EXPECT_TRUE(runProcess("FailingProcess", *server_));
  ASSERT_TRUE(runtime_.hasPending());
  // Taking the error also clears it, so none is pending when the fixture is torn down.
  EXPECT_NE(runtime_.takePending().message.find("the page broke"), std::string::npos);
}

TEST_F(ProcessTest, DispatchCases) {
  // Two rows name routines of the object itself, Destroy and Init, which must not be reachable as
  // pages. With no method in the query, the file name decides: MemberEdit.drav runs MemberEdit and
  // shows ID 5. Otherwise the second segment does, in any case. Names without a match are shown
  // with capitals, as in "Nosuch Method".
  struct Case {
    const char* query;
    const char* path;
    std::string expectedBody;
  } cases[] = {
      {"TestProcess~Destroy", "/site/x.drav", unhandledPageBody("Destroy")},
      {"TestProcess~init", "/site/x.drav", unhandledPageBody("Init")},
      {"", "/site/Process.drav", unhandledPageBody("Process.drav")},
      {"Action=Edit&ID=5", "/site/MemberEdit.drav", "edit 5"},
      {"TestProcess~MEMBEREDIT~x&ID=7", "/site/other.drav", "edit 7"},
      {"TestProcess~nosuch method", "/site/vx.dll", unhandledPageBody("Nosuch Method")},
      {"TestProcess~nosuch", "/site/gone.drav", unhandledPageBody("Nosuch")},
      {"TestProcess~Names", "/site/x.drav", "OOOOX"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(body(run(c.query, c.path)), c.expectedBody) << c.query << " " << c.path;
  // The method is found by name only: request text is never evaluated.
  EXPECT_EQ(body(run("TestProcess~CREATEOBJECT('x')", "/site/vx.dll")),
            unhandledPageBody("Createobject('x')"));
  // cDefaultMethod answers when nothing else does.
  EXPECT_EQ(body(run("DefaultProcess~nosuch", "/site/vx.dll", {}, "DefaultProcess")), "OOOOX");
}

TEST_F(ProcessTest, FileOnDiskIsExpandedAsTemplateWithTheNamesBound) {
  // The file really exists and the query is empty, so the request falls through to the page on
  // disk.
  std::string page = dir_ / "Welcome.htm";
  host::sys::writeFile(
      page,
      "<p><%= VARTYPE(process) + VARTYPE(request) + VARTYPE(response) + VARTYPE(server) %>"
      " <%= request.GetServerName() %></p>");
  // The template reads the same names that a page method sees, and request must be the current
  // one, as the server name shows.
  std::string reply = run("", page);
  EXPECT_NE(reply.find("<p>OOOO members.example</p>"), std::string::npos) << reply;
}

TEST_F(ProcessTest, NothingWrittenAfterErrorMsgReachesTheOutput) {
  std::string reply = run("TestProcess~Failing");
  EXPECT_EQ(reply.find("before"), std::string::npos);
  EXPECT_EQ(reply.find("after"), std::string::npos);
  EXPECT_NE(reply.find("<title>Bad input</title>"), std::string::npos);
  EXPECT_NE(reply.find("The ID is missing.\r\n  </td></tr>\r\n</Table>"), std::string::npos);
  // The first and the last position are the same when the word occurs once, so a second header
  // would make them differ.
  EXPECT_EQ(reply.find("Expires"), reply.rfind("Expires")) << "one header only";
}

TEST_F(ProcessTest, ErrorMsgRefreshAndStyleSheet) {
  server_->oRequest->InitializeRequest(http::buildMessage({{"QUERY_STRING", "x"}}, "", false));
  auto p = makeProcess();
  ASSERT_TRUE(p);
  // Set before ErrorMsg, because the link is written as part of the page head.
  p->oResponse->cStyleSheet = "/s.css";
  // The last two arguments are the delay and the target: 5 and "/next" become CONTENT="5;
  // URL=/next", placed between the title and the style sheet link.
  p->ErrorMsg("T", "B", Value("text/plain"), 5, "/next");
  std::string out = p->oResponse->GetOutput();
  EXPECT_NE(out.find("text/plain"), std::string::npos)
      << "the header argument is passed on: " << out;
  EXPECT_NE(
      out.find("<title>T</title>\r\n<META HTTP-EQUIV=\"Refresh\" CONTENT=\"5; URL=/next\">\r\n"
               "<LINK rel=\"stylesheet\" type=\"text/css\" href=\"/s.css\">\r\n</head>\r\n"),
      std::string::npos)
      << out;
}

TEST_F(ProcessTest, LoginCases) {
  // Asks for the Secure page with the given list and reports whether it was shown. An empty user
  // leaves REMOTE_USER out altogether. A refusal must also be a 401 reply that names the server,
  // and that is checked here for every refused case.
  auto granted = [&](const std::string& list, const std::string& user) {
    std::vector<http::ServerVariable> extra;
    if (!user.empty()) extra.emplace_back("REMOTE_USER", user);
    std::string reply = run("TestProcess~Secure~" + list, "/site/x.drav", extra);
    if (body(reply) == "granted") return true;
    EXPECT_NE(reply.find("401"), std::string::npos) << reply;
    EXPECT_NE(reply.find("members.example"), std::string::npos)
        << "realm is the server name: " << reply;
    return false;
  };
  // An empty list asks for no login at all.
  EXPECT_TRUE(granted("", ""));
  EXPECT_TRUE(granted("VXINI", "")) << "no AdminAccount in the connector INI";
  EXPECT_TRUE(granted("ANY", "someone"));
  // The keyword works in any case, and a user name with a domain in front counts as logged in.
  EXPECT_TRUE(granted("any", "CORP\\someone.admin"));
  EXPECT_FALSE(granted("ANY", ""));
  // The part up to the backslash is ignored, so CORP\bob matches the entry bob.
  EXPECT_TRUE(granted("alice,bob", "CORP\\bob"));
  // A single name is compared without regard to case, unlike the comma lists below.
  EXPECT_TRUE(granted("Alice", "alice"));
  EXPECT_FALSE(granted("alice,bob", "CORP\\Bob")) << "comma lists compare case-sensitively";
  // The second entry is " bob" with its blank, which differs from "bob".
  EXPECT_FALSE(granted("alice, bob", "bob")) << "entries are not trimmed";
  EXPECT_FALSE(granted("alice,bob", "mallory"));
  // The new accounts apply to the next request without a restart, since the INI file is read when
  // a login asks for it.
  host::sys::writeFile(dir_ / "vx.ini", "[qxcgi]\r\nAdminAccount=carol,dave\r\n");
  EXPECT_TRUE(granted("VXINI", "dave"));
  EXPECT_FALSE(granted("vxini", "erin"));
}

TEST_F(ProcessTest, InitSessionSendsCookieAndValidatesItNextTime) {
  std::string first = run("TestProcess~Visit");
  size_t at = first.find("session ");
  ASSERT_NE(at, std::string::npos) << first;
  // Skips the eight characters of "session " and takes the nine of the id.
  std::string id = first.substr(at + 8, 9);
  EXPECT_NE(first.find("hits 1"), std::string::npos) << first;
  // The cookie brings the id back, and the counter goes on from the stored session instead of
  // starting at 1.
  std::string second =
      run("TestProcess~Visit", "/site/x.drav", {{"HTTP_COOKIE", "TESTSESSION=" + id}});
  EXPECT_NE(second.find("session " + id + " hits 2"), std::string::npos) << second;
  std::string third =
      run("TestProcess~Visit", "/site/x.drav", {{"HTTP_COOKIE", "TESTSESSION=" + id}});
  EXPECT_NE(third.find("hits 3"), std::string::npos)
      << "the second request's hit was saved at its end";
  // This id has the right length but belongs to no stored session, so the visitor must be given a
  // different one.
  std::string stranger =
      run("TestProcess~Visit", "/site/x.drav", {{"HTTP_COOKIE", "TESTSESSION=forged123"}});
  EXPECT_EQ(stranger.find("forged123"), std::string::npos)
      << "an unknown id is not taken over without persistence";
}

// A handler that starts its session itself: a post that brings the session without its form
// token is refused there, and the session is left as it was.
TEST_F(ProcessTest, InitSessionInAHandlerRefusesAPostWithoutTheToken) {
  std::string first = run("TestProcess~Visit");
  std::string id = first.substr(first.find("session ") + 8, 9);
  // The cookie alone identifies the session, and the form data from run() holds no token, just as
  // a form on another site would send it.
  std::string forged = run("TestProcess~Visit", "/site/x.drav",
                           {{"HTTP_COOKIE", "TESTSESSION=" + id}, {"REQUEST_METHOD", "POST"}});
  // rfind with position 0 tests for a prefix: the reply has to begin with the 403 line.
  EXPECT_EQ(forged.rfind("HTTP/1.1 403 Forbidden", 0), 0u) << forged;
  EXPECT_EQ(forged.find("session " + id), std::string::npos) << forged;
  std::string next =
      run("TestProcess~Visit", "/site/x.drav", {{"HTTP_COOKIE", "TESTSESSION=" + id}});
  // The first visit counted 1 and this one counts 2; had the refused post been counted, it would
  // show 3.
  EXPECT_NE(next.find("session " + id + " hits 2"), std::string::npos)
      << "the refused post counted no hit: " << next;
  // Without a session brought there is nothing to forge: the post starts one.
  std::string fresh = run("TestProcess~Visit", "/site/x.drav", {{"REQUEST_METHOD", "POST"}});
  EXPECT_NE(fresh.find("hits 1"), std::string::npos) << fresh;
}

TEST_F(ProcessTest, RequestDataDumpShowsMarkupAsText) {
  // The form value is URL-encoded, so it turns into real markup when decoded and has to be escaped
  // after that. The header variable holds its markup as it is.
  server_->oRequest->InitializeRequest(http::buildMessage(
      {{"QUERY_STRING", "TestProcess~Names"}, {"PHYSICAL_PATH", "/x.drav"}, {"HTTP_X", "<b>h</b>"}},
      "name=%3Cscript%3Ealert(1)%3C/script%3E", true));
  {
    // The inner block releases the process before the output is read, so whatever it writes at its
    // end is included.
    auto p = makeProcess();
    ASSERT_TRUE(p);
    p->lShowRequestData = true;
    p->Process();
  }
  std::string out = server_->cOutput;
  EXPECT_NE(out.find("name=&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << out;
  EXPECT_NE(out.find("HTTP_X=&lt;b&gt;h&lt;/b&gt;"), std::string::npos) << out;
  EXPECT_EQ(out.find("<script>"), std::string::npos) << out;
}

TEST_F(ProcessTest, RequestDataDumpAndSettings) {
  server_->oRequest->InitializeRequest(
      http::buildMessage({{"QUERY_STRING", "TestProcess~Names"}, {"PHYSICAL_PATH", "/x.drav"}},
                         "name=A+B&x=%41", true));
  {
    auto p = makeProcess();
    ASSERT_TRUE(p);
    p->lShowRequestData = true;
    p->Process();
  }
  std::string out = server_->cOutput;
  // The dump shows decoded values, "A B" for A+B and "A" for %41, and puts a carriage return in
  // front of each field.
  EXPECT_NE(out.find("<hr><b>Form Data:</b><hr><pre>\rname=A B\rx=A</pre>"), std::string::npos)
      << out;
  EXPECT_NE(out.find("<hr><b>Server Vars:</b><hr><pre>"), std::string::npos);
  EXPECT_NE(out.find("QUERY_STRING=TestProcess~Names"), std::string::npos);
  // Ten characters, the length of "<hr></pre>": the dump is the last thing in the reply, after the
  // page's own output.
  EXPECT_EQ(out.substr(out.size() - 10), "<hr></pre>");

  // The same key stands in two sections with different values, which shows which section a lookup
  // used. Without a section name it is that of the process class.
  host::sys::writeFile(server_->cAppIniFile,
                       "[TestProcess]\r\nColour=blue\r\n[Other]\r\nColour=red\r\n");
  // The section is spelled qxCgi here and qxcgi in SetUp; lookups ignore the case.
  host::sys::writeFile(dir_ / "vx.ini", "[qxCgi]\r\nAdminAccount=carol\r\n[extra]\r\nk=v\r\n");
  // A new request is needed because the location of this INI file comes from the vxConfig
  // variable.
  server_->oRequest->InitializeRequest(
      http::buildMessage({{"vxConfig", dir_ / "vx.ini"}}, "", false));
  auto p = makeProcess();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->GetAppSetting("Colour"), "blue");
  EXPECT_EQ(p->GetAppSetting("Colour", "Other"), "red");
  EXPECT_EQ(p->GetAppSetting("Missing"), "");
  EXPECT_EQ(p->GetVxINISetting("AdminAccount"), "carol");
  EXPECT_EQ(p->GetVxINISetting("k", "extra"), "v");
  EXPECT_EQ(p->GetVxINISetting("none"), "");
}

TEST_F(ProcessTest, UnhandledRequestMailsTheAdministratorWithTheBodyLayout) {
  auto mailer = std::make_shared<CapturingMailer>();
  // The mailer is shared by the whole test process, so it is set back to null before the checks; a
  // failing ASSERT then leaves nothing installed.
  server::installMailer(mailer);
  auto config = host::make<host::Empty>();
  // These properties are looked up by name, so a plain object can take the place of a full
  // configuration.
  config->addProperty("lAdminSendErrorEmail", Value(true));
  config->addProperty("cAdminEmail", Value("admin@example.org"));
  config->addProperty("cAdminMailServer", Value("127.0.0.1"));
  server_->oConfig = config;
  run("TestProcess~nosuch", "/site/x.drav",
      {{"HTTP_REFERER", "http://r/"},
       {"REMOTE_ADDR", "10.0.0.9"},
       {"HTTP_USER_AGENT", "Agent/1"},
       {"REMOTE_USER", "bob"},
       {"Executable Path", "/vx.dll"}});
  server::installMailer(nullptr);
  ASSERT_EQ(mailer->sent.size(), 1u);
  const auto& m = mailer->sent[0];
  EXPECT_EQ(m.subject, "Varnex Error - Unhandled request");
  EXPECT_EQ(m.recipients, "admin@example.org");
  EXPECT_EQ(m.server, "127.0.0.1");
  // The labels are right-aligned so that the colons line up, and the physical path gets a line
  // with an empty label under the script name. The form data follows undecoded, with an "&" in
  // front.
  std::string expected = std::string(48, '-') + "\r\n" +
                         "     Query String: TestProcess~nosuch\r\n"
                         "    DLL or Script: /vx.dll\r\n"
                         "                 : /site/x.drav\r\n"
                         " Host Server Name: members.example\r\n"
                         "     Machine Name: " +
                         host::sys::computerName() +
                         "\r\n"
                         "   Referring Link: http://r/\r\n"
                         "Client IP Address: 10.0.0.9\r\n"
                         "   Client Browser: Agent/1\r\n"
                         "         Username: bob\r\n"
                         "-- Form Vars:-----------------------------------\r\n&name=A+B&x=%41";
  EXPECT_EQ(m.body, expected);
  // Off unless forced; a message is followed by a blank line.
  config->setProperty("lAdminSendErrorEmail", Value(false));
  server::installMailer(mailer);
  // Still an unhandled request, but the count stays at 1 because the setting is now off.
  run("TestProcess~nosuch");
  EXPECT_EQ(mailer->sent.size(), 1u);
  auto p = makeProcess();
  // The last argument forces the mail although the setting is off. The empty subject becomes
  // "Error", the given recipient is used, and the empty sender is replaced by the administrator's
  // address.
  p->SendErrorEmail("", "Disk full", "ops@example.org", "", true);
  server::installMailer(nullptr);
  ASSERT_EQ(mailer->sent.size(), 2u);
  EXPECT_EQ(mailer->sent[1].subject, "Error");
  EXPECT_EQ(mailer->sent[1].recipients, "ops@example.org");
  EXPECT_EQ(mailer->sent[1].senderAddress, "admin@example.org");
  // Nine characters of text and two line breaks make 13; the request details come after them.
  EXPECT_EQ(mailer->sent[1].body.substr(0, 13), "Disk full\r\n\r\n");
}

TEST_F(ProcessTest, FileModeNeedsAnOutputFile) {
  // Outside automation mode the reply goes to the file named in the request, not to cOutput.
  server_->lComObject = false;
  server_->oRequest->InitializeRequest(
      http::buildMessage({{"QUERY_STRING", "TestProcess~Names"}}, "", false));
  EXPECT_FALSE(runProcess("TestProcess", *server_)) << "no output file: no process object";
  std::string out = dir_ / "VX_1.OUT";
  // The request names a file in a Windows directory, while the reply is read from the test
  // directory: the file name is kept and the directory given to InitializeRequest is used.
  server_->oRequest->InitializeRequest(
      http::buildMessage(
          {{"QUERY_STRING", "TestProcess~Names"}, {"Output File", "C:\\vx\\VX_1.OUT"}}, "", false),
      dir_.path() + "/");
  EXPECT_TRUE(runProcess("TestProcess", *server_));
  EXPECT_EQ(host::sys::readFile(out).value_or(""), "HTTP/1.1 200 OK\r\n\r\nOOOOX");
  // qxServer can be created by name too, but it is not derived from qxProcess and so is turned
  // down.
  EXPECT_FALSE(runProcess("qxServer", *server_)) << "not a process class";
}

}  // namespace
}  // namespace process
