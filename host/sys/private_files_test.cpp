// Tightening file modes: what is changed, and what is left alone.
#include "host/sys/private_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/sys/test_dir.h"

namespace host::sys {
namespace {

// A tree with loose modes, links leading out of it and, when run as root, a file of another
// account is passed to makePrivate, and the modes are then compared one by one. Modes are read
// with lstat, which reports on a link itself and not on its target, and the mask 07777 drops the
// file type bits so that only permissions are compared. A second part covers the non-recursive
// call and a missing path.
mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Creation is subject to the process's umask, so the exact mode is set by chmod once the file is
// written and closed.
void makeFile(const std::string& path, mode_t mode) {
  std::ofstream(path) << "x";
  ::chmod(path.c_str(), mode);
}

TEST(PrivateFilesTest, TreesLoseGroupAndOtherBitsButLinksAndOtherAccountsAreLeftAlone) {
  TestDir dir;
  // The link targets live outside the tree, so a changed mode there can only come from following a
  // link.
  TestDir outside;
  const std::string tree = dir / "tree";
  std::filesystem::create_directories(tree + "/sub/deeper");
  ::chmod(tree.c_str(), 0755);
  ::chmod((tree + "/sub").c_str(), 0775);
  makeFile(tree + "/table.db", 0644);
  makeFile(tree + "/sub/deeper/page.htm", 0666);
  makeFile(tree + "/tool", 0755);
  makeFile(outside / "operator.txt", 0644);
  std::filesystem::create_directories(outside / "shared");
  ::chmod((outside / "shared").c_str(), 0755);
  std::filesystem::create_symlink(outside / "operator.txt", tree + "/link.txt");
  std::filesystem::create_directory_symlink(outside / "shared", tree + "/linked-folder");
  // Giving a file to another account normally takes root, so this case is left out for other
  // users.
  const bool root = ::geteuid() == 0;
  if (root) {
    makeFile(tree + "/theirs.txt", 0644);
    ASSERT_EQ(::chown((tree + "/theirs.txt").c_str(), 65534, 65534), 0);
  }
  // A sibling of the tree, to show that the walk does not reach upwards.
  makeFile(dir / "beside.txt", 0644);

  EXPECT_TRUE(makePrivate(tree, true));
  EXPECT_EQ(modeOf(tree), 0700u);
  EXPECT_EQ(modeOf(tree + "/sub"), 0700u);
  EXPECT_EQ(modeOf(tree + "/sub/deeper"), 0700u);
  EXPECT_EQ(modeOf(tree + "/table.db"), 0600u);
  EXPECT_EQ(modeOf(tree + "/sub/deeper/page.htm"), 0600u);
  EXPECT_EQ(modeOf(tree + "/tool"), 0700u) << "the owner's own bits stay";
  EXPECT_EQ(modeOf(outside / "operator.txt"), 0644u) << "a link is not followed";
  EXPECT_EQ(modeOf(outside / "shared"), 0755u) << "a linked folder is not followed";
  if (root) {
    EXPECT_EQ(modeOf(tree + "/theirs.txt"), 0644u) << "another account's file";
  }
  EXPECT_EQ(modeOf(dir / "beside.txt"), 0644u);

  // Not recursive: the folder alone; a missing path is no failure.
  const std::string other = dir / "other";
  std::filesystem::create_directories(other);
  ::chmod(other.c_str(), 0755);
  makeFile(other + "/inside.txt", 0644);
  EXPECT_TRUE(makePrivate(other, false));
  EXPECT_EQ(modeOf(other), 0700u);
  // Without recursion the folder's content keeps its modes, though the closed folder now bars
  // other accounts from reaching it.
  EXPECT_EQ(modeOf(other + "/inside.txt"), 0644u);
  EXPECT_TRUE(makePrivate(dir / "missing", true));
}

}  // namespace
}  // namespace host::sys
