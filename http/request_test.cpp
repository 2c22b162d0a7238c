// The request object on the message format's edge cases: separator, positional and named
// parameters, form variables, multipart bytes, cookies, headers, URLs and the two subclasses.
#include "http/request.h"
#include "http/request_origin.h"

#include <gtest/gtest.h>

#include <string>

#include "host/core/class_builder.h"
#include "host/core/runtime.h"
#include "http/apache_request.h"
#include "http/request_message.h"

namespace http {
namespace {

// Feeds hand-written server variables and bodies to request objects and compares what the lookups
// give back with literal expectations. The usual path is message, which encodes the variables and,
// when withForm is true, adds the form part, then InitializeRequest, then the lookups under test.
// One test takes the other way in, a Request value given to setRequest, and holds both ways to the
// same answers. Tables of cases build a new request for each row, so no row depends on an earlier
// one.
std::string message(const std::vector<ServerVariable>& vars, std::string_view body = {},
                    bool withForm = false) {
  return buildMessage(vars, body, withForm);
}

TEST(RequestMessage, WithoutSeparatorThereAreNoFormVariables) {
  qxRequest r;
  // The output file name is joined to the directory given here: of c:\temp\out.htm only out.htm is
  // kept, giving /tmp/q/out.htm, while the variable itself still reads back unchanged.
  r.InitializeRequest(message({{"QUERY_STRING", "a~b"}, {"Output File", "c:\\temp\\out.htm"}}),
                      "/tmp/q/");
  EXPECT_EQ(r.cFormVars, "");
  EXPECT_EQ(r.Form("x"), "");
  EXPECT_EQ(r.FormXML(), "");
  // The block starts with "&" so that its first variable has the same "&NAME=" shape as the later
  // ones; that prefix is 1 + 12 + 1 = 14 characters here.
  EXPECT_EQ(r.cServerVars.substr(0, 14), "&QUERY_STRING=");
  EXPECT_EQ(r.GetOutputFile(), "/tmp/q/out.htm");
  EXPECT_EQ(r.ServerVariables("output file"), "c:\\temp\\out.htm");
}

TEST(RequestMessage, SplitsAtTheFirstSeparatorOnly) {
  // The body holds a separator of its own, besides the one put in front of the form part.
  // Splitting at a later one would move the start of the form into the server variables.
  std::string body = std::string("x=1") + std::string(kFormSeparator) + "y=2";
  qxRequest r;
  r.InitializeRequest(message({{"QUERY_STRING", ""}}, body, true));
  EXPECT_EQ(r.FormXML(), body);
  // The inner separator is ordinary data, so the value of x runs across it to the end of the body.
  EXPECT_EQ(r.Form("x"), "1" + std::string(kFormSeparator) + "y=2");
}

TEST(RequestMessage, EncodingIsExactAndEveryByteComesBack) {
  // A space becomes "+", and "&", "=", "%" and "~" are escaped, as are both bytes of the accented
  // letter; "-_.*" stay as they are. Empty names and values keep their place, and the body follows
  // the separator without being encoded.
  EXPECT_EQ(
      buildMessage({{"Output File", "a b&c=d%\xC3\xA9"}, {"X", ""}, {"", "-_.*~"}}, "b=1", true),
      "Output+File=a+b%26c%3Dd%25%C3%A9&X=&=-_.*%7E" + std::string(kFormSeparator) + "b=1");
  std::string all;
  // The counter is an int because an 8-bit char can never reach 256, so the loop would not end.
  for (int c = 0; c < 256; ++c) all += char(c);
  all += all;  // runs of safe bytes both inside and at the ends
  qxRequest r;
  // A second variable follows the one with every byte, to show that an "&" or "=" inside the first
  // value does not cut it short or shift the next lookup.
  r.InitializeRequest(message({{"HTTP_X_ALL", all}, {"QUERY_STRING", "q"}}));
  EXPECT_EQ(r.ServerVariables("HTTP_X_ALL"), all);
  EXPECT_EQ(r.ServerVariables("QUERY_STRING"), "q");
}

// One query and its expected split. The count is checked apart from the texts because a lookup
// past the end also returns empty text, so only nParmCount tells a last empty parameter from a
// missing one.
struct QueryCase {
  const char* query;
  int count;
  std::vector<std::string> parms;  // QueryString(1..n)
};

TEST(RequestQuery, PositionalParameters) {
  // Separators are found before the parts are decoded. Upper-case %7E is taken as "~" up front and
  // splits, while %7e survives until decoding and ends up inside one parameter. An "&" does not
  // end a positional parameter.
  const QueryCase cases[] = {
      {"a~~b", 3, {"a", "", "b"}},
      {"Class~Method+Name~x%20y", 3, {"Class", "Method Name", "x y"}},
      {"a%7Eb", 2, {"a", "b"}},  // upper-case %7E separates
      {"a%7eb", 1, {"a~b"}},     // lower-case does not
      {"qxMaint~ShowLog&x=1", 2, {"qxMaint", "ShowLog&x=1"}},
      {"", 0, {}},
      {"a~", 2, {"a", ""}},  // a trailing "~" counts a last empty parameter
  };
  for (const auto& c : cases) {
    qxRequest r;
    r.InitializeRequest(message({{"QUERY_STRING", c.query}}));
    EXPECT_EQ(r.nParmCount, c.count) << c.query;
    // Positions count from 1, since position 0 stands for the whole query string.
    for (size_t i = 0; i < c.parms.size(); ++i)
      EXPECT_EQ(r.QueryString(host::Value(int(i + 1))), c.parms[i]) << c.query << " #" << i + 1;
    EXPECT_EQ(r.QueryString(host::Value(c.count + 1)), "") << c.query;
  }
}

TEST(RequestQuery, NamedParameters) {
  qxRequest r;
  r.InitializeRequest(message({{"QUERY_STRING", "Action=Edit&Id=5&name=a+b%26c"}}));
  // The kind of the argument picks the lookup: a number asks by position, a text by name, and
  // names match without regard to case.
  EXPECT_EQ(r.QueryString(host::Value("ID")), "5");
  EXPECT_EQ(r.QueryString(host::Value("action")), "Edit");
  // The value is cut out at the raw "&" first and decoded afterwards; decoding first would turn
  // %26 into a separator and leave only "a b".
  EXPECT_EQ(r.QueryString(host::Value("name")), "a b&c");
  EXPECT_EQ(r.QueryString(host::Value("missing")), "");
  // Without an argument the query comes back undecoded, "+" and %26 included.
  EXPECT_EQ(r.QueryString(), "Action=Edit&Id=5&name=a+b%26c");
  EXPECT_EQ(r.QueryString(host::Value(0)), r.cQueryString);
}

TEST(RequestForm, VariablesRepeatedPrefixedAndReplaced) {
  qxRequest r;
  r.InitializeRequest(
      message({}, "Name=North+Star&color=red&COLOR=blue&x_a=1&x_b=%3D2&flag", true));
  EXPECT_EQ(r.Form("name"), "North Star");
  // With a repeated name Form answers with the first value; GetFormMultiple returns them all in
  // the order sent.
  EXPECT_EQ(r.Form("color"), "red");
  EXPECT_EQ(r.GetFormMultiple("Color"), (std::vector<std::string>{"red", "blue"}));
  EXPECT_TRUE(r.IsFormVar("X_A"));
  // A name without "=" does not count as a variable, which is also why the full list below has
  // five entries and not six.
  EXPECT_FALSE(r.IsFormVar("flag"));
  // The prefix is trimmed and compared without regard to case, yet the names returned keep the
  // spelling and prefix they were sent with.
  auto rows = r.aFormVars(" X_ ");
  // This must stop the test on failure, because the next line indexes the second row.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1], (std::pair<std::string, std::string>{"x_b", "=2"}));
  EXPECT_EQ(r.aFormVars().size(), 5u);

  // Replacing a repeated variable changes its first occurrence only, so two values remain. The "&"
  // in the new value has to be encoded on the way in, or it would end the value at "green ".
  r.SetKey("color", "green & gold");
  EXPECT_EQ(r.Form("color"), "green & gold");
  EXPECT_EQ(r.GetFormMultiple("color").size(), 2u);
  r.SetKey("new key", "v");
  EXPECT_EQ(r.Form("new key"), "v");
  // A key not yet present is added to the form text in encoded form, its space written as "+".
  EXPECT_NE(r.cFormVars.find("&new+key=v"), std::string::npos);
}

// Target for the form-to-object copy, with text, number and logical members. lMissing starts true
// and cUntouched starts filled, so that a reset of either one shows.
class Member : public host::Custom {
  HOST_CLASS(Member, host::Custom)
 public:
  std::string cName = "old";
  double nAge = 1;
  bool lActive = true;
  bool lMissing = true;
  std::string cUntouched = "keep";
};
HOST_DEFINE_CLASS(Member, "RequestTestMember")
void Member::describe(host::ClassBuilder<Member>& c) {
  c.property("cName", &Member::cName)
      .property("nAge", &Member::nAge)
      .property("lActive", &Member::lActive)
      .property("lMissing", &Member::lMissing)
      .property("cUntouched", &Member::cUntouched);
}

TEST(RequestForm, FormVarsToObject) {
  // The runtime and its scope are declared first, so they exist before host::make runs and are
  // destroyed after the objects below.
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  qxRequest r;
  r.InitializeRequest(message({}, "m_cname=Bo&m_nage=42.5kg&m_lactive=on", true));
  auto m = host::make<Member>();
  r.FormVarsToObject(m, "m_");
  EXPECT_EQ(m->cName, "Bo");
  // The number is read from the front of the text, so "42.5kg" gives 42.5.
  EXPECT_DOUBLE_EQ(m->nAge, 42.5);
  EXPECT_TRUE(m->lActive);
  EXPECT_FALSE(m->lMissing);  // an unticked check box is absent
  // A text member without a matching variable keeps its value, unlike a logical one, which becomes
  // false.
  EXPECT_EQ(m->cUntouched, "keep");
}

TEST(RequestMultipart, FieldsAndFilesByteForByte) {
  const std::string boundary = "----xyz42";
  // The explicit length is needed because the plain constructor would stop at the embedded NUL.
  // The bare CR, the CR LF and the "\r\n-" resemble the start of a delimiter and must stay part of
  // the file.
  std::string content("A\0B\rC\r\nD\r\n-", 12);
  content += std::string("\x00\x0d\xff", 3);
  std::string body =
      "--" + boundary + "\r\n" + "Content-Disposition: form-data; name=\"title\"\r\n\r\nHello\r\n" +
      "--" + boundary + "\r\n" +
      "Content-Disposition: form-data; name=\"upload\"; filename=\"C:\\Users\\x\\a b.bin\"\r\n" +
      "Content-Type: application/octet-stream\r\n\r\n" + content + "\r\n--" + boundary + "\r\n" +
      "Content-Disposition: form-data; name=\"typed\"\r\nContent-Type: text/plain\r\n\r\nx\r\n--" +
      boundary + "--\r\n";
  qxRequest r;
  r.InitializeRequest(
      message({{"CONTENT_TYPE", "multipart/form-data; boundary=" + boundary}}, body, true));
  // The border is the value from the content type, without the two dashes that precede it in the
  // body.
  EXPECT_EQ(r.GetMultiPartBorder(), boundary);
  EXPECT_EQ(r.GetMultipartFormVar("TITLE"), "Hello");
  EXPECT_EQ(r.GetMultipartFormVar("typed"), "");  // further header lines: empty by design
  EXPECT_EQ(r.GetMultipartFormVar(""), "");
  std::string name;
  // The browser's full path is reduced to its last part, so the name comes back as "a b.bin".
  EXPECT_EQ(r.GetMultipartFile("upload", &name), content);
  EXPECT_EQ(name, "a b.bin");
  EXPECT_EQ(r.GetMultipartFile("absent", &name), "");
  // A failed lookup also clears the name, so the one from the earlier file is not left behind.
  EXPECT_EQ(name, "");
  // A part that its boundary never closes yields nothing rather than a partial file.
  qxRequest cut;
  // The cut falls three bytes into the content: the part's header lines are complete, but no
  // boundary follows.
  cut.InitializeRequest(message({{"CONTENT_TYPE", "multipart/form-data; boundary=" + boundary}},
                                body.substr(0, body.find(content) + 3), true));
  EXPECT_EQ(cut.GetMultipartFile("upload", &name), "");
}

TEST(RequestServer, CookiesHeadersAndUrls) {
  qxRequest r;
  r.InitializeRequest(message({{"HTTP_COOKIE", "a=1; QXSESSIONID=_abc; z=9"},
                               {"ALL_HTTP", "HTTP_HOST:x\nHTTP_SOAPACTION:\"urn:go\"\nHTTP_X:1"},
                               {"SERVER_NAME", "example.test"},
                               {"SERVER_PORT", "81"},
                               {"SCRIPT_NAME", "/vxload/vx.dll"},
                               {"QUERY_STRING", "p~m"},
                               {"HTTP_USER_AGENT", "Mozilla/4.0 (compatible; MSIE 5.5)"},
                               {"CERT_SUBJECT", "CN=Test Client, E=client@example.test, O=Org"}}));
  EXPECT_EQ(r.GetCookie(" QXSESSIONID "), "_abc");
  EXPECT_EQ(r.GetCookie("z"), "9");
  // A header's name ends at the first colon, so the colon and the quotes inside the value are
  // kept.
  EXPECT_EQ(r.GetExtraHeader("http_soapaction"), "\"urn:go\"");
  EXPECT_EQ(r.GetExtraHeader("HTTP_X"), "1");
  EXPECT_EQ(r.GetCurrentUrl(), "http://example.test:81/vxload/vx.dll?p~m");
  // The link is resolved against the script's directory, /vxload/, and keeps the port because 81
  // is not a default one.
  EXPECT_EQ(r.GetRelativeSecureLink("x.htm"), "https://example.test:81/vxload/x.htm");
  EXPECT_TRUE(r.IsIE4());
  EXPECT_FALSE(r.IsLinkSecure());
  // The argument names the port to regard as secure.
  EXPECT_TRUE(r.IsLinkSecure("81"));
  EXPECT_EQ(r.GetClientCertificate("NAME"), "Test Client");
  EXPECT_EQ(r.GetClientCertificate("email"), "client@example.test");
  // Both default ports are left out of a secure URL. Using the same object again also shows that
  // InitializeRequest drops the earlier query: nothing follows the "?".
  for (const char* port : {"80", "443"}) {
    r.InitializeRequest(
        message({{"SERVER_NAME", "h"}, {"SERVER_PORT", port}, {"SCRIPT_NAME", "/a"}}));
    EXPECT_EQ(r.GetCurrentUrl(true), "https://h/a?") << port;
  }
}

TEST(RequestSubclasses, ApacheAndShell) {
  qxApacheRequest a;
  // PATH_TRANSLATED wins over PHYSICAL_PATH, slashes turn into backslashes and the doubled one
  // collapses.
  a.InitializeRequest(
      message({{"PATH_TRANSLATED", "/srv//www/a.drav"}, {"PHYSICAL_PATH", "/other"}}));
  EXPECT_EQ(a.GetPhysicalPath(), "\\srv\\www\\a.drav");
  qxShellCGI s;
  // This variant accepts names whose underscores arrive as "+", so QUERY+STRING is found as
  // QUERY_STRING.
  s.InitializeRequest("QUERY+STRING=x~y&REMOTE+ADDR=1.2.3.4");
  EXPECT_EQ(s.ServerVariables("REMOTE_ADDR"), "1.2.3.4");
  EXPECT_EQ(s.cQueryString, "x~y");
}

TEST(RequestValue, AValueAndItsTextFormAnswerAlike) {
  // The query's %7E7 becomes "~7", which puts two separators in a row: Member, Edit Page, an empty
  // parameter and 7 make four.
  std::vector<ServerVariable> vars = {{"QUERY_STRING", "Member~Edit+Page~%7E7"},
                                      {"REQUEST_METHOD", "POST"},
                                      {"Output File", "c:\\temp\\out.htm"},
                                      {"HTTP_COOKIE", "DRAV=_a1; t=x"},
                                      {"HTTP_USER_AGENT", "Mozilla/5.0 (X11)"}};
  const std::string body = "m_lname=S&cboOutput=HTML";
  qxRequest fromText;
  fromText.InitializeRequest(message(vars, body, true), "/tmp/q/");
  http::Request value;
  for (const auto& [n, v] : vars) value.add(n, v);
  value.body = body;
  value.hasForm = true;
  qxRequest fromValue;
  fromValue.setRequest(value, "/tmp/q/");
  // Pointers let one set of checks run on both original objects without copying them.
  for (qxRequest* r : {&fromText, &fromValue}) {
    EXPECT_EQ(r->cQueryString, "Member~Edit+Page~~7");
    EXPECT_EQ(r->nParmCount, 4);
    EXPECT_EQ(r->QueryParm(2), "Edit Page");
    EXPECT_EQ(r->GetOutputFile(), "/tmp/q/out.htm");
    EXPECT_EQ(r->ServerVariables("output file"), "c:\\temp\\out.htm");
    EXPECT_EQ(r->GetBrowser(), "Mozilla/5.0 (X11)");
    EXPECT_EQ(r->GetCookie("DRAV"), "_a1");
    EXPECT_EQ(r->Form("cboOutput"), "HTML");
    // The form text carries a leading "&" that the raw body does not have.
    EXPECT_EQ(r->cFormVars, "&" + body);
    EXPECT_EQ(r->request().variables, value.variables);
    EXPECT_EQ(r->request().body, body);
    EXPECT_EQ(*http::Request::find(r->request().cookies(), "t"), "x");
  }
  // The text form of a value is made when asked for, the same text the wire carries.
  EXPECT_EQ(fromValue.serverVarsText(), fromText.cServerVars);

  // A script that replaces the block changes what the lookups read.
  host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  auto scripted = host::make<qxRequest>();
  scripted->setRequest(value);
  // The new block is encoded text: a%3D1 decodes to the cookie header "a=1", from which the cookie
  // lookup then reads 1.
  ASSERT_EQ(
      scripted->setProperty("cServerVars", host::Value("&REMOTE_ADDR=10.0.0.9&HTTP_COOKIE=a%3D1")),
      host::CallStatus::Ok);
  EXPECT_EQ(scripted->GetIPAddress(), "10.0.0.9");
  EXPECT_EQ(scripted->GetCookie("a"), "1");
  // The replaced block has no user agent, and the lookup does not fall back on the value set
  // before.
  EXPECT_EQ(scripted->GetBrowser(), "");
  EXPECT_EQ(scripted->request().body, body) << "the form stays the request's";
}

// A cookie name matches whole: a name that merely ends or begins with it is another cookie.
TEST(RequestServer, CookieNamesMatchWhole) {
  // The rows put the name at the end and at the start of a longer one, after a ";" without a
  // space, without "=", and twice, where the first wins.
  struct Case {
    const char* header;
    const char* name;
    const char* value;
  } cases[] = {
      {"XDRAV=EVIL; DRAV=good", "DRAV", "good"},
      {"XDRAV=EVIL", "DRAV", ""},
      {"DRAVX=EVIL", "DRAV", ""},
      {"a=1;DRAV=tight", "DRAV", "tight"},
      {"DRAV", "DRAV", ""},
      {"DRAV=first; DRAV=second", "DRAV", "first"},
      {"", "DRAV", ""},
  };
  for (const Case& c : cases) {
    qxRequest r;
    r.InitializeRequest(message({{"HTTP_COOKIE", c.header}}));
    EXPECT_EQ(r.GetCookie(c.name), c.value) << c.header;
  }
}

TEST(RequestOrigin, OtherSitesAreToldApartFromThisOne) {
  struct Case {
    const char* method;
    const char* origin;
    const char* referer;
    const char* host;
    bool changes, foreign;
    // The default lets rows that do not test this header leave the column out.
    const char* fetchSite = "";
  } cases[] = {
      {"POST", "http://127.0.0.1:8080", "", "127.0.0.1:8080", true, false},
      {"POST", "http://evil.test", "", "127.0.0.1:8080", true, true},
      {"POST", "http://127.0.0.1:9999", "", "127.0.0.1:8080", true, true},  // another port
      {"POST", "null", "", "127.0.0.1:8080", true, true},
      {"POST", "", "http://evil.test/page", "127.0.0.1:8080", true, true},
      {"POST", "", "http://127.0.0.1:8080/QueryMembers.drav", "127.0.0.1:8080", true, false},
      {"POST", "", "", "127.0.0.1:8080", true, false},  // not a browser: nothing to judge by
      {"POST", "HTTP://Members.Example:80", "", "members.example", true, false},
      {"post", "http://[::1]:8080", "", "[::1]:8080", true, false},
      {"GET", "http://evil.test", "", "x", false, true},
      {"HEAD", "", "", "x", false, false},
      {"DELETE", "", "", "x", true, false},
      {"", "http://evil.test", "", "x", false, true},  // a direct call, not HTTP: no method
      // A link or image on another site's page that keeps its address back: the browser still
      // says where the request comes from.
      {"GET", "", "", "127.0.0.1:8080", false, true, "cross-site"},
      {"GET", "", "", "127.0.0.1:8080", false, true, "same-site"},
      {"GET", "", "", "127.0.0.1:8080", false, false, "same-origin"},
      {"GET", "", "", "127.0.0.1:8080", false, false, "none"},  // typed or bookmarked
  };
  for (const Case& c : cases) {
    qxRequest r;
    r.InitializeRequest(message({{"REQUEST_METHOD", c.method},
                                 {"HTTP_ORIGIN", c.origin},
                                 {"HTTP_REFERER", c.referer},
                                 {"HTTP_HOST", c.host},
                                 {"HTTP_SEC_FETCH_SITE", c.fetchSite}}));
    EXPECT_EQ(changesState(r), c.changes) << c.method;
    const std::string m = c.method;
    // OPTIONS is not among the rows, so comparing with GET and HEAD is enough here.
    EXPECT_EQ(readOnlyMethod(r), m == "GET" || m == "HEAD") << c.method;
    EXPECT_EQ(comesFromAnotherSite(r), c.foreign) << c.origin << " " << c.referer << " " << c.host;
  }
}

}  // namespace
}  // namespace http
