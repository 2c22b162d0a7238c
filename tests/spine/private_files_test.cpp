// The start directory after `rostavia serve` has served a few requests: every file the server
// made is its account's alone (0600, folders 0700), tables' write-ahead logs and shared-memory
// files included; what an earlier run left readable is tightened at start, and an operator's own
// files beside it are left as they are.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/spine/child_process.h"

namespace {

namespace fs = std::filesystem;
using spine_test::ChildProcess;

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// Serves a log-in page, a failed log-in and a page that reaches no handler, then stops.
void serveSomeRequests(const std::string& home, const char* mode) {
  ChildProcess child(
      {ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "2", "--mode", mode, "--home", home});
  int port = spine_test::portFromLine(child.readLine());
  ASSERT_GT(port, 0);
  EXPECT_EQ(spine_test::get(port, "/Login.drav").status, 200);
  EXPECT_EQ(spine_test::post(port, "/Login.drav", "txtUserId=NOBODY&txtPassword=wrong").status,
            200);
  EXPECT_EQ(spine_test::get(port, "/page.xyz?page").status, 200);
  EXPECT_EQ(child.stop(), 0);
}

// Entries with group or other permission bits, below root (links are not judged: their mode
// means nothing), except the names in keep.
std::vector<std::string> openToOthers(const fs::path& root,
                                      const std::vector<std::string>& keep = {}) {
  std::vector<std::string> loose;
  auto judge = [&](const fs::path& p) {
    for (const auto& k : keep)
      if (p == root / k) return;
    if (fs::is_symlink(p)) return;
    if (modeOf(p) & 077) loose.push_back(p.string() + " " + std::to_string(modeOf(p) & 0777));
  };
  judge(root);
  for (auto& e : fs::recursive_directory_iterator(root)) judge(e.path());
  return loose;
}

class PrivateFiles : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { parent_ = spine_test::makeTempDir(); }
  void TearDown() override { spine_test::removeTree(parent_); }
  std::string parent_;
};

TEST_P(PrivateFiles, EverythingInTheStartDirectoryIsPrivateAndLooseFilesAreTightened) {
  const fs::path home = fs::path(parent_) / "home";
  serveSomeRequests(home, GetParam());
  for (const char* table :
       {"qxSession.db", "qxRequestLog.db", "qxRequestLog.db-wal", "data/member.db"})
    EXPECT_TRUE(fs::exists(home / table)) << table;
  EXPECT_EQ(modeOf(home), 0700u);
  EXPECT_EQ(openToOthers(home), std::vector<std::string>{});

  // As an older run (or a looser mask) left it, with an operator's own files beside: a note, and
  // a link to a shared folder outside.
  for (const char* p : {"", "data", "wwwroot", "temp"}) fs::permissions(home / p, fs::perms(0755));
  for (const char* p : {"RostaviaApp.ini", "vx.ini", "qxSession.db", "qxRequestLog.db-wal",
                        "data/member.db", "data/member.lck"})
    fs::permissions(home / p, fs::perms(0644));
  std::ofstream(home / "notes.txt") << "the operator's";
  fs::permissions(home / "notes.txt", fs::perms(0644));
  const fs::path shared = fs::path(parent_) / "shared";
  fs::create_directories(shared);
  fs::permissions(shared, fs::perms(0755));
  fs::create_directory_symlink(shared, home / "shared");
  serveSomeRequests(home, GetParam());
  EXPECT_EQ(openToOthers(home, {"notes.txt"}), std::vector<std::string>{});
  EXPECT_EQ(modeOf(home / "notes.txt"), 0644u);
  EXPECT_EQ(modeOf(shared), 0755u);
}

INSTANTIATE_TEST_SUITE_P(Modes, PrivateFiles, ::testing::Values("workers", "threads"));

}  // namespace
