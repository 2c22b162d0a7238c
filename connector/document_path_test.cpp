// Request paths under the document root: the quick join gives what full normalisation gives,
// and nothing leads out.
#include "connector/document_path.h"

#include <gtest/gtest.h>

#include "host/sys/path.h"

namespace connector {
namespace {

TEST(DocumentPath, TheQuickJoinAgreesWithNormalisationAndNothingLeadsOut) {
  const std::string root = "/srv/www";
  const char* inside[] = {"/",      "/index.htm", "/css/site.css", "/a/b/",   "/a//b",
                          "/a/./b", "/a/../b",    "/.hidden",      "/a/..b",  "/a\\b",
                          "/a/b/.", "/a/b/..",    "/x.drav",       "/%2e%2e", "/a/.../b"};
  for (const char* path : inside) {
    std::optional<std::string> got = documentPath(root, path);
    ASSERT_TRUE(got) << path;
    EXPECT_EQ(*got, host::sys::fullPath(root + path)) << path;
  }
  for (const char* path :
       {"/..", "/../secret.txt", "/a/../../secret.txt", "/a\\..\\..\\x", "/..\\etc", "/./../x"})
    EXPECT_FALSE(documentPath(root, path)) << path;
  // At the file system's root every path is inside.
  EXPECT_EQ(documentPath("/", "/etc/x"), "/etc/x");
}

}  // namespace
}  // namespace connector
