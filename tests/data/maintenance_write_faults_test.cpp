// Pack, zap, reindex and a new tag when the disk refuses their writes: on a file system that is
// full (a small tmpfs the test mounts, as root) and past a file-size limit. Each operation fails
// with an error, the table is what it was (SQLite's integrity check, the records, the order),
// and the same operation succeeds once the writes are allowed again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/sys/test_dir.h"
#include "tests/data/integrity_check.h"

using namespace host;
using namespace host::data;

namespace {

constexpr int kRecords = 5000;

using data_test::integrityCheck;

struct Operation {
  const char* name;
  std::function<bool(Cursor&, Error&)> run;
};

const std::vector<Operation>& operations() {
  static const std::vector<Operation> ops = {
      {"pack", [](Cursor& c, Error& e) { return c.pack(e); }},
      {"zap", [](Cursor& c, Error& e) { return c.zap(e); }},
      {"reindex", [](Cursor& c, Error& e) { return c.reindex(e); }},
      {"new tag", [](Cursor& c, Error& e) { return c.createTag("seq", "seq", e); }},
  };
  return ops;
}

// The table as a reader sees it: every record with its deleted mark, in the tag's order.
struct TableState {
  int64_t records = -1;
  std::vector<long> seqDown;  // seq of the records, in the order of the who tag
  std::set<long> deleted;
  bool operator==(const TableState&) const = default;
};

class MaintenanceWriteFaults : public ::testing::Test {
 protected:
  // kRecords records with seq 1..kRecords, a tag that orders them by descending seq, every
  // third one deleted.
  void makeTable(const std::string& path) {
    auto c = Cursor::create(
        path, {{"who", Type::Character, 8, 0, false}, {"seq", Type::Numeric, 10, 0, false}}, &rt_,
        err_);
    ASSERT_TRUE(c) << err_.message;
    std::vector<std::vector<Value>> rows;
    char who[16];
    for (int i = 1; i <= kRecords; ++i) {
      std::snprintf(who, sizeof who, "%08d", kRecords + 1 - i);
      rows.push_back({Value(std::string(who)), Value(i)});
    }
    ASSERT_TRUE(c->appendRows(rows, err_)) << err_.message;
    ASSERT_TRUE(c->createTag("seqdown", "who", err_)) << err_.message;
    for (int i = 3; i <= kRecords; i += 3) {
      ASSERT_TRUE(c->goTo(i, err_)) << err_.message;
      ASSERT_TRUE(c->deleteRecord(err_)) << err_.message;
    }
  }
  TableState state(const std::string& path) {
    TableState s;
    auto c = Cursor::open(path, OpenOptions{}, &rt_, err_);
    if (!c) return s;
    s.records = c->recordCount();
    Error e;
    if (c->setOrder("seqdown", e) && c->goTop(e))
      for (; !c->eof(); c->skip(1, e)) {
        long seq = long(c->field(1).number());
        s.seqDown.push_back(seq);
        if (c->isDeleted()) s.deleted.insert(seq);
      }
    return s;
  }
  // Runs op on the table opened exclusively, in a child process that first calls refuse()
  // (which makes the writes fail); the child's answer: 0 refused with the write's error, 1 done,
  // 2 not opened, 3 refused without a fitting error.
  int runInChild(const std::string& path, const Operation& op,
                 const std::function<void()>& refuse) {
    pid_t child = ::fork();
    if (child != 0) {
      int status = 0;
      if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
      return WEXITSTATUS(status);
    }
    Runtime rt;
    Error err;
    OpenOptions exclusive;
    exclusive.exclusive = true;
    auto c = Cursor::open(path, exclusive, &rt, err);
    if (!c) ::_exit(2);
    refuse();
    bool done = op.run(*c, err);
    if (!done) std::fprintf(stderr, "%s refused: %s\n", op.name, err.message.c_str());
    // The error is the write's, not that of cleaning up after it.
    bool told = !err.message.empty() && err.message.find("rollback") == std::string::npos;
    ::_exit(done ? 1 : told ? 0 : 3);
  }
  // Each operation on a fresh table: refused after refuse() (in the child, with the table open),
  // the table as it was, then done once allow() has run.
  void eachOperation(const std::string& dir, const std::function<void()>& refuse,
                     const std::function<void()>& allow) {
    for (const Operation& op : operations()) {
      SCOPED_TRACE(op.name);
      const std::string path = dir + "/t_" + std::to_string(&op - operations().data());
      makeTable(path);
      const TableState before = state(path);
      ASSERT_EQ(before.records, kRecords);
      EXPECT_EQ(runInChild(path, op, refuse), 0);
      allow();
      EXPECT_EQ(integrityCheck(path + ".db"), "ok");
      EXPECT_EQ(state(path), before);
      EXPECT_EQ(runInChild(path, op, [] {}), 1) << "done once the writes are allowed";
      EXPECT_EQ(integrityCheck(path + ".db"), "ok");
    }
  }

  Runtime rt_;
  Error err_;
};

TEST_F(MaintenanceWriteFaults, PastAFileSizeLimit) {
  sys::TestDir dir;
  auto limit = [] {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small {};
    small.rlim_cur = small.rlim_max = 8192;
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0) ::_exit(90);
  };
  eachOperation(dir.path(), limit, [] {});
}

TEST_F(MaintenanceWriteFaults, OnAFullFileSystem) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  sys::TestDir dir;
  const std::string mount = dir.path() + "/small";
  ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
  if (::mount("tmpfs", mount.c_str(), "tmpfs", 0, "size=16m,mode=0700") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here";
  const std::string filler = mount + "/filler";
  // Takes every free block, down to the last small one.
  auto fill = [&] {
    int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) ::_exit(91);
    std::vector<char> block(1 << 20, 'f');
    for (size_t size = block.size(); size >= 512; size /= 4)
      while (::write(fd, block.data(), size) == ssize_t(size)) {
      }
    ::close(fd);
  };
  eachOperation(mount, fill, [&] { ::unlink(filler.c_str()); });
  ::umount2(mount.c_str(), MNT_DETACH);
}

}  // namespace
