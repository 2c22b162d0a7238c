// A process killed with SIGKILL in the middle of pack, zap, reindex or table creation leaves the
// table as it was or as it became: never damaged (SQLite's integrity check), never half done.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/sys/test_dir.h"
#include "tests/data/integrity_check.h"

using namespace host;
using namespace host::data;

namespace {

constexpr int kRecords = 40000;
constexpr int kKills = 20;

// The worker with its standard output on a pipe; killed when the object goes.
class Worker {
 public:
  explicit Worker(std::vector<std::string> args) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      std::vector<char*> argv{const_cast<char*>(DATA_WORKER)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(DATA_WORKER, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~Worker() {
    if (pid_ > 0) kill();
    if (out_ >= 0) ::close(out_);
  }
  std::string readLine() {
    std::string s;
    char ch;
    while (::read(out_, &ch, 1) == 1 && ch != '\n') s += ch;
    return s;
  }
  // Kills the worker; true when it had not finished on its own.
  bool kill() {
    int status = 0;
    bool running = ::waitpid(pid_, &status, WNOHANG) == 0;
    if (running) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    return running;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

using data_test::integrityCheck;

struct TableState {
  int64_t records = -1;    // including deleted
  std::set<long> visible;  // seq of the records not deleted
  bool ordered = true;     // the seq tag gives the visible records in descending order
};

class MaintenanceKill : public ::testing::Test {
 protected:
  // kRecords records with seq 1..kRecords and a tag that orders them by descending seq; every
  // third one deleted. Made once, then copied for every round.
  void makeTable() {
    std::error_code ec;
    for (const char* ext : {".db", ".db-wal", ".db-shm", ".lck"})
      std::filesystem::remove(path_ + ext, ec);
    if (!std::filesystem::exists(model_ + ".db")) {
      auto c = Cursor::create(
          model_, {{"who", Type::Character, 8, 0, false}, {"seq", Type::Numeric, 10, 0, false}},
          &rt_, err_);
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
    // A whole copy through SQLite, whatever of the model is still in its journal.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((model_ + ".db").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    std::string vacuum = "VACUUM INTO '" + path_ + ".db'";
    char* message = nullptr;
    int rc = sqlite3_exec(db, vacuum.c_str(), nullptr, nullptr, &message);
    std::string why = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << why;
  }
  TableState state() {
    TableState s;
    auto c = Cursor::open(path_, OpenOptions{}, &rt_, err_);  // the open checks the file too
    if (!c) return s;
    s.records = c->recordCount();
    Error e;
    long previous = LONG_MAX;
    if (c->setOrder("seqdown", e) && c->goTop(e)) {
      for (; !c->eof(); c->skip(1, e)) {
        long seq = long(c->field(1).number());
        if (seq >= previous) s.ordered = false;
        previous = seq;
        if (!c->isDeleted()) s.visible.insert(seq);
      }
    } else {
      s.ordered = false;
    }
    return s;
  }
  // Runs the operation to the end once: how long it takes, to aim the kills inside it.
  int fullRunMs(const std::string& op) {
    makeTable();
    Worker w({"maint", path_, op});
    EXPECT_EQ(w.readLine(), "ready");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(w.readLine(), "done");
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
                   .count());
  }

  sys::TestDir dir_;
  std::string path_ = dir_.path() + "/members";
  std::string model_ = dir_.path() + "/model";
  Runtime rt_;
  Error err_;
};

TEST_F(MaintenanceKill, PackZapAndReindexAreWholeOrNotAtAll) {
  std::set<long> visibleBefore;
  for (int i = 1; i <= kRecords; ++i)
    if (i % 3 != 0) visibleBefore.insert(i);
  std::mt19937 random(7);
  for (std::string op : {"pack", "zap", "reindex"}) {
    int window = std::max(2, fullRunMs(op));
    int killedInside = 0;
    // On a loaded machine an operation may end sooner than its timed run: a kill that came
    // after the end narrows the aim, and rounds go on (bounded) until enough landed inside.
    for (int round = 0; round < kKills || (killedInside < kKills / 2 && round < 5 * kKills);
         ++round) {
      makeTable();
      {
        Worker w({"maint", path_, op});
        ASSERT_EQ(w.readLine(), "ready");
        std::this_thread::sleep_for(std::chrono::microseconds(random() % (window * 1000)));
        if (w.kill())
          ++killedInside;
        else
          window = std::max(2, window * 3 / 4);
      }
      ASSERT_EQ(integrityCheck(path_ + ".db"), "ok") << op << " round " << round;
      TableState s = state();
      ASSERT_GE(s.records, 0) << op << " round " << round << ": " << err_.message;
      if (op == "zap") {
        EXPECT_TRUE(s.records == kRecords || s.records == 0) << s.records;
        if (s.records) EXPECT_EQ(s.visible, visibleBefore);
      } else {
        // Pack renumbers, so the table is whole before it or whole after it; reindex keeps it.
        int64_t packed = int64_t(visibleBefore.size());
        EXPECT_TRUE(s.records == kRecords || (op == "pack" && s.records == packed))
            << op << " " << s.records;
        EXPECT_EQ(s.visible, visibleBefore) << op << " round " << round;
        EXPECT_TRUE(s.ordered) << op << " round " << round;
      }
    }
    std::printf("%s: aimed within %d ms, %d kills inside\n", op.c_str(), window, killedInside);
    // Most kills must land inside the operation, or the test shows nothing.
    EXPECT_GE(killedInside, kKills / 4) << op;
  }
}

TEST_F(MaintenanceKill, TableCreationIsWholeOrAbsent) {
  std::mt19937 random(11);
  int present = 0;
  for (int round = 0; round < kKills; ++round) {
    std::string path = dir_.path() + "/new" + std::to_string(round);
    {
      Worker w({"create", path});
      ASSERT_EQ(w.readLine(), "ready");
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
      w.kill();
    }
    auto c = Cursor::open(path, OpenOptions{}, &rt_, err_);
    if (c) {
      ++present;
      EXPECT_EQ(c->fields().size(), 2u);
      EXPECT_EQ(c->recordCount(), 0);
      c.reset();
      EXPECT_EQ(integrityCheck(path + ".db"), "ok");
    } else {
      // Absent, and creatable: nothing half made stands in the way.
      EXPECT_TRUE(Cursor::create(path, {{"x", Type::Numeric, 3, 0, false}}, &rt_, err_))
          << err_.message;
    }
  }
  RecordProperty("tables_present_after_kill", present);
}

}  // namespace
