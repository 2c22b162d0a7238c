// Whole-file I/O and deleting by pattern and age.
#include "host/sys/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "host/sys/path.h"
#include "host/sys/test_dir.h"

namespace host::sys {
namespace {

// Checks the file functions against real files in a temporary directory: byte-exact content, an
// untouched target after a failed write, and deletion that needs both a fitting name and enough
// age.
TEST(FileIoTest, RoundTripKeepsEveryByte) {
  TestDir dir;
  // The length is given because the literal holds a zero byte, at which the plain constructor
  // would stop.
  std::string data("a\0b\r\n\xff", 6);
  ASSERT_TRUE(writeFile(dir / "f.bin", data));
  EXPECT_EQ(*readFile(dir / "f.bin"), data);
  ASSERT_TRUE(writeFile(dir / "f.bin", "++", /*append=*/true));
  EXPECT_EQ(*readFile(dir / "f.bin"), data + "++");
  EXPECT_FALSE(readFile(dir / "missing").has_value());
  EXPECT_FALSE(readFile(dir.path()).has_value()) << "a directory is not a file";
}

TEST(FileIoTest, FailedWriteLeavesTheFileAsItWas) {
  TestDir dir;
  ASSERT_TRUE(writeFile(dir / "keep.txt", "original"));
  EXPECT_FALSE(writeFile(dir / "no/such/dir/x.txt", "data"));
  ::chmod(dir.path().c_str(), 0500);
  // Without write permission on the directory the temporary file cannot be created, so the write
  // fails before it touches keep.txt.
  bool wrote = writeFile(dir / "keep.txt", "replaced");
  ::chmod(dir.path().c_str(), 0700);
  if (::geteuid() != 0) {
    EXPECT_FALSE(wrote);  // root may write anywhere
  }
  if (!wrote) {
    EXPECT_EQ(*readFile(dir / "keep.txt"), "original");
  }
}

TEST(FileIoTest, DeleteByPatternAndAge) {
  TestDir dir;
  for (const char* name : {"VX_a.TMP", "vx_b.tmp", "VX_c.out", "other.TMP"})
    ASSERT_TRUE(writeFile(dir / name, "x"));
  // Age one of them by an hour.
  struct utimbuf old = {std::time(nullptr) - 3600, std::time(nullptr) - 3600};
  ::utime((dir / "vx_b.tmp").c_str(), &old);
  // VX_a.TMP fits the pattern too but is only seconds old, so one file goes. The backslash and the
  // letter case of the mask are part of the check.
  EXPECT_EQ(deleteFiles(dir.path() + "\\VX_*.TMP", 600), 1);
  EXPECT_FALSE(fileExists(dir / "vx_b.tmp"));
  EXPECT_TRUE(fileExists(dir / "VX_a.TMP"));
  EXPECT_EQ(deleteFiles(dir / "vx_*.tmp"), 1);
  EXPECT_TRUE(fileExists(dir / "VX_c.out"));
  EXPECT_TRUE(fileExists(dir / "other.TMP"));
  EXPECT_TRUE(wildcardMatch("IMG*.gif", "img123.GIF"));
  EXPECT_TRUE(wildcardMatch("a?c", "abc"));
  // "?" stands for exactly one character, so the second "b" has nothing to match.
  EXPECT_FALSE(wildcardMatch("a?c", "abbc"));
}

}  // namespace
}  // namespace host::sys
