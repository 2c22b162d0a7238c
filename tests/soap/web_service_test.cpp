// The web-service process through a real server object in automation mode: class methods,
// service scripts, faults, the framework's own methods and the request-size limit.
#include "soap/qx_web_service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "host/sys/test_dir.h"
#include "hosting/loader.h"
#include "http/request_message.h"
#include "server/mailer.h"

namespace soap {
namespace {

using host::Value;

// A service with methods that answer, fail, throw and show a page.
class TestService : public qxWebService {
  // The macro pairs with HOST_DEFINE_CLASS and describe() below. Their class and method names are
  // the text the tests use: run() passes "TestService", and the envelopes name "Add", "Echo" and
  // so on.
  HOST_CLASS(TestService, qxWebService)
 public:
  double Add(double a, double b) { return a + b; }
  std::string Echo(const std::string& text) { return text; }
  // The 7 is not the code the client gets: Faults expects 125 here. The 1 returned afterwards must
  // not reach the reply either, as no response element may follow a fault.
  int Thrown() {
    ThrowError("No member with that id.", 7);
    return 1;
  }
  // Title and text arrive in one fault string, joined by an escaped carriage return and with the
  // markup escaped, so a page meant for a browser stays valid inside XML.
  int Paged() {
    StandardPage("Bad input", "The <b>id</b> is missing.");
    return 1;
  }
  // Raises on the runtime instead of through the service, so the fault carries the error's own
  // number and message where ThrowError gives 125.
  int Failing() {
    host::Runtime::current()->raise(host::makeError(host::kErrTypeMismatch));
    return 1;
  }
};
HOST_DEFINE_CLASS(TestService, "TestService")
void TestService::describe(host::ClassBuilder<TestService>& c) {
  c.method("Add", &TestService::Add)
      .method("Echo", &TestService::Echo)
      .method("Thrown", &TestService::Thrown)
      .method("Paged", &TestService::Paged)
      .method("Failing", &TestService::Failing);
}

// Keeps the subject of each message in call order and sends nothing, so a test can count the
// mails. Appending under the mutex lets several threads send at once.
class CapturingMailer : public server::Mailer {
 public:
  void sendAsync(server::MailMessage m) override {
    std::lock_guard lock(mutex);
    subjects.push_back(m.subject);
  }
  std::mutex mutex;
  std::vector<std::string> subjects;
};

// Builds a SOAP 1.1 call. Method and params are inserted as they are, so params must already be
// well-formed, escaped XML. The prefix goes on Envelope and Body alike, which lets a test check
// that the reply uses the client's own prefix.
std::string request(const std::string& method, const std::string& params = {},
                    const std::string& prefix = "SOAP-ENV") {
  return "<?xml version=\"1.0\"?>\r\n<" + prefix + ":Envelope xmlns:" + prefix +
         "=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\" "
         "xmlns:xsd=\"http://www.w3.org/1999/XMLSchema\"><" +
         prefix + ":Body><m:" + method + " xmlns:m=\"urn:test\">" + params + "</m:" + method +
         "></" + prefix + ":Body></" + prefix + ":Envelope>";
}

// The exact bytes of a fault, white space included. The code appears as both faultcode and
// faultactor, the text as both faultstring and detail. Text is not escaped here, so the caller
// passes it as it should look in the XML.
std::string faultOf(const std::string& text, int code = 1098, const std::string& p = "SOAP-ENV") {
  return "<" + p + ":Fault>\r\n   <faultcode>" + std::to_string(code) +
         "</faultcode>\r\n   <faultstring>" + text + "</faultstring>\r\n   <faultactor>" +
         std::to_string(code) + "</faultactor>\r\n   <detail>" + text + "</detail>\r\n</" + p +
         ":Fault>";
}

class WebServiceTest : public ::testing::Test {
 protected:
  // TestService goes into the global class table because run() names its process class by string.
  // The server's fields are set before Init, and a failed Init ends the test here.
  void SetUp() override {
    varnex::loadComponents();
    host::ClassTable::global().add<TestService>();
    server_ = host::make<server::qxServer>();
    server_->lComObject = true;
    server_->lShowServerForm = false;
    server_->setStartPath(dir_.path());
    server_->cTempFilePath = dir_.path() + "/";
    ASSERT_TRUE(server_->Init());
  }

  // Handles one request in memory, without a socket. The file name becomes PHYSICAL_PATH, which
  // tells the service where its script and description are; it need not exist when the class
  // itself has the method, as "Anything.qxsoap" shows.
  std::string run(const std::string& body, const std::string& file = "Service.qxsoap",
                  const std::string& cls = "TestService") {
    std::vector<http::ServerVariable> vars = {
        {"REQUEST_METHOD", "POST"}, {"PHYSICAL_PATH", dir_ / file}, {"CONTENT_TYPE", "text/xml"}};
    server_->oRequest->InitializeRequest(http::buildMessage(vars, body, true));
    // One server handles several requests in a test, so the output is emptied first to keep an
    // earlier reply out of this one.
    server_->cOutput.clear();
    // True is expected for faults too: a fault is a finished reply, not a failed run.
    EXPECT_TRUE(process::runProcess(cls, *server_));
    return server_->cOutput;
  }

  void script(const std::string& file, const std::string& code) {
    ASSERT_TRUE(host::sys::writeFile(dir_ / file, code));
  }

  // The order of these members matters. The scope refers to the runtime, so the runtime is built
  // first; the server comes last and is therefore destroyed while runtime, scope and directory
  // still exist.
  host::Runtime runtime_;
  host::RuntimeScope scope_{runtime_};
  host::sys::TestDir dir_;
  host::Ref<server::qxServer> server_;
};

TEST_F(WebServiceTest, ClassMethodsAnswerWithResponseEnvelopes) {
  std::string reply = run(request("Add",
                                  "<a xsi:type=\"xsd:int\">2</a><b xsi:type=\"xsd:double\">"
                                  "0.5</b>"));
  // The headers must match byte for byte. find() gives the start of the blank line, and adding 4
  // keeps its two line ends in the compared part.
  EXPECT_EQ(reply.substr(0, reply.find("\r\n\r\n") + 4),
            "HTTP/1.1 200 OK\r\nContent-type: text/xml\r\nConnection: Close\r\n\r\n");
  // An int 2 and a double 0.5 give 2.5, and the return type comes from the result, not from the
  // first argument.
  EXPECT_NE(reply.find("<AddResponse>\r\n\t<return xsi:type=\"xsd:double\">2.5</return>\r\n"
                       "</AddResponse>"),
            std::string::npos)
      << reply;
  // The client's prefix is answered in kind.
  reply = run(request("Echo", "<t>a &lt; b</t>", "soap"));
  // The entity is decoded for the method and encoded once for the reply, so it comes back
  // unchanged and not as a doubly escaped ampersand.
  EXPECT_NE(reply.find("<soap:Body>\r\n<EchoResponse>\r\n\t<return xsi:type=\"xsd:string\">a &lt; b"
                       "</return>"),
            std::string::npos)
      << reply;
}

TEST_F(WebServiceTest, Faults) {
  auto mailer = std::make_shared<CapturingMailer>();
  server::installMailer(mailer);
  auto config = host::make<host::Empty>();
  config->addProperty("lAdminSendErrorEmail", Value(true));
  // Low enough that the row with 5000 letters exceeds it, while the other envelopes, a few hundred
  // bytes each, stay below.
  config->addProperty("nMaxSoapRequestSize", Value(4096));
  server_->oConfig = config;
  // The prefix is the last member and has a default, so a row gives it only when its request uses
  // another one, as the StandardPage row does.
  struct Case {
    std::string what, body, fault;
    std::string prefix = "SOAP-ENV";
  } cases[] = {
      {"not XML", "this is <not XML", faultOf("Web Service Method not specified.")},
      {"no body", "", faultOf("Web Service Method not specified.")},
      {"not an envelope", "<?xml version=\"1.0\"?><a><b/></a>",
       faultOf("Web Service Method not specified.")},
      {"ThrowError", request("Thrown"), faultOf("No member with that id.", 125)},
      {"another error", request("Failing"),
       faultOf(host::makeError(host::kErrTypeMismatch).message, host::kErrTypeMismatch)},
      {"StandardPage", request("Paged", {}, "soap"),
       faultOf("Bad input&#13;The &lt;b&gt;id&lt;/b&gt; is missing.", 1098, "soap"), "soap"},
      {"a framework method", request("process"), faultOf("Unhandled SOAP request.")},
      {"in another case", request("SENDERROREMAIL"), faultOf("Unhandled SOAP request.")},
      {"ThrowError itself", request("throwerror"), faultOf("Unhandled SOAP request.")},
      {"GetAppSetting", request("GetAppSetting", "<k>x</k>"), faultOf("Unhandled SOAP request.")},
      {"no script of that name", request("Missing"), faultOf("Web Service not found.")},
      {"too large", request("Echo", "<t>" + std::string(5000, 'x') + "</t>"),
       faultOf("Web Service request is too large.")},
  };
  for (const Case& c : cases) {
    // All rows go through the same server in turn, so a fault that left state behind would show up
    // in the next row.
    std::string reply = run(c.body);
    EXPECT_NE(reply.find(c.fault), std::string::npos) << c.what << "\n" << reply;
    EXPECT_NE(reply.find("Content-type: text/xml\r\n"), std::string::npos) << c.what;
    EXPECT_EQ(reply.find("Response>"), std::string::npos) << c.what;  // nothing after a fault
    // The envelope must close after the fault and end the output. Bodies that hold no envelope are
    // answered with the default prefix.
    EXPECT_TRUE(reply.ends_with("</" + c.prefix + ":Envelope>")) << c.what;
  }
  // The mailer was installed through a free function, not on server_, so it is taken out before it
  // can affect other tests.
  server::installMailer(nullptr);
  // Four equals the number of rows that expect "Unhandled SOAP request."; a new row that sends
  // mail has to raise it.
  EXPECT_EQ(mailer->subjects.size(), 4u);
  for (const auto& s : mailer->subjects) EXPECT_EQ(s, "Varnex Error - Unhandled request");
}

TEST_F(WebServiceTest, TestWebServiceGreetsWithTheServerTime) {
  std::string reply = run(request("TestWebService", "<name xsi:type=\"xsd:string\">Ann</name>"),
                          "Anything.qxsoap", "qxDefaultWebService");
  const std::string start =
      "<TestWebServiceResponse>\r\n\t<return xsi:type=\"xsd:string\">Hello Ann. Time is: ";
  size_t at = reply.find(start);
  ASSERT_NE(at, std::string::npos) << reply;
  // Cuts out what lies between the greeting and the closing tag, which is the time alone.
  std::string time = reply.substr(at + start.size(), reply.find("</return>") - at - start.size());
  auto parsed = host::DateTime::parse(time, host::DateSettings{});
  ASSERT_TRUE(parsed) << time;
  // Allows five seconds for the time that passes between the greeting and this check.
  EXPECT_LE(std::abs(parsed->seconds() - host::DateTime::now().seconds()), 5);
}

TEST_F(WebServiceTest, ServiceScriptsRunCompiledAndReadAfresh) {
  // The script gets the method name, an argument list and a result to fill in. Row n of
  // paParameters is the nth parameter, with its value in column 2, and the functions below can
  // read the array too. ERROR 1 in the OTHERWISE branch is how the script reports a method it does
  // not know.
  script("Calc.qxsoap",
         "LPARAMETERS tcMethod, tcArgs, tvResult\n"
         "DO CASE\n"
         "CASE UPPER(tcMethod) == \"TWICE\"\n"
         "  tvResult = Twice(paParameters[1,2])\n"
         "CASE UPPER(tcMethod) == \"GREET\"\n"
         "  tvResult = Greet(paParameters[1,2])\n"
         "CASE UPPER(tcMethod) == \"BROKEN\"\n"
         "  tvResult = Broken()\n"
         "OTHERWISE\n"
         "  ERROR 1\n"
         "ENDCASE\n"
         "FUNCTION Twice(tn)\n"
         "RETURN tn * 2\n"
         "ENDFUNC\n"
         "FUNCTION Greet(tc)\n"
         "IF EMPTY(tc)\n"
         "  process.ThrowError(\"Nobody to greet.\")\n"
         "ENDIF\n"
         "RETURN \"Hi \" + tc + \" of \" + TRANSFORM(ALEN(paParameters, 1))\n"
         "ENDFUNC\n"
         "FUNCTION Broken()\n"
         "RETURN 1 + \"a\"\n"
         "ENDFUNC\n");
  std::string reply =
      run(request("Twice", "<n xsi:type=\"xsd:int\">21</n>"), "Calc.qxsoap", "qxDefaultWebService");
  // The int 21 comes back as a double 42: the reply is typed from the script's result, not from
  // the type sent.
  EXPECT_NE(reply.find("<TwiceResponse>\r\n\t<return xsi:type=\"xsd:double\">42</return>"),
            std::string::npos)
      << reply;
  // The compiled form is kept beside the source, and the later steps depend on its time stamp.
  EXPECT_TRUE(host::sys::fileExists(dir_ / "Calc.hcb"));
  // The file name differs in case from the one on disk and must still be found. "of 1" is the row
  // count of paParameters, one parameter.
  reply = run(request("Greet", "<who>Ann</who>"), "calc.QXSOAP", "qxDefaultWebService");
  EXPECT_NE(reply.find(">Hi Ann of 1</return>"), std::string::npos) << reply;
  reply = run(request("Greet", "<who></who>"), "Calc.qxsoap", "qxDefaultWebService");
  EXPECT_NE(reply.find(faultOf("Nobody to greet.", 125)), std::string::npos) << reply;
  // ERROR 1 from the script becomes a fault that names the method, with the default code 1098.
  reply = run(request("Nothing"), "Calc.qxsoap", "qxDefaultWebService");
  EXPECT_NE(reply.find(faultOf("Method Nothing not found.")), std::string::npos) << reply;
  reply = run(request("Broken"), "Calc.qxsoap", "qxDefaultWebService");
  EXPECT_NE(reply.find("<faultcode>107</faultcode>"), std::string::npos) << reply;
  // An error inside a script must not tell the client where the script is stored.
  EXPECT_EQ(reply.find(dir_.path()), std::string::npos) << reply;

  // A changed source is compiled again and its new text runs.
  auto later = std::filesystem::last_write_time(dir_ / "Calc.hcb") + std::chrono::seconds(5);
  script("Calc.qxsoap", "LPARAMETERS tcMethod, tcArgs, tvResult\ntvResult = \"v2\"\n");
  // The stamp is set five seconds past that of Calc.hcb, because a rewrite this soon after
  // compiling might not look newer by the clock alone.
  std::filesystem::last_write_time(dir_ / "Calc.qxsoap", later);
  reply = run(request("Twice", "<n>1</n>"), "Calc.qxsoap", "qxDefaultWebService");
  EXPECT_NE(reply.find(">v2</return>"), std::string::npos) << reply;

  // An IF without a condition does not compile, and the client gets a general fault instead of the
  // compiler's message.
  script("Bad.qxsoap", "LPARAMETERS a, b, c\nIF\n");
  reply = run(request("Twice"), "Bad.qxsoap", "qxDefaultWebService");
  EXPECT_NE(reply.find(faultOf("Couldn't compile Web Serivce.")), std::string::npos) << reply;

  // Precompiled: nothing is listed or compiled; the compiled form runs as it is.
  server_->nScriptMode = 2;
  script("Calc.qxsoap", "LPARAMETERS tcMethod, tcArgs, tvResult\ntvResult = \"v3\"\n");
  // The source is now newer than Calc.hcb, which in the earlier mode led to a new compile. Getting
  // "v2" below shows that mode 2 does not look at it.
  std::filesystem::last_write_time(dir_ / "Calc.qxsoap", later + std::chrono::seconds(5));
  reply = run(request("Twice", "<n>1</n>"), "Calc.qxsoap", "qxDefaultWebService");
  EXPECT_NE(reply.find(">v2</return>"), std::string::npos) << reply;
}

TEST_F(WebServiceTest, UntypedParametersAreTypedFromTheDescriptionBesideTheService) {
  script("Typed.qxsoap",
         "LPARAMETERS tcMethod, tcArgs, tvResult\n"
         "tvResult = VARTYPE(paParameters[1,2]) + paParameters[1,3] + \"|\" + tcArgs\n");
  script("Typed.wsdl",
         "<?xml version=\"1.0\"?><definitions xmlns:soap=\"s\" xmlns:s=\"x\"><message name=\"In\">"
         "<part name=\"n\" type=\"s:int\"/></message><message name=\"Out\"><part name=\"r\" "
         "type=\"s:string\"/></message><portType name=\"P\"><operation name=\"Kind\"><input "
         "message=\"In\"/><output message=\"Out\"/></operation></portType><binding name=\"B\">"
         "<operation name=\"Kind\"/></binding><service name=\"Typed\"/></definitions>");
  std::string reply =
      run(request("Kind", "<n>5</n><m>6</m>"), "Typed.qxsoap", "qxDefaultWebService");
  // Neither parameter carries a type. The description leads from operation Kind through message In
  // to part n, an int, so VARTYPE gives "I" while column 3 still reads "string". After the bar
  // comes tcArgs, with one expression for each parameter sent, including m, which the description
  // does not list.
  EXPECT_NE(reply.find(">Istring|paParameters[1,2],paParameters[2,2]</return>"), std::string::npos)
      << reply;
}

}  // namespace
}  // namespace soap
