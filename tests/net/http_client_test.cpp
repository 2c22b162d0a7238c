// The HTTP client against a real loopback server.
#include "host/net/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/child_process.h"

namespace host::net {
namespace {

// Starts an echo server script as a child process and drives httpSend against it: a post whose
// echo shows what the server received, a request that must fail because of its header, and one to
// a port without a listener. The port has to answer before the first request goes out.
TEST(HttpClientTest, PostsRawBodiesWithExtraHeaders) {
  int port = varnex::testing::freeLoopbackPort();
  std::string script = std::string(std::getenv("VARNEX_SOURCE_DIR")) + "/tests/net/echo_http.py";
  varnex::testing::ChildProcess server(varnex::testing::systemPython(),
                                       {script, std::to_string(port)});
  ASSERT_TRUE(varnex::testing::waitForPort(port, 10000));

  HttpRequest post;
  post.method = "POST";
  post.url = "http://127.0.0.1:" + std::to_string(port) + "/soap";
  post.body = "<Envelope>\x01</Envelope>";
  post.headers = {{"SOAPAction", "\"urn:test#Add\""}, {"Content-Type", "text/xml"}};
  HttpResponse r = httpSend(post);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(r.status, 201);
  EXPECT_EQ(r.header("x-echo"), "yes");
  EXPECT_NE(r.body.find("\"soapaction\": \"\\\"urn:test#Add\\\"\""), std::string::npos) << r.body;
  EXPECT_NE(r.body.find("<Envelope>\\u0001</Envelope>"), std::string::npos) << r.body;

  HttpRequest injected = post;
  // Sent as it stands, this value would end X-Bad and start a second header.
  injected.headers = {{"X-Bad", "a\r\nX-Other: b"}};
  EXPECT_FALSE(httpSend(injected).ok());

  HttpRequest refused;
  refused.url = "http://127.0.0.1:" + std::to_string(varnex::testing::freeLoopbackPort()) + "/";
  HttpResponse none = httpSend(refused);
  EXPECT_FALSE(none.ok());
  EXPECT_EQ(none.status, 0);
}

}  // namespace
}  // namespace host::net
