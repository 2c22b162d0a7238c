// Paths: both separators, case-insensitive resolution, name parts, containment.
#include "host/sys/path.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace host::sys {
namespace {

// Name resolution is checked against a real tree built in a TestDir, because it depends on what
// exists on disk. The tests for name parts, folding, containment and page messages work on literal
// strings and create nothing. Tables of cases print the input with a failed check, so the failing
// row can be told from the output.
TEST(PathTest, ResolvesNamesWithoutRegardToCase) {
  TestDir dir;
  std::filesystem::create_directories(dir / "html/img");
  ASSERT_TRUE(writeFile(dir / "html/login.htm", "page"));
  EXPECT_EQ(resolvePath(dir.path() + "\\HTML\\Login.HTM"), dir / "html/login.htm");
  EXPECT_EQ(resolvePath(dir.path() + "/Html/IMG/"), dir / "html/img/");
  // The wrongly cased name goes straight to readFile, so this holds only if file reading resolves
  // names too.
  EXPECT_EQ(*readFile(dir.path() + "\\HTML\\LOGIN.htm"), "page");
  // A missing component leaves the path as written (normalised), so it can be created.
  EXPECT_EQ(resolvePath(dir.path() + "\\HTML\\New.htm"), dir.path() + "/HTML/New.htm");
  EXPECT_TRUE(fileExists(dir.path() + "/HTML/LOGIN.HTM"));
  EXPECT_FALSE(fileExists(dir.path() + "/HTML"));
  EXPECT_TRUE(directoryExists(dir.path() + "/HTML"));
}

TEST(PathTest, NameParts) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
    const char* ext;
    const char* stem;
  };
  // The last dot alone splits off the extension, so archive.tar.gz gives gz and archive.tar. A
  // file directly under the root keeps "/" as its directory, while a bare name has an empty one.
  const Case cases[] = {
      {"c:\\web\\page.vxs", "c:\\web", "page.vxs", "vxs", "page"},
      {"a/b/archive.tar.gz", "a/b", "archive.tar.gz", "gz", "archive.tar"},
      {"noext", "", "noext", "", "noext"},
      {"/root.txt", "/", "root.txt", "txt", "root"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(justPath(c.path), c.dir) << c.path;
    EXPECT_EQ(justFileName(c.path), c.name) << c.path;
    EXPECT_EQ(justExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(justStem(c.path), c.stem) << c.path;
  }
  EXPECT_EQ(forceExtension("a/page.vxs", "vxt"), "a/page.vxt");
  EXPECT_EQ(forceExtension("page", "hcb"), "page.hcb");
  EXPECT_EQ(forcePath("x/y/page.htm", "out"), "out/page.htm");
  EXPECT_EQ(addTrailingSeparator("dir"), "dir/");
  // A trailing backslash already counts as a separator and is kept as written.
  EXPECT_EQ(addTrailingSeparator("dir\\"), "dir\\");
}

TEST(PathTest, FullPathFoldsAndContainmentRefusesEscapes) {
  EXPECT_EQ(fullPath("/a/b/../c/./d"), "/a/c/d");
  // One ".." more than there are components stops at the root.
  EXPECT_EQ(fullPath("\\a\\..\\..\\b"), "/b");
  EXPECT_TRUE(isInside("/srv/www", "/srv/www/index.htm"));
  EXPECT_TRUE(isInside("/srv/www/", "/srv/www"));
  EXPECT_FALSE(isInside("/srv/www", "/srv/www/../secret"));
  // A plain prefix comparison would accept this sibling folder, since its name begins with the
  // root's text.
  EXPECT_FALSE(isInside("/srv/www", "/srv/wwwx/file"));
  // Backslashes separate components before folding, so this becomes /etc/passwd.
  EXPECT_FALSE(isInside("/srv/www", "/srv/www\\..\\..\\etc\\passwd"));
}

TEST(PathTest, MessagesForPagesKeepFileNamesOnly) {
  struct Case {
    const char* message;
    const char* shown;
  };
  // A quote or a closing parenthesis ends a path, and a trailing slash is dropped before the last
  // component is taken. The slash in 1/2 starts no absolute path, so that text stays.
  for (Case c : {
           Case{"writing failed on table '/srv/app/data/member.db': disk full",
                "writing failed on table 'member.db': disk full"},
           Case{"File \"/srv/app/out/\" cannot be written", "File \"out\" cannot be written"},
           Case{"/a/b.xls and (/c/d.pdf) at 1/2", "b.xls and (d.pdf) at 1/2"},
           Case{"no path here", "no path here"},
       })
    EXPECT_EQ(withoutDirectories(c.message), c.shown) << c.message;
}

}  // namespace
}  // namespace host::sys
