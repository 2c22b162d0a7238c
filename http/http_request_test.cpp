/*
 * Checks how a request's variables are looked up and how its query, form, cookies and uploads are
 * split. The first two tests share one sample request whose values hold the awkward cases: a
 * duplicate name, encoded bytes, stray spaces and a field without "=". The upload test builds its
 * own body by hand, because the exact line breaks decide where a part ends.
 */
#include "http/http_request.h"

#include <gtest/gtest.h>

namespace http {
namespace {

Request sample() {
  Request r;
  r.add("QUERY_STRING", "Member~Edit+Page~a%20b&id=7&name=J%C3%BCrgen+X");
  r.add("REQUEST_METHOD", "POST");
  r.add("SCRIPT_NAME", "/QueryMembers.drav");
  r.add("Output File", "/tmp/out.htm");
  r.add("HTTP_USER_AGENT", "Mozilla/5.0");
  r.add("HTTP_COOKIE", "DRAV=_a1; theme=dark ;XDRAV=2");
  r.add("CONTENT_TYPE", "application/x-www-form-urlencoded");
  r.add("REQUEST_METHOD", "GET");  // a later duplicate never wins
  // "bare" has no "=" and must be missing from form(); "%26" must come out as "&" inside the value
  // of note, not split it.
  r.body = "m_lname=S&cboOutput=HTML&note=a+b%26c&bare";
  r.hasForm = true;
  return r;
}

TEST(HttpRequest, VariablesByNameWithoutRegardToCaseFirstOneWins) {
  Request r = sample();
  EXPECT_EQ(r.method(), "POST");
  EXPECT_EQ(r.path(), "/QueryMembers.drav");
  EXPECT_EQ(r.variable("output file"), "/tmp/out.htm");
  EXPECT_EQ(r.variable("Output+File"), "/tmp/out.htm") << "the text form's + reads as a space";
  EXPECT_EQ(r.variable("missing"), "");
  EXPECT_EQ(r.header("User-Agent"), "Mozilla/5.0");
}

TEST(HttpRequest, QueryFormAndCookiesAreTakenApartOnce) {
  Request r = sample();
  // Only "~" separates here, so the third parameter keeps its "&" pairs and its percent codes;
  // just the "+" has turned into a space.
  EXPECT_EQ(r.params(),
            (std::vector<std::string>{"Member", "Edit Page", "a%20b&id=7&name=J%C3%BCrgen X"}));
  // Equal addresses show that the second call returns the kept list instead of splitting again.
  EXPECT_EQ(&r.params(), &r.params());
  ASSERT_NE(Request::find(r.named(), "ID"), nullptr);
  EXPECT_EQ(*Request::find(r.named(), "id"), "7");
  EXPECT_EQ(*Request::find(r.named(), "name"), "J\xC3\xBCrgen X");
  EXPECT_EQ(r.form(),
            (std::vector<NameValue>{{"m_lname", "S"}, {"cboOutput", "HTML"}, {"note", "a b&c"}}));
  EXPECT_EQ(r.cookies(),
            (std::vector<NameValue>{{"DRAV", "_a1"}, {"theme", "dark"}, {"XDRAV", "2"}}));
  EXPECT_EQ(Request::find(r.cookies(), "nope"), nullptr);

  // A request with an empty query and no body must give empty lists, not lists with one empty
  // entry.
  Request get;
  get.add("QUERY_STRING", "");
  EXPECT_TRUE(get.params().empty());
  EXPECT_TRUE(get.form().empty());
  EXPECT_TRUE(get.cookies().empty());
  EXPECT_TRUE(get.uploads().empty());
}

TEST(HttpRequest, UploadsAreTheFilePartsOfAMultipartBody) {
  Request r;
  r.add("CONTENT_TYPE", "multipart/form-data; boundary=XyZ");
  r.hasForm = true;
  // Three parts: a plain field, a complete file, and a file whose closing boundary is missing.
  r.body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"title\"\r\n\r\nplain\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"C:\\docs\\a.txt\"\r\n"
      "Content-Type: text/plain\r\n\r\nline 1\r\nline 2\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"cut\"; filename=\"b.bin\"\r\n\r\nno end";
  ASSERT_EQ(r.uploads().size(), 1u) << "a part not closed by its boundary is no upload";
  EXPECT_EQ(r.uploads()[0].field, "doc");
  EXPECT_EQ(r.uploads()[0].fileName, "a.txt");
  EXPECT_EQ(r.uploads()[0].data, "line 1\r\nline 2");
  EXPECT_TRUE(r.form().empty()) << "a multipart body has no URL-encoded fields";
}

}  // namespace
}  // namespace http
