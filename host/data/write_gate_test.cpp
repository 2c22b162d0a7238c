// Additions to records through the write gate, by several processes at once: every one counted
// once, a held record waited for, what a killed writer left queued written by the next, and the
// side file's locks ending with their table.
#include "host/data/write_gate.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "host/data/cursor.h"
#include "host/sys/test_dir.h"

namespace host::data {
namespace {

class WriteGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = Cursor::create(dir_ / "counts",
                            {{"hits", Type::Integer, 4, 0, false},
                             {"clicks", Type::Integer, 4, 0, false},
                             {"name", Type::Character, 8, 0, false}},
                            &rt_, err_);
    ASSERT_TRUE(c) << err_.message;
    for (const char* name : {"a", "b", "c"})
      ASSERT_TRUE(c->append({{2, Value(name)}}, err_)) << err_.message;
  }
  std::unique_ptr<Cursor> open() {
    auto c = Cursor::open(dir_ / "counts", {}, &rt_, err_);
    EXPECT_TRUE(c) << err_.message;
    return c;
  }
  int64_t stored(int64_t recno, int field) {
    auto c = open();
    EXPECT_TRUE(c && c->goTo(recno, err_)) << err_.message;
    return c ? int64_t(c->field(field).number()) : -1;
  }
  // Runs body in n child processes and waits for them; each child's exit status is its failures.
  static void inChildren(int n, const std::function<int(int)>& body) {
    std::vector<pid_t> children;
    for (int i = 0; i < n; ++i) {
      pid_t pid = ::fork();
      if (pid == 0) ::_exit(body(i));
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }

  sys::TestDir dir_;
  Runtime rt_;
  Error err_;
};

// Writers that left their additions to another's rounds have them all in the file once every
// writer has returned.
TEST_F(WriteGateTest, ManyProcessesAddingAtOnceAreEachCountedOnce) {
  constexpr int kProcesses = 8, kEach = 400;
  inChildren(kProcesses, [&](int child) {
    Runtime rt;
    Error err;
    auto c = Cursor::open(dir_ / "counts", {}, &rt, err);
    if (!c) return 100;
    int failed = 0;
    for (int i = 0; i < kEach; ++i) {
      // Records 1 and 2 in turn, clicks now and then.
      const int64_t recno = 1 + (i + child) % 2;
      failed += !c->addToRecord(recno, i % 4 == 0 ? 1 : 0, 1, err);
    }
    return std::min(failed, 99);
  });
  const int64_t total = stored(1, 0) + stored(2, 0) + stored(1, 1) + stored(2, 1);
  EXPECT_EQ(total, kProcesses * kEach);
  EXPECT_EQ(stored(1, 1) + stored(2, 1), kProcesses * kEach / 4);
  EXPECT_EQ(stored(3, 0), 0);

  // With nobody else writing, the addition is in the file when it returns, and the pointer stays.
  auto c = open();
  ASSERT_TRUE(c->goTo(3, err_));
  ASSERT_TRUE(c->addToRecord(1, 0, 5, err_)) << err_.message;
  EXPECT_EQ(c->recno(), 3);
  EXPECT_EQ(stored(1, 0) + stored(2, 0) + stored(1, 1) + stored(2, 1), kProcesses * kEach + 5);
  // Only integer fields, and a deleted record gets nothing.
  EXPECT_FALSE(c->addToRecord(1, 2, 1, err_));
  ASSERT_TRUE(c->goTo(3, err_) && c->deleteRecord(err_)) << err_.message;
  ASSERT_TRUE(c->addToRecord(3, 0, 1, err_)) << err_.message;
  EXPECT_EQ(stored(3, 0), 0);
}

TEST_F(WriteGateTest, AHeldRecordIsWaitedForAndTheOthersAreNot) {
  auto holder = open();
  ASSERT_TRUE(holder->lockRecord(1, err_)) << err_.message;
  // Another process adds to a free record and to the held one: the free one is in at once, the
  // held one once the holder lets go.
  pid_t writer = ::fork();
  if (writer == 0) {
    Runtime rt;
    rt.settings().reprocess = 250;  // five seconds
    Error err;
    auto c = Cursor::open(dir_ / "counts", {}, &rt, err);
    bool ok = c && c->addToRecord(2, 0, 1, err) && c->addToRecord(1, 0, 1, err);
    ::_exit(ok ? 0 : 1);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (stored(2, 0) == 0 && std::chrono::steady_clock::now() < deadline) ::usleep(10 * 1000);
  EXPECT_EQ(stored(2, 0), 1);
  ::usleep(100 * 1000);
  EXPECT_EQ(stored(1, 0), 0) << "not while it is held";
  holder->unlockRecord(1);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(stored(1, 0), 1);
}

TEST_F(WriteGateTest, AKilledWriterLeavesItsQueuedAdditionsAndTheGateOpen) {
  // A writer queues an addition and dies before it passes the gate.
  pid_t pid = ::fork();
  if (pid == 0) {
    WriteGate* gate = WriteGate::of(open()->lockFilePath());
    uint64_t ticket = 0;
    ::_exit(gate && gate->queue(2, 0, 7, ticket) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(stored(2, 0), 0);
  // The next writer's round carries it.
  ASSERT_TRUE(open()->addToRecord(1, 0, 1, err_)) << err_.message;
  EXPECT_EQ(stored(2, 0), 7);
  EXPECT_EQ(stored(1, 0), 1);

  // A writer that dies inside the gate leaves it open: the next one neither waits nor fails.
  pid = ::fork();
  if (pid == 0) {
    WriteGate* gate = WriteGate::of(open()->lockFilePath());
    ::_exit(gate && gate->tryEnter() ? 0 : 1);
  }
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(open()->addToRecord(1, 0, 1, err_)) << err_.message;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  EXPECT_EQ(stored(1, 0), 2);

  // One left queued before an exclusive open is written by that open, before records can move.
  pid = ::fork();
  if (pid == 0) {
    WriteGate* gate = WriteGate::of(open()->lockFilePath());
    uint64_t ticket = 0;
    ::_exit(gate && gate->queue(3, 1, 2, ticket) ? 0 : 1);
  }
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  OpenOptions exclusive;
  exclusive.exclusive = true;
  {
    auto c = Cursor::open(dir_ / "counts", exclusive, &rt_, err_);
    ASSERT_TRUE(c) << err_.message;
    ASSERT_TRUE(c->goTo(3, err_));
    EXPECT_EQ(c->field(1).number(), 2);
  }
  // The gate's mapping keeps no lock of a closed table: it opens exclusively again, and shared.
  EXPECT_TRUE(Cursor::open(dir_ / "counts", exclusive, &rt_, err_)) << err_.message;
  EXPECT_TRUE(open());
}

}  // namespace
}  // namespace host::data
