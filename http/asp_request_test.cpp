// qxASPRequest over a page's EmbedRequest: every operation that differs from the base request.
#include "http/asp_request.h"

#include <gtest/gtest.h>

#include "host/core/class_builder.h"

namespace http {
namespace {

// Checks the adapter from the outside, through the values a page would read. This helper builds an
// HTTP request from a list of variables and an optional body, wraps it in an HttpEmbedRequest and
// hands it to a new qxASPRequest, so most tests only state their input and compare results. Two
// tests work on a qxASPRequest of their own instead: one needs a page request that changes between
// calls, the other needs none at all.
host::Ref<qxASPRequest> aspRequest(std::vector<NameValue> variables, std::string body = {}) {
  http::Request value;
  value.variables = std::move(variables);
  value.body = std::move(body);
  // A test that passes only variables gets a request without a form.
  value.hasForm = !value.body.empty();
  auto r = host::make<qxASPRequest>();
  EXPECT_TRUE(r->InitializeRequest(HttpEmbedRequest::create(std::move(value))));
  return r;
}

TEST(AspRequest, EveryVariableIsAskedOfThePageRequest) {
  auto r = aspRequest({{"PATH_TRANSLATED", "/srv/site/a.drav"},
                       {"PHYSICAL_PATH", "/wrong"},
                       {"PATH_INFO", "/logical"},
                       {"SCRIPT_NAME", "/a.drav"},
                       {"HTTP_REFERER", "http://x/prev"},
                       {"HTTP_USER_AGENT", "agent"},
                       {"REMOTE_USER", "ann"},
                       {"REMOTE_ADDR", "10.0.0.7"},
                       {"REQUEST_METHOD", "POST"},
                       {"REQUEST_PROTOCOL", "HTTP/1.1"},
                       {"SERVER_NAME", "example.org"},
                       {"SERVER_PORT", "8080"},
                       {"QUERY_STRING", "a~b"}});
  // PHYSICAL_PATH is set to a wrong value to show that it is not consulted, and the slashes come
  // back unchanged.
  EXPECT_EQ(r->GetPhysicalPath(), "/srv/site/a.drav");
  EXPECT_EQ(r->GetLogicalPath(), "/logical");
  EXPECT_EQ(r->GetExecutablePath(), "/a.drav");
  EXPECT_EQ(r->GetPreviousURL(), "http://x/prev");
  EXPECT_EQ(r->GetBrowser(), "agent");
  EXPECT_EQ(r->GetAuthenticatedUser(), "ann");
  EXPECT_EQ(r->GetRemoteAddress(), "10.0.0.7");
  EXPECT_EQ(r->GetRequestMethod(), "POST");
  EXPECT_EQ(r->GetRequestProtocol(), "HTTP/1.1");
  EXPECT_EQ(r->GetServerName(), "example.org");
  EXPECT_EQ(r->ServerVariables("remote_addr"), "10.0.0.7") << "names without regard to case";
  // No port part, whatever the port.
  EXPECT_EQ(r->GetCurrentUrl(), "http://example.org/a.drav?a~b");
  EXPECT_EQ(r->GetCurrentUrl(true), "https://example.org/a.drav?a~b");
  // The blocks of the base stay empty.
  EXPECT_EQ(r->cServerVars, "");
  EXPECT_EQ(r->cFormVars, "");
}

TEST(AspRequest, PositionalParametersAreNotDecodedNamedOnesAre) {
  auto r = aspRequest({{"QUERY_STRING", "RVProcess~Hello%20World+x~~&ID=5%2B1"}});
  EXPECT_EQ(r->QueryString(), "RVProcess~Hello%20World+x~~&ID=5%2B1");
  // Splitting at "~" gives "RVProcess", "Hello%20World x", an empty part and the "&ID" part, which
  // makes four.
  EXPECT_EQ(r->nParmCount, 4);
  // The plus sign has become a space although "%20" is left as it was.
  EXPECT_EQ(r->QueryString(host::Value(2)), "Hello%20World x");
  EXPECT_EQ(r->QueryParm(2), "Hello%20World x");
  EXPECT_EQ(r->QueryString(host::Value(3)), "");
  // One past the last of the four parts, so the range check answers, whereas position 3 is a real
  // part that is empty.
  EXPECT_EQ(r->QueryString(host::Value(5)), "");
  // The named lookup ignores case, finding "ID" by "id", and decodes "%2B" to a plus sign.
  EXPECT_EQ(r->QueryString(host::Value("id")), "5+1");
  // Zero is not a position; the base answers it with the whole query string.
  EXPECT_EQ(r->QueryString(host::Value(0)), r->cQueryString);
}

TEST(AspRequest, AFormVariablePostedEmptyCountsAsAbsent) {
  auto r = aspRequest({{"REQUEST_METHOD", "POST"}}, "empty=&full=a+b&twice=1&twice=2");
  EXPECT_FALSE(r->IsFormVar("empty"));
  EXPECT_FALSE(r->IsFormVar("missing"));
  EXPECT_TRUE(r->IsFormVar("full"));
  EXPECT_EQ(r->Form("full"), "a b");
  // Of a field posted twice, the first value is returned.
  EXPECT_EQ(r->GetFormVar("twice"), "1");
  // A form's save still sees a field the user cleared, and clears it.
  EXPECT_TRUE(r->WasPosted("empty"));
  EXPECT_FALSE(r->WasPosted("missing"));
  auto record = host::make<host::Empty>();
  record->addProperty("empty", host::Value("old"));
  record->addProperty("missing", host::Value("kept"));
  record->addProperty("full", host::Value("old"));
  // The three properties cover the three cases: "empty" was posted and is overwritten with
  // nothing, "missing" was not posted and keeps its value, "full" takes the decoded text.
  r->FormVarsToObject(record);
  EXPECT_EQ(record->get("empty").str(), "");
  EXPECT_EQ(record->get("missing").str(), "kept");
  EXPECT_EQ(record->get("full").str(), "a b");
  // A script reaches the same operations by name.
  host::Value args[] = {host::Value("full")}, out;
  ASSERT_EQ(r->callMethod("GetFormVar", args, out), host::CallStatus::Ok);
  EXPECT_EQ(out.str(), "a b");
  // The describe function of qxASPRequest does not list IsFormVar, so this also shows that a
  // method registered further up is reachable by name.
  ASSERT_EQ(r->callMethod("IsFormVar", args, out), host::CallStatus::Ok);
  EXPECT_TRUE(out.logical());
}

TEST(AspRequest, CookiesComeFromThePageRequest) {
  // XDRAV stands first and ends in the name asked for, so a search for the bare text "DRAV=" would
  // wrongly give "no".
  auto r = aspRequest({{"HTTP_COOKIE", "XDRAV=no; DRAV=abc123; other=1"}});
  EXPECT_EQ(r->GetCookie("DRAV"), "abc123");
  EXPECT_EQ(r->GetCookie("drav"), "") << "cookie names are case-sensitive";
  EXPECT_EQ(r->GetCookie("none"), "");
}

// A page request whose variables change under the adapter, as a host's may between calls.
class ChangingRequest : public EmbedRequest {
  HOST_CLASS(ChangingRequest, EmbedRequest)
 public:
  // Public, so that the test can change the answer while the adapter holds the same object.
  std::string path = "/first";
  std::string ServerVariables(std::string_view name) const override {
    return name == "PATH_TRANSLATED" ? path : std::string();
  }
  std::string QueryString() const override { return "q~1"; }
};
HOST_DEFINE_CLASS(ChangingRequest, "ChangingRequest")
void ChangingRequest::describe(host::ClassBuilder<ChangingRequest>&) {}

TEST(AspRequest, ThePhysicalPathIsKeptForTheRequest) {
  auto page = host::make<ChangingRequest>();
  qxASPRequest r;
  r.InitializeRequest(page);
  EXPECT_EQ(r.GetPhysicalPath(), "/first");
  // The adapter shares this object, so a fresh lookup would now see "/second"; getting "/first"
  // again proves that the kept path was used.
  page->path = "/second";
  EXPECT_EQ(r.GetPhysicalPath(), "/first");
  // Passing the same page again is enough to drop the kept path, since the reset does not compare
  // requests.
  r.InitializeRequest(page);
  EXPECT_EQ(r.GetPhysicalPath(), "/second");
  // "q~1" was split anew by the second call, and its second part is "1".
  EXPECT_EQ(r.QueryString(host::Value(2)), "1");
}

TEST(AspRequest, WithoutAPageRequestEverythingIsEmpty) {
  qxASPRequest r;
  // An empty reference is accepted, and the call still returns true.
  EXPECT_TRUE(r.InitializeRequest({}));
  EXPECT_EQ(r.ServerVariables("QUERY_STRING"), "");
  EXPECT_EQ(r.Form("x"), "");
  EXPECT_EQ(r.GetCookie("x"), "");
  EXPECT_EQ(r.nParmCount, 0);
}

TEST(AspRequest, CgiVersionKeepsOnlyWhatIsNotALetterOrPunctuation) {
  struct Case {
    const char* given;
    const char* expected;
  } cases[] = {
      {"CGI/1.1", "1.1"},
      {"Varnex 4.15 (beta)", " 4.15 "},
      {"v2.0-rc1 #7!", "2.01 7"},
      {"", ""},
  };
  // In the second case the spaces around 4.15 survive while the letters and brackets go; in the
  // third, "2.0", the 1 of "rc1", the space and the 7 join to "2.01 7".
  for (const Case& c : cases) {
    auto r = aspRequest({{"CGI Version", c.given}});
    EXPECT_EQ(r->CGIVersion(), c.expected) << c.given;
  }
}

TEST(AspRequest, SetCookieStringHasThePathAndNoLineBreaks) {
  EXPECT_EQ(qxASPRequest::SetCookieString("DRAV", "abc"), "Set-Cookie: DRAV=abc; path=/");
  EXPECT_EQ(qxASPRequest::SetCookieString(), "Set-Cookie: =; path=/");
  // Only the two line-break characters go; the text after them stays as part of the value, on the
  // same header line.
  EXPECT_EQ(qxASPRequest::SetCookieString("a", "b\r\nSet-Cookie: evil=1"),
            "Set-Cookie: a=bSet-Cookie: evil=1; path=/");
}

}  // namespace
}  // namespace http
