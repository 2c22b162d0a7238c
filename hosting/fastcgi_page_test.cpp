// The FastCGI page: the variables a FastCGI front sends become the request the framework reads,
// and a reply becomes the FastCGI head.
#include "hosting/fastcgi_page.h"

#include <gtest/gtest.h>

#include "host/sys/path.h"

namespace hosting {
namespace {

// The pointers lead into the strings of pairs, so that vector must outlive the result and stay
// unchanged. The closing null is what stops the loop in requestFromParams.
std::vector<char*> paramsOf(std::vector<std::string>& pairs) {
  std::vector<char*> params;
  for (auto& p : pairs) params.push_back(p.data());
  params.push_back(nullptr);
  return params;
}

TEST(FastCgiPage, TheFrontsParametersBecomeTheFrameworksVariables) {
  std::vector<std::string> pairs = {"SCRIPT_FILENAME=/elsewhere/QueryMembers.drav",
                                    "DOCUMENT_ROOT=/elsewhere",
                                    "SCRIPT_NAME=/QueryMembers.drav",
                                    "SERVER_PROTOCOL=HTTP/1.1",
                                    "QUERY_STRING=a=b=c",
                                    "HTTP_HOST=127.0.0.1",
                                    "HTTP_SOAPACTION=urn:x",
                                    "HTTP_HOST=127.0.0.1:8080",
                                    "no equals sign",
                                    "=nameless"};
  auto params = paramsOf(pairs);
  // The limits are given in field order: body size, settings file, web folder.
  http::Request r = requestFromParams(params.data(), {1024, "/home/x/vx.ini", "/home/x/wwwroot"});
  // The application's own folder, whatever the front serves files from.
  EXPECT_EQ(r.variable("DOCUMENT_ROOT"), "/home/x/wwwroot");
  // The path comes from SCRIPT_NAME below the given folder; the SCRIPT_FILENAME under /elsewhere
  // has no part in it.
  EXPECT_EQ(r.variable("PATH_TRANSLATED"), "/home/x/wwwroot/QueryMembers.drav");
  EXPECT_EQ(r.variable("PHYSICAL_PATH"), "/home/x/wwwroot/QueryMembers.drav");
  EXPECT_EQ(r.variable("PATH_INFO"), "/QueryMembers.drav");
  EXPECT_EQ(r.variable("REQUEST_PROTOCOL"), "HTTP/1.1");
  EXPECT_EQ(r.variable("QUERY_STRING"), "a=b=c");
  EXPECT_EQ(r.variable("HTTP_HOST"), "127.0.0.1:8080") << "the last of a name given twice";
  // HTTP_HOST stands before HTTP_SOAPACTION although its final value came later, because a
  // repeated name is replaced where it first stood. Each header ends with a single line feed.
  EXPECT_EQ(r.variable("ALL_HTTP"), "HTTP_HOST:127.0.0.1:8080\nHTTP_SOAPACTION:urn:x\n");
  EXPECT_EQ(r.variable("vxConfig"), "/home/x/vx.ini");

  // Two steps up from /home/x/wwwroot reach /home, so the path becomes /home/etc/passwd, outside
  // the folder. requestFromParams still returns a request for it; the refusal belongs to
  // serveFastCgiRequest.
  std::vector<std::string> climbing = {"SCRIPT_NAME=/../../etc/passwd", "PATH_INFO=/extra"};
  auto up = paramsOf(climbing);
  http::Request outside = requestFromParams(up.data(), {1024, "", "/home/x/wwwroot"});
  EXPECT_FALSE(host::sys::isInside("/home/x/wwwroot", outside.variable("PHYSICAL_PATH")))
      << "the page answers it with 403";
  // A PATH_INFO the front did send is kept; the script name stands in only when it is missing or
  // empty.
  EXPECT_EQ(outside.variable("PATH_INFO"), "/extra");
}

TEST(FastCgiPage, TheHeadCarriesTheStatusAndEveryHeaderInOrder) {
  http::Reply reply;
  reply.status = 302;
  reply.reason = "Moved";
  // The repeated Set-Cookie checks that headers of one name are neither merged nor reordered,
  // since each cookie needs a line of its own.
  reply.headers = {{"Location", "/next"}, {"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}};
  EXPECT_EQ(fastCgiHead(reply),
            "Status: 302 Moved\r\nLocation: /next\r\nSet-Cookie: a=1\r\nSet-Cookie: b=2\r\n\r\n");
}

}  // namespace
}  // namespace hosting
