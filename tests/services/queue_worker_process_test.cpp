// Queue workers as real processes of the program: eight of them drain 10,000 events, each
// completed exactly once; a failing routine fails its event only; SIGTERM stops a worker after
// the event in hand; a worker killed mid-event leaves the event started, and the next worker
// takes it again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sql/sql_connection.h"
#include "host/sys/ini_file.h"
#include "services/qx_async_web_request.h"
#include "services/qx_async_web_request_sql.h"
#include "tests/data/postgres_server.h"
#include "tests/services/queue_postgres_support.h"
#include "tests/spine/child_process.h"

namespace {

using host::Value;
using spine_test::ChildProcess;

// The routine of event type WORK: "fail" fails, "hang" waits while the file hold.flag exists
// (after writing hanging.txt), anything else is answered with "done:" and the input.
const char* kRoutine = R"(LPARAMETERS tcInput, toQueue
LOCAL lcDir, lnWritten
lcDir = toQueue.cDataPath
IF tcInput == "fail"
  ERROR "the routine failed on purpose"
ENDIF
IF tcInput == "hang"
  lnWritten = STRTOFILE(TRANSFORM(toQueue.oEvent.CHKCOUNTER), lcDir + "hanging.txt")
  DO WHILE FILE(lcDir + "hold.flag")
  ENDDO
ENDIF
RETURN "done:" + tcInput
)";

// One stored event in a form that is the same for the table file and for PostgreSQL. events()
// fills it by position, so the order of the fields matters. The two flags say whether the
// date-time is set, and takes is the stored CHKCOUNTER.
struct Event {
  std::string input, result, status;
  bool started = false, completed = false;
  int takes = 0;
};

class QueueWorkers : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = spine_test::makeTempDir();
    ASSERT_FALSE(home_.empty());
    // File names are appended directly to home_, and the routine does the same with the queue's
    // data path, so the slash has to be there.
    home_ += "/";
    // Prepares the start directory once; without a routine for its type it then stops.
    ASSERT_EQ(runWorkerToItsEnd("NONE"), 1);
    std::ofstream(home_ + "work.hsc") << kRoutine;
    // The key is the event type and the value the routine's file. It is written only after the run
    // above, which had to find no routine.
    ASSERT_TRUE(host::sys::writeIniValue(home_ + "RostaviaApp.ini", "Queue", "WORK", "work.hsc"));
    queue_ = host::make<services::qxAsyncWebRequest>();
    queue_->cDataPath = home_;
  }
  void TearDown() override {
    // The queue is closed before its directory is removed. It is null when SetUp stopped early or
    // when the PostgreSQL test has already let it go.
    if (queue_) queue_->Close();
    spine_test::removeTree(home_);
  }

  // Runs a worker that is expected to stop by itself; its exit code.
  int runWorkerToItsEnd(const std::string& type) {
    const std::string command = std::string(ROSTAVIA_BIN) + " queue-worker --type " + type +
                                " --home '" + home_ + "' >/dev/null 2>&1";
    // The output is thrown away, so the exit code is all a caller learns; -1 stands for a worker
    // that did not exit normally.
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Returns once the worker has printed its first line, waiting up to 30 seconds for it, so the
  // process is up before a test signals it or counts on it.
  std::unique_ptr<ChildProcess> startWorker() {
    auto w = std::make_unique<ChildProcess>(
        std::vector<std::string>{ROSTAVIA_BIN, "queue-worker", "--type", "WORK", "--home", home_});
    EXPECT_NE(w->readLine(30000).find("queue worker"), std::string::npos);
    return w;
  }
  std::string submit(const std::string& input) {
    std::string id =
        queue_->SubmitEvent(Value("t"), Value("WORK"), Value(input), Value(0), Value(0));
    EXPECT_FALSE(id.empty()) << queue_->cErrorMsg;
    return id;
  }
  // Every event as stored, read by a connection of its own.
  std::map<std::string, Event> events() {
    std::map<std::string, Event> out;
    host::Error err;
    std::unique_ptr<host::data::Cursor> file;
    host::data::Cursor* c = nullptr;
    // On PostgreSQL the rows come as the cursor "stored" in the data session; otherwise the table
    // file is opened a second time. Only the second cursor is owned here, through file, and c
    // merely points at whichever is in use.
    if (pg_) {
      if (pg_->Execute("SELECT * FROM qxAsyncWebRequest", "stored").number() != 1) {
        ADD_FAILURE() << pg_->cErrorMsg;
        return out;
      }
      c = host::data::dataSession(rt_).find("stored");
    } else {
      file = host::data::Cursor::open(home_ + "qxAsyncWebRequest", {}, &rt_, err);
      EXPECT_TRUE(file) << err.message;
      c = file.get();
    }
    if (!c) return out;
    // A time that was never set may be stored as null or as an empty date-time, and both count as
    // not set.
    auto empty = [&](const char* f) {
      const Value& v = c->field(c->fieldIndex(f));
      return v.isNull() || v.dateTime().empty();
    };
    auto text = [&](const char* f) {
      return std::string(host::trim(c->field(c->fieldIndex(f)).str()));
    };
    for (c->goTop(err); !c->eof(); c->skip(1, err)) {
      Event e{text("INPUTDATA"),   text("RETURNDATA"),
              text("STATUS"),      !empty("STARTED"),
              !empty("COMPLETED"), int(c->field(c->fieldIndex("CHKCOUNTER")).number())};
      // Rows with the same id would overwrite each other, so the size of the map also tells
      // whether the ids are unique.
      out[text("ID")] = e;
    }
    return out;
  }
  // Eight workers drain 10,000 events of which ten fail; each completed exactly once.
  void drain(const char* variant);
  // Tries the condition about every 50 ms. The deadline is looked at only between tries, so a slow
  // condition can run past it.
  template <class Done>
  bool waitFor(Done done, int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  std::string home_;
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
  host::Ref<services::qxAsyncWebRequest> queue_;
  host::Ref<host::sql::qxSQLConnection> pg_;  // the database of the queue, when on PostgreSQL
};

TEST_F(QueueWorkers, EightWorkersCompleteTenThousandEventsExactlyOnce) { drain("table"); }

TEST_F(QueueWorkers, EightWorkersCompleteTenThousandEventsExactlyOnceOnPostgres) {
  if (host::testing::PostgresServer::findBinaries().empty())
    GTEST_SKIP() << "PostgreSQL server binaries are not installed (Debian package postgresql)";
  host::testing::PostgresServer server;
  std::string why;
  ASSERT_TRUE(server.start(why)) << why;
  pg_ = host::make<host::sql::qxSQLConnection>();
  ASSERT_TRUE(pg_->Connect(server.connectString())) << pg_->cErrorMsg;
  ASSERT_EQ(queue_test::installQueueTable(*pg_, QUEUE_SQL_SCRIPT), "");
  // The workers are separate processes and learn of the server only from this setting, so it must
  // be written before drain() starts them.
  ASSERT_TRUE(host::sys::writeIniValue(home_ + "RostaviaApp.ini", "Queue", "ConnectString",
                                       server.connectString()));
  auto onServer = host::make<services::qxAsyncWebRequestSQL>();
  onServer->cConnectString = server.connectString();
  // Replaces the queue on the table file, so submit() and TearDown() work on the server through
  // the same member.
  queue_ = onServer;
  drain("PostgreSQL");
  // The server is a local variable and goes away when this body ends, before TearDown runs, so the
  // queue and the connection have to be let go first.
  queue_->Close();
  queue_ = nullptr;
  pg_ = nullptr;
}

void QueueWorkers::drain(const char* variant) {
  constexpr int kEvents = 10000, kWorkers = 8;
  std::map<std::string, std::string> inputs;
  const auto submitStart = std::chrono::steady_clock::now();
  for (int i = 0; i < kEvents; ++i) {
    // Picks 7, 1007, 2007 and so on up to 9007, which makes ten failing events spread over the
    // whole run.
    std::string input = i % 1000 == 7 ? "fail" : "e" + std::to_string(i);
    inputs[submit(input)] = input;
  }
  const double submitSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - submitStart).count();
  // The map is keyed by id, so a repeated id would leave fewer than 10,000 entries.
  ASSERT_EQ(inputs.size(), size_t(kEvents));

  const auto drainStart = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<ChildProcess>> workers;
  // Workers start one after another, and the first ones are already taking events while the last
  // are still coming up.
  for (int w = 0; w < kWorkers; ++w) workers.push_back(startWorker());
  ASSERT_TRUE(waitFor(
      [&] {
        // A failed event has its completion time set too, so the wait does not hang on the ten
        // failures.
        for (auto& [id, e] : events())
          if (!e.completed) return false;
        return true;
      },
      300));
  const double drainSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - drainStart).count();
  for (auto& w : workers) {
    int status = w->stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::printf(
      "queue (%s): %d events submitted in %.2f s (%.0f/s), drained by %d workers in %.2f s "
      "(%.0f/s)\n",
      variant, kEvents, submitSeconds, kEvents / submitSeconds, kWorkers, drainSeconds,
      kEvents / drainSeconds);

  // Read again after all workers have stopped, so nothing can change the rows while they are
  // checked.
  auto stored = events();
  ASSERT_EQ(stored.size(), size_t(kEvents));
  int failed = 0;
  for (auto& [id, e] : stored) {
    ASSERT_EQ(inputs.count(id), 1u) << id;
    EXPECT_EQ(e.input, inputs[id]);
    EXPECT_EQ(e.takes, 1) << id;  // taken once, by one worker
    EXPECT_TRUE(e.started && e.completed) << id;
    if (e.input == "fail") {
      ++failed;
      EXPECT_EQ(e.status, "failed");
      EXPECT_NE(e.result.find("the routine failed on purpose"), std::string::npos) << e.result;
    } else {
      EXPECT_EQ(e.status, "completed");
      EXPECT_EQ(e.result, "done:" + e.input);
    }
  }
  EXPECT_EQ(failed, kEvents / 1000);
}

TEST_F(QueueWorkers, SigtermFinishesTheEventInHandAndSigkillLeavesItStartedForTheNext) {
  const std::string hold = home_ + "hold.flag", hanging = home_ + "hanging.txt";
  // The flag has to exist before the event is submitted, or the routine would run straight through
  // without hanging.
  std::ofstream(hold) << "x";
  const std::string first = submit("hang");
  {
    auto w = startWorker();
    // The routine writes this file just before it starts to wait, so the signal is sure to arrive
    // in the middle of an event.
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(hanging); }, 30));
    ::kill(w->pid(), SIGTERM);
    // Gives the signal time to take effect. A worker that dropped or ended its event on SIGTERM
    // would no longer show "started".
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(queue_->CheckForCompletion(Value(first)), "started");
    std::filesystem::remove(hold);  // the routine returns; the worker completes it and stops
    int status = w->stop();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_EQ(queue_->CheckForCompletion(Value(first)), "completed");

  // The file left by the first round would end the next wait at once, before the second worker has
  // taken anything.
  std::filesystem::remove(hanging);
  std::ofstream(hold) << "x";
  const std::string second = submit("hang");
  {
    auto w = startWorker();
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(hanging); }, 30));
    ::kill(w->pid(), SIGKILL);
    // The worker is already dying, so this collects its status, which must name a signal and not
    // an exit code.
    int status = w->stop();
    EXPECT_TRUE(WIFSIGNALED(status));
  }
  EXPECT_EQ(queue_->CheckForCompletion(Value(second)), "started");  // not lost, not completed
  EXPECT_EQ(events()[second].takes, 1);

  // Removed before the next worker starts, or that worker would hang on the same event.
  std::filesystem::remove(hold);
  auto next = startWorker();
  ASSERT_TRUE(
      waitFor([&] { return queue_->CheckForCompletion(Value(second)) == "completed"; }, 30));
  Event e = events()[second];
  // One take by the killed worker and one by its successor.
  EXPECT_EQ(e.takes, 2);
  EXPECT_EQ(e.result, "done:hang");
  EXPECT_EQ(next->stop(), 0);
}

TEST_F(QueueWorkers, AMissingSettingIsAClearErrorAndTakesNothing) {
  // The event is of type WORK, while the worker below is started for OTHER, which has no routine
  // in the INI file.
  const std::string id = submit("e1");
  EXPECT_EQ(runWorkerToItsEnd("OTHER"), 1);
  EXPECT_EQ(queue_->CheckForCompletion(Value(id)), "waiting");
}

}  // namespace
