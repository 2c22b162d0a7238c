// Tables shared by real processes: concurrent appends, exclusive opening, record locks, writers
// killed mid-write, keys handed out to two processes at once.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/data/cursor.h"
#include "host/data/data_errors.h"
#include "host/data/lock_file.h"
#include "host/sys/path.h"
#include "host/sys/test_dir.h"

namespace host::data {
namespace {

// A worker process with pipes to its stdin and stdout.
class Worker {
 public:
  // Makes one pipe for each direction and forks. The child must close its copy of the input pipe's
  // write end, or it would hold its own standard input open and never see the end of file that
  // closeInput() is meant to give.
  explicit Worker(std::vector<std::string> args) {
    int in[2], out[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      std::vector<char*> argv;
      std::string exe = DATA_WORKER;
      argv.push_back(exe.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(exe.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The child's ends are closed in this process by now, so reads from stdout_ reach end of file
    // once the worker has exited.
    stdin_ = in[1];
    stdout_ = out[0];
  }
  // Ends a worker that a test left running, for instance after a failed ASSERT. wait() and kill()
  // set pid_ to -1 once the process is reaped, so a process id that may have been reused is not
  // signalled here.
  ~Worker() {
    closeInput();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
  }
  // Blocks until the worker closes its output, normally by exiting. A worker with much output
  // should be read before wait(), since it could otherwise block on a full pipe.
  std::string readAll() {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(stdout_, buf, sizeof buf)) > 0) s.append(buf, size_t(n));
    return s;
  }
  // Reads one byte at a time so that nothing after the newline is taken from later reads. End of
  // file also gives an empty string, which is how a worker that failed before printing "ready"
  // shows.
  std::string readLine() {
    std::string s;
    char ch;
    while (::read(stdout_, &ch, 1) == 1 && ch != '\n') s += ch;
    return s;
  }
  void closeInput() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  // Returns the exit code, or -1 if a signal ended the worker. It does not close the input, so a
  // worker waiting for that needs closeInput() first.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Waits after the signal, so the process and the locks it held are gone when this returns.
  void kill() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1, stdout_ = -1;
};

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_ / "shared";
    // The field order counts: the tests address who as field 0 and seq as field 1. The cursor
    // closes at the end of SetUp, so each test starts with the table closed in this process.
    auto c = Cursor::create(
        path_, {{"who", Type::Character, 1, 0, false}, {"seq", Type::Numeric, 10, 0, false}}, &rt_,
        err_);
    ASSERT_TRUE(c) << err_.message;
  }
  std::unique_ptr<Cursor> openShared() {
    auto c = Cursor::open(path_, OpenOptions{}, &rt_, err_);
    EXPECT_TRUE(c) << err_.message;
    return c;
  }
  sys::TestDir dir_;
  std::string path_;
  Runtime rt_;
  Error err_;
};

TEST_F(ProcessTest, TwoAppendersGiveUniqueGapFreeRecordNumbers) {
  Worker a({"append", path_, "1000", "A"});
  // Started before the first worker is waited for, so that the two can append at the same time.
  Worker b({"append", path_, "1000", "B"});
  ASSERT_EQ(a.wait(), 0);
  ASSERT_EQ(b.wait(), 0);
  auto c = openShared();
  ASSERT_EQ(c->recordCount(), 2000);
  // Two tags with 1000 numbers each make 2000 different pairs; a record overwritten or stored
  // twice would leave fewer.
  std::set<std::pair<std::string, int>> seen;
  int64_t expected = 1;
  Error e;
  ASSERT_TRUE(c->goTop(e));
  while (!c->eof()) {
    EXPECT_EQ(c->recno(), expected++);
    seen.insert({c->field(0).str(), int(c->field(1).number())});
    ASSERT_TRUE(c->skip(1, e));
  }
  EXPECT_EQ(expected, 2001);
  EXPECT_EQ(seen.size(), 2000u);
}

TEST_F(ProcessTest, AnotherProcessClosingItsConnectionLeavesOursAlone) {
  // Opened twice in this process, as a server opens its log from two threads, and a refused
  // open of a file that is no table beside it: none of it may let go of SQLite's locks.
  auto first = openShared();
  ASSERT_TRUE(first->append({{0, Value("A")}, {1, Value(1)}}, err_));
  auto second = openShared();
  std::ofstream(dir_ / "foreign.db") << "no table here";
  Error refused;
  EXPECT_FALSE(Cursor::open(dir_ / "foreign", OpenOptions{}, &rt_, refused));
  EXPECT_EQ(refused.number, kErrNotTable);
  // A read-write client of its own process: it reads, then closes, which would checkpoint and
  // remove the log files if it took itself for the last connection.
  const std::string look = "sqlite3 '" + sys::resolvePath(Cursor::tableFileName(path_)) +
                           "' 'SELECT count(*) FROM data' >/dev/null";
  ASSERT_EQ(std::system(look.c_str()), 0);
  // SQLite removes the -wal file when the last connection closes, so its presence shows that the
  // other process noticed the connections held here.
  EXPECT_TRUE(std::filesystem::exists(Cursor::tableFileName(path_) + "-wal"));
  ASSERT_TRUE(second->append({{0, Value("B")}, {1, Value(2)}}, err_));
  ASSERT_TRUE(first->append({{0, Value("A")}, {1, Value(3)}}, err_));
  first.reset();
  second.reset();
  EXPECT_EQ(openShared()->recordCount(), 3);
}

TEST_F(ProcessTest, ExclusiveOpenFailsWhileAnotherProcessHasTheTable) {
  OpenOptions ex;
  ex.exclusive = true;
  {
    Worker w({"hold", path_});
    // "ready" is printed after the worker's open succeeded, so the exclusive open below surely
    // meets a table in use.
    ASSERT_EQ(w.readLine(), "ready");
    EXPECT_FALSE(Cursor::open(path_, ex, &rt_, err_));
    EXPECT_EQ(err_.number, kErrFileInUse);
    EXPECT_NE(err_.message.find("shared.db"), std::string::npos) << err_.message;
    EXPECT_TRUE(openShared()) << "shared beside shared is fine";
    w.kill();  // its locks go with it
  }
  auto mine = Cursor::open(path_, ex, &rt_, err_);
  ASSERT_TRUE(mine) << err_.message;
  // Started while mine is still open. The worker exits with 1 before it prints "ready", hence the
  // empty line and the status checked below.
  Worker late({"hold", path_});
  EXPECT_EQ(late.readLine(), "") << "a shared open fails while the table is exclusive";
  EXPECT_EQ(late.wait(), 1);
}

TEST_F(ProcessTest, RecordLockHeldByAnotherProcess) {
  {
    auto c = openShared();
    for (int i = 1; i <= 2; ++i) ASSERT_TRUE(c->append({{0, Value("X")}, {1, Value(i)}}, err_));
  }
  // Two retries, so the refused lock below must take at least two retry intervals.
  rt_.settings().reprocess = 2;
  auto c = openShared();
  Worker w({"lock", path_, "1"});
  ASSERT_EQ(w.readLine(), "ready");
  Error e;
  auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(c->lockRecord(1, e));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * LockFile::kRetryInterval)
      << "the whole wait the setting allows";
  EXPECT_EQ(e.number, kErrRecordInUse);
  ASSERT_TRUE(c->goTo(1, e));
  // Cleared so that the error number checked next comes from replace and not from the earlier
  // lockRecord.
  e = {};
  EXPECT_FALSE(c->replace("seq", Value(99), e));
  EXPECT_EQ(e.number, kErrRecordInUse);
  EXPECT_FALSE(c->deleteRecord(e));
  ASSERT_TRUE(c->refresh(e));
  EXPECT_EQ(c->field(1).number(), 1) << "nothing written";
  EXPECT_FALSE(c->isDeleted());
  // The lock covers record 1 alone; record 2 can be written while the other process still holds
  // it.
  ASSERT_TRUE(c->goTo(2, e));
  EXPECT_TRUE(c->replace("seq", Value(22), e)) << e.message;
  // A waiter with time to spare takes the lock once the other process lets go of it.
  rt_.settings().reprocess = 500;
  // A second thread has to end the worker's wait, because this one is blocked inside lockRecord.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    w.closeInput();
  });
  EXPECT_TRUE(c->lockRecord(1, e)) << e.message;
  release.join();
  EXPECT_EQ(w.wait(), 0);
  ASSERT_TRUE(c->goTo(1, e));
  EXPECT_TRUE(c->replace("seq", Value(11), e));
}

TEST_F(ProcessTest, KilledWritersLoseNoReturnedWriteAndCorruptNothing) {
  std::string log = dir_ / "written.log";
  // The fixed seed repeats the same sequence of pauses, 2 to 21 ms each, on every run.
  std::mt19937 random(42);
  for (int round = 0; round < 50; ++round) {
    std::error_code ec;
    auto before = std::filesystem::file_size(log, ec);
    if (ec) before = 0;
    // Each round starts a million higher (1, 1000001, 2000001, ...), so sequence numbers from
    // different rounds do not collide.
    Worker w({"write", path_, std::to_string(round * 1000000 + 1), log});
    ASSERT_EQ(w.readLine(), "ready");
    // Killed while writing, not while starting: after its first returned write (on a loaded
    // machine that can take longer than the pause below).
    for (int wait = 0; wait < 5000; ++wait) {
      auto now = std::filesystem::file_size(log, ec);
      if (!ec && now > before) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + random() % 20));
    w.kill();
  }
  auto c = openShared();  // the open runs SQLite's integrity check
  ASSERT_TRUE(c) << err_.message;
  std::set<long> present;
  Error e;
  ASSERT_TRUE(c->goTop(e));
  while (!c->eof()) {
    present.insert(long(c->field(1).number()));
    ASSERT_TRUE(c->skip(1, e));
  }
  std::ifstream in(log);
  long seq, logged = 0, missing = 0;
  while (in >> seq) {
    ++logged;
    // Only this direction is an error: a worker killed between its append and its log write leaves
    // a record that was never logged.
    if (!present.count(seq)) ++missing;
  }
  EXPECT_GT(logged, 50);
  EXPECT_EQ(missing, 0);
  // Equal only if no sequence number is stored twice, as present keeps each number once.
  EXPECT_EQ(c->recordCount(), int64_t(present.size()));
}

TEST_F(ProcessTest, CreateNewIdIsUniqueAcrossProcesses) {
  std::string keys = dir_ / "keys";
  {
    auto c = Cursor::create(keys, {{"pk", Type::Integer, 4, 0, false}}, &rt_, err_);
    ASSERT_TRUE(c);
    // The existing key 7 is the floor: every key handed out below must be greater.
    ASSERT_TRUE(c->append({{0, Value(7)}}, err_));
  }
  Worker a({"newid", keys, "200"});
  Worker b({"newid", keys, "200"});
  // Both outputs are read to the end before either wait, so no worker can hang on a full pipe.
  std::string out = a.readAll() + b.readAll();
  EXPECT_EQ(a.wait(), 0);
  EXPECT_EQ(b.wait(), 0);
  std::set<long> ids;
  std::istringstream lines(out);
  long id;
  size_t count = 0;
  while (lines >> id) {
    ++count;
    EXPECT_GT(id, 7);
    ids.insert(id);
  }
  EXPECT_EQ(count, 400u);
  // A key given to both processes would still raise count to 400 but leave the set smaller.
  EXPECT_EQ(ids.size(), 400u);
}

}  // namespace
}  // namespace host::data
