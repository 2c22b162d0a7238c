// Cached whole-file reads: the content is always the file's as it is now.
#include "host/sys/file_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"

namespace host::sys {
namespace {

// Rewrites a file in place (same inode), as an editor that truncates and writes does.
void rewriteInPlace(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

TEST(FileCacheTest, EveryChangeIsSeenAndASettledFileIsKept) {
  TestDir dir;
  const std::string page = dir / "Page.htm";
  ASSERT_TRUE(writeFile(page, "<p>one</p>"));
  auto first = readFileCached(page);
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "<p>one</p>");
  // A fresh file is read every time: a same-size change within one tick keeps its stamp.
  rewriteInPlace(page, "<p>two</p>");
  EXPECT_EQ(*readFileCached(page), "<p>two</p>");

  // Once settled it is kept: the same content without reading it again...
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  auto kept = readFileCached(page);
  EXPECT_EQ(readFileCached(page).get(), kept.get());
  // ...until it changes, in place, by replacement or by removal.
  rewriteInPlace(page, "<p>3</p>");
  EXPECT_EQ(*readFileCached(page), "<p>3</p>");
  ASSERT_TRUE(writeFile(page, "<p>four</p>"));  // a new file renamed over the old
  EXPECT_EQ(*readFileCached(page), "<p>four</p>");
  ASSERT_EQ(::unlink(page.c_str()), 0);
  EXPECT_FALSE(readFileCached(page));
}

TEST(FileCacheTest, NamesAsReadFileResolvesThem) {
  TestDir dir;
  ASSERT_TRUE(writeFile(dir / "Rostavia.htm", "page"));
  auto other = readFileCached(dir / "ROSTAVIA.HTM");  // another spelling of the name
  ASSERT_TRUE(other);
  EXPECT_EQ(*other, "page");
  EXPECT_FALSE(readFileCached(dir / "missing.htm"));
  EXPECT_FALSE(readFileCached(dir.path())) << "a directory is not a file";
}

}  // namespace
}  // namespace host::sys
