// Web services against peers that are not ours: PHP's SoapClient calls RostaviaApp's
// MemberService through `rostavia serve` and its description; our qxSOAPProxy and qxSoap call a
// PHP SoapServer (php -S on an ephemeral loopback port) through its own description.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "soap/qx_soap.h"
#include "soap/qx_soap_proxy.h"
#include "soap/soap_classes.h"
#include "tests/spine/child_process.h"
#include "tests/support/child_process.h"

namespace {

using host::Value;

// Runs a command through the shell and returns its standard output.
std::string capture(const std::string& command) {
  // A command that cannot be started gives the same empty text as one that prints nothing. Error
  // output is included only when the command redirects it, and the exit status is dropped.
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  return out;
}

// Each line is split at its first "=", so a value may contain more of them: "a=b=c" gives "b=c"
// under "a". Lines without one are skipped, and a repeated key keeps its last value.
std::map<std::string, std::string> keyValues(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // On a last line without a newline, end is npos and the length is far too large, which substr
    // cuts to the rest of the text.
    std::string line = text.substr(at, end - at);
    size_t eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

TEST(SoapPeers, PhpSoapClientCallsTheMemberServiceThroughItsDescription) {
  std::string home = spine_test::makeTempDir();
  ASSERT_FALSE(home.empty());
  {
    // Port 0 lets the system choose a free one, so the real number has to be read from the line
    // the server prints. The inner block ends the server before its home directory is removed.
    spine_test::ChildProcess server({ROSTAVIA_BIN, "serve", "--port", "0", "--home", home});
    int port = spine_test::portFromLine(server.readLine());
    ASSERT_GT(port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // The count as the member table holds it, read by another program.
    std::string expected = capture("sqlite3 " + home +
                                   "/data/member.db \"SELECT count(*) FROM data WHERE "
                                   "upper(M_LNAME) LIKE 'SM%' AND _deleted = 0\"");
    while (!expected.empty() && expected.back() == '\n') expected.pop_back();
    ASSERT_FALSE(expected.empty());
    // With a count of zero the comparison below could pass without the search finding anyone.
    ASSERT_NE(expected, "0");

    // Error output is merged in, so a PHP warning or a failed start shows in the message of each
    // check.
    std::string out =
        capture("php " + std::string(SOAP_PEER_DIR) + "/php_client.php " + base +
                "/MemberService.wsdl " + base + "/MemberService.qxsoap Sm 1 99999 2>&1");
    auto got = keyValues(out);
    EXPECT_EQ(got["functions"], "3") << out;
    // Only the start is compared, because the time of day follows. The name carries characters
    // that XML must escape on the way there and back.
    EXPECT_EQ(got["hello"].rfind("Hello Ann <&> Co. Time is: ", 0), 0u) << out;
    EXPECT_EQ(got["count"], expected) << out;
    // The count must reach PHP as a number and not as text that merely looks the same.
    EXPECT_EQ(got["countType"], "integer") << out;
    EXPECT_EQ(got["name"], "Demo User") << out;
    EXPECT_EQ(got["faultCode"], "125") << out;
    EXPECT_EQ(got["faultString"], "There is no member with the id 99999.") << out;

    // Over the default limit of 1 MB: a fault, the body unread.
    std::string big =
        "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"u\"><SOAP-ENV:Body>"
        "<TestWebService><name>" +
        std::string(1100000, 'x') + "</name></TestWebService></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // Posted directly and not through PHP, so the reply can be examined as it came. The 1,100,000
    // characters are just over 1 MB, which is 1,048,576 bytes.
    spine_test::HttpReply large = spine_test::post(port, "/MemberService.qxsoap", big, "text/xml");
    EXPECT_NE(large.body.find("<faultstring>Web Service request is too large.</faultstring>"),
              std::string::npos)
        << large.head;
    EXPECT_EQ(server.stop(), 0);
  }
  spine_test::removeTree(home);
}

class PhpServer : public ::testing::Test {
 protected:
  void SetUp() override {
    // The port is chosen before PHP runs, because the address has to be on its command line.
    port_ = varnex::testing::freeLoopbackPort();
    php_ = std::make_unique<varnex::testing::ChildProcess>(
        "/usr/bin/php", std::vector<std::string>{"-S", "127.0.0.1:" + std::to_string(port_),
                                                 std::string(SOAP_PEER_DIR) + "/php_peer.php"});
    // Starting the process does not mean that it listens yet; without this wait the first call
    // could be refused.
    ASSERT_TRUE(varnex::testing::waitForPort(port_, 10000));
    base_ = "http://127.0.0.1:" + std::to_string(port_);
    // The script in the proxy test creates qxSOAPProxy by name, which needs the class registered.
    soap::registerSoapClientClasses();
  }
  int port_ = 0;
  std::string base_;
  std::unique_ptr<varnex::testing::ChildProcess> php_;
  host::Runtime runtime_;
  host::RuntimeScope scope_{runtime_};
};

TEST_F(PhpServer, OurProxyCallsItThroughItsDescription) {
  auto proxy = host::make<soap::qxSOAPProxy>();
  ASSERT_TRUE(proxy->Init());
  ASSERT_TRUE(proxy->LoadWSDL(base_ + "/greeting.wsdl")) << proxy->cErrorMsg;
  ASSERT_EQ(proxy->sdl()->nCount, 2);
  EXPECT_EQ(proxy->sdl()->cServerUrl, base_ + "/greeting");

  // A reference into the proxy, which therefore has to stay alive as long as client is used.
  auto& client = *proxy->oSoap;
  client.AddParameter("name", Value("Ann & Bob <x>"));
  Value result;
  Value greeting =
      client.CallWSDLMethod("Greet", Value(host::Ref<host::Object>(proxy->sdl())), result);
  EXPECT_FALSE(client.lError) << client.cErrorMsg << "\n" << client.cResponseXML;
  EXPECT_EQ(greeting.str(), "Hello, Ann & Bob <x>!");
  // The answer arrives twice, as the return value and in the variable passed along, and both must
  // agree.
  EXPECT_EQ(result.str(), greeting.str());
  EXPECT_NE(client.cRequestXML.find("<m:Greet xmlns:m=\"urn:greeting\" >"), std::string::npos);

  auto adder = host::make<soap::qxSoap>();
  adder->AddParameter("a", Value(2));
  adder->AddParameter("b", Value::integer(40));
  // Here the description is given as a URL instead of a loaded object, so no proxy is needed.
  Value sum = adder->CallWSDLMethod("add", Value(base_ + "/greeting.wsdl"), result);
  EXPECT_FALSE(adder->lError) << adder->cErrorMsg << "\n" << adder->cResponseXML;
  // The type is checked besides the value: 2 + 40 must come back as an integer, not just as a
  // number equal to 42.
  EXPECT_EQ(sum.code(), 'I');
  EXPECT_EQ(sum.number(), 42);

  // The same from the host language, the way a handler would write it.
  Value scripted;
  host::Error err;
  ASSERT_TRUE(
      host::lang::runCode(runtime_,
                          "LOCAL loProxy, lvResult\n"
                          "loProxy = CREATEOBJECT(\"qxSOAPProxy\")\n"
                          "IF NOT loProxy.LoadWSDL(\"" +
                              base_ +
                              "/greeting.wsdl\")\n"
                              "  RETURN loProxy.cErrorMsg\n"
                              "ENDIF\n"
                              "loProxy.oSoap.AddParameter(\"name\", \"script\")\n"
                              "lvResult = .F.\n"
                              "loProxy.oSoap.CallWSDLMethod(\"Greet\", loProxy.oSDL, @lvResult)\n"
                              "RETURN lvResult",
                          scripted, err))
      << err.message;
  EXPECT_EQ(scripted.text(), "Hello, script!");
}

TEST_F(PhpServer, PostingRulesAgainstARealEndpoint) {
  auto s = host::make<soap::qxSoap>();
  // A byte-order mark before the declaration is dropped.
  Value v = s->CallMethod("Anything", base_ + "/bom");
  EXPECT_FALSE(s->lError) << s->cErrorMsg;
  EXPECT_EQ(v.str(), "after the mark");
  EXPECT_EQ(s->cResponseXML.rfind("<?xml", 0), 0u);

  // Derived SOAPAction: URL "." method, unquoted, on every post; the body is text/xml.
  EXPECT_EQ(s->CallMethod("First", base_ + "/action").str(),
            base_ + "/action.First text/xml; charset=utf-8");
  // Without a URL the call goes to the one used before, and the action is derived again from the
  // new method name.
  EXPECT_EQ(s->CallMethod("Second").str(), base_ + "/action.Second text/xml; charset=utf-8");
  // The derived action is not stored. If it were, the second call would have sent the name of the
  // first method.
  EXPECT_EQ(s->cSoapAction, "");
  s->cSoapAction = "urn:given";
  EXPECT_EQ(s->CallMethod("Third").str(), "urn:given text/xml; charset=utf-8");

  // A fault from the peer; afterwards nothing is posted until the error is cleared.
  EXPECT_EQ(s->CallMethod("Any", base_ + "/fault").logical(), false);
  EXPECT_EQ(s->cErrorMsg, "The peer refused.");
  // A marker: a call that posted anything would replace it with the new response.
  s->cResponseXML = "untouched";
  EXPECT_EQ(s->CallMethod("Any", base_ + "/bom").logical(), false);
  EXPECT_EQ(s->cResponseXML, "untouched");
  // Called without a message it clears the error, and the same object can post again.
  s->SetError();
  EXPECT_EQ(s->CallMethod("Any", base_ + "/bom").str(), "after the mark");

  auto h = host::make<soap::qxSoap>();
  EXPECT_EQ(h->CallMethod("Any", base_ + "/html").logical(), false);
  EXPECT_EQ(h->cErrorMsg, "Non XML result returned");
  // The page is kept even though it is not XML, so a caller can see what the server really said.
  EXPECT_NE(h->cResponseXML.find("Internal Server Error"), std::string::npos);

  // In turn: two schemes other than HTTP, a URL with no host, one with no scheme, and one that
  // carries a user name and password.
  for (const char* bad : {"ftp://127.0.0.1/x", "file:///etc/passwd", "http://", "127.0.0.1/x",
                          "http://user:pw@127.0.0.1/"}) {
    // A new object for each URL, because an error left by the one before would stop the next call
    // by itself.
    auto u = host::make<soap::qxSoap>();
    EXPECT_EQ(u->CallMethod("Any", bad).logical(), false) << bad;
    EXPECT_EQ(u->cErrorMsg, "Invalid URL passed.") << bad;
  }
  // Nothing listens on a port that was just found free, so the connection fails. The wording of
  // the message is left open and only its presence is checked.
  auto refused = host::make<soap::qxSoap>();
  refused->CallMethod(
      "Any", "http://127.0.0.1:" + std::to_string(varnex::testing::freeLoopbackPort()) + "/");
  EXPECT_TRUE(refused->lError);
  EXPECT_FALSE(refused->cErrorMsg.empty());
}

}  // namespace
