// qxAsyncWebRequestSQL against a real PostgreSQL server started for the test: the install
// script, the statement builders with every value a parameter, the order of taking, completion,
// cancellation, expiry, a lost claim, and concurrent takers on connections of their own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/sql/sql_connection.h"
#include "services/qx_async_web_request_sql.h"
#include "tests/data/postgres_server.h"
#include "tests/services/queue_postgres_support.h"

namespace services {
namespace {

using host::Value;

// Runs the SQL queue class against one PostgreSQL server shared by the suite, with the table
// dropped and installed anew before each test so that no events carry over. The fixture's q_
// submits events, and further objects from queue() play the web page or other workers on the same
// table. Reading an event back through a second object therefore shows what was stored, not what
// the first object remembers. Text fields are compared trimmed, and a field that is not text reads
// as empty.
std::string text(const host::Ref<host::Object>& o, const char* name) {
  Value v = o->get(name);
  return v.isText() ? std::string(host::trim(v.str())) : std::string();
}

class QueuePostgres : public ::testing::Test {
 protected:
  // Missing binaries leave server_ null and every test is skipped; a server that fails to start
  // also leaves it null, but why_ then makes each test fail with the reason.
  static void SetUpTestSuite() {
    if (host::testing::PostgresServer::findBinaries().empty()) return;
    server_ = new host::testing::PostgresServer();
    if (!server_->start(why_)) {
      delete server_;
      server_ = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    if (host::testing::PostgresServer::findBinaries().empty())
      GTEST_SKIP() << "PostgreSQL server binaries are not installed (Debian package postgresql)";
    ASSERT_TRUE(server_) << why_;
    auto admin = host::make<host::sql::qxSQLConnection>();
    ASSERT_TRUE(admin->Connect(server_->connectString())) << admin->cErrorMsg;
    ASSERT_EQ(admin->Execute("DROP TABLE IF EXISTS qxAsyncWebRequest").number(), 1);
    // Twice: the install script is safe to run again.
    for (int pass = 0; pass < 2; ++pass)
      ASSERT_EQ(queue_test::installQueueTable(*admin, QUEUE_SQL_SCRIPT), "");
    q_ = queue();
  }
  // Gives a new object that knows only the connect string, so one object can lose its connection
  // while the others go on.
  host::Ref<qxAsyncWebRequestSQL> queue() {
    auto q = host::make<qxAsyncWebRequestSQL>();
    q->cConnectString = server_->connectString();
    return q;
  }
  // The input is derived from the title, "in:first" for "first". A failed submit is reported but
  // does not stop the test, and the empty id is returned.
  std::string submit(const std::string& title, const std::string& type = "PDF", int priority = 0,
                     int expire = 0) {
    std::string id = q_->SubmitEvent(Value(title), Value(type), Value("in:" + title),
                                     Value(priority), Value(expire));
    EXPECT_FALSE(id.empty()) << q_->cErrorMsg;
    return id;
  }
  // Any false from GetNextEvent reads as "(none)", so a test can state the whole order of taking
  // as a list of titles.
  static std::string takeTitle(qxAsyncWebRequestSQL& q, const std::string& type = "PDF") {
    return q.GetNextEvent(Value(type)) ? text(q.oEvent, "title") : "(none)";
  }

  static host::testing::PostgresServer* server_;
  static std::string why_;
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
  host::Ref<qxAsyncWebRequestSQL> q_;
};

host::testing::PostgresServer* QueuePostgres::server_ = nullptr;
std::string QueuePostgres::why_;

TEST_F(QueuePostgres, BuildersBindEveryValueAndNameTheIdTwiceInAnUpdate) {
  // The id BLANK gives a fresh event with default values instead of looking up a row.
  ASSERT_TRUE(q_->LoadEvent(Value("BLANK")));
  EXPECT_EQ(q_->oEvent->get("expire").number(), 900);
  q_->oEvent->setProperty("id", Value("o'quote"));
  q_->oEvent->setProperty("title", Value("O'Brien'); DROP TABLE qxAsyncWebRequest; --"));
  const std::string insert = q_->BuildSQLInsertStatement(Value(q_->oEvent));
  EXPECT_EQ(insert.find("O'Brien"), std::string::npos);  // the value travels apart
  EXPECT_EQ(host::upper(insert).rfind("INSERT INTO QXASYNCWEBREQUEST (ID,TITLE,", 0), 0u) << insert;
  const std::string update = q_->BuildSQLUpdateStatement(Value(q_->oEvent));
  EXPECT_NE(host::upper(update).find("SET ID=?,"), std::string::npos) << update;
  EXPECT_TRUE(update.ends_with(" WHERE  ID=?")) << update;
  // The parameters follow the order of the question marks, so the last one belongs to the WHERE
  // clause and must be the id again.
  EXPECT_EQ(q_->aParameters.back().str(), "o'quote");
  ASSERT_TRUE(q_->SaveEvent()) << q_->cErrorMsg;
  auto other = queue();
  // The quote characters have to come back unchanged, both in the key used for the lookup and in
  // the title.
  ASSERT_TRUE(other->LoadEvent(Value("o'quote"))) << other->cErrorMsg;
  EXPECT_EQ(text(other->oEvent, "title"), "O'Brien'); DROP TABLE qxAsyncWebRequest; --");
  EXPECT_FALSE(other->LoadEvent(Value("nosuch")));
  EXPECT_EQ(other->cErrorMsg, "Event not found");
}

TEST_F(QueuePostgres, TakesInOrderAndEndsCancelledAndExpiredEvents) {
  submit("first");
  submit("second");
  submit("urgent", "PDF", 5);
  submit("untyped", "");
  // Priority 9 would put this event ahead of "urgent" with its 5, so a take that ignored the
  // cancellation would show at once. The stale event below uses the same trick.
  const std::string cancelled = submit("cancelled", "PDF", 9);
  ASSERT_TRUE(q_->CancelEvent(Value(cancelled)));
  const std::string stale = submit("stale", "PDF", 9, 1);
  auto page = queue();
  ASSERT_TRUE(page->LoadEvent(Value(stale)));
  // Moving the submission back 60 seconds makes an expire of 1 run out without the test having to
  // sleep.
  page->oEvent->setProperty(
      "submitted", Value(host::DateTime::fromSeconds(host::DateTime::now().seconds() - 60)));
  ASSERT_TRUE(page->SaveEvent()) << page->cErrorMsg;
  EXPECT_EQ(page->CheckForCompletion(Value(stale)), "expired");

  EXPECT_EQ(takeTitle(*q_), "urgent");
  EXPECT_EQ(takeTitle(*q_), "first");
  EXPECT_EQ(takeTitle(*q_), "second");
  // The untyped event is still waiting here, so a taker of PDF must not be offered it.
  EXPECT_EQ(takeTitle(*q_), "(none)");
  EXPECT_EQ(takeTitle(*q_, ""), "untyped");
  EXPECT_EQ(page->CheckForCompletion(Value(cancelled)), "cancelled");
  EXPECT_EQ(page->CheckForCompletion(Value(stale)), "expired");
}

TEST_F(QueuePostgres, CompletionOnceAndALostClaimIsOfferedAgain) {
  const std::string id = submit("work");
  auto dead = queue();
  ASSERT_TRUE(dead->GetNextEvent(Value("PDF")));
  dead->SetProperty("progress", Value(10));
  ASSERT_TRUE(dead->SaveEvent()) << dead->cErrorMsg;
  auto page = queue();
  EXPECT_EQ(page->CheckForCompletion(Value(id)), "started");
  EXPECT_EQ(page->GetProperty("progress").number(), 10);
  auto live = queue();
  EXPECT_EQ(takeTitle(*live), "(none)");  // its taker's connection is there
  // Keeps the event of the first take, so that the lost worker can try to complete it after
  // another has taken it over.
  host::Ref<host::Object> deadTake = dead->oEvent;
  dead->oSQL->Disconnect();  // as a worker that dies
  dead->oSQL = nullptr;
  ASSERT_TRUE(live->GetNextEvent(Value("PDF"))) << live->cErrorMsg;
  // The counter goes up with each take: 1 for the lost worker, 2 for this one.
  EXPECT_EQ(live->oEvent->get("chkcounter").number(), 2);
  dead->oEvent = deadTake;
  // The claim has passed to the second taker, so a late result from the first must be refused and
  // must not overwrite the row.
  EXPECT_FALSE(dead->CompleteEvent(Value("stale")));
  ASSERT_TRUE(live->CompleteEvent(Value("done"))) << live->cErrorMsg;
  EXPECT_FALSE(live->CompleteEvent(Value("twice")));
  EXPECT_EQ(page->CheckForCompletion(Value(id)), "completed");
  EXPECT_EQ(text(page->oEvent, "returndata"), "done");
  EXPECT_FALSE(page->CancelEvent(Value(id)));
  EXPECT_EQ(page->cErrorMsg, "The event has already completed");
}

TEST_F(QueuePostgres, EightTakersOnTheirOwnConnectionsShareNoEvent) {
  constexpr int kEvents = 2000, kTakers = 8;
  for (int i = 0; i < kEvents; ++i) submit("e" + std::to_string(i));
  // Sized before the threads start. Each thread appends only to its own list, so no lock is
  // needed.
  std::vector<std::vector<std::string>> taken(kTakers);
  std::vector<std::thread> threads;
  for (int t = 0; t < kTakers; ++t)
    threads.emplace_back([&, t] {
      // Each thread sets up a runtime and scope of its own rather than sharing the fixture's.
      host::Runtime rt;
      host::RuntimeScope scope(rt);
      auto q = host::make<qxAsyncWebRequestSQL>();
      q->cConnectString = server_->connectString();
      while (q->GetNextEvent(Value("PDF"))) {
        taken[size_t(t)].push_back(text(q->oEvent, "id"));
        q->CompleteEvent(Value("ok"));
      }
    });
  for (auto& t : threads) t.join();
  std::set<std::string> all;
  size_t total = 0;
  for (auto& list : taken) {
    total += list.size();
    all.insert(list.begin(), list.end());
  }
  EXPECT_EQ(total, size_t(kEvents));
  // The total alone is not enough: one event lost and another taken twice would still add up to
  // 2000, but leave 1999 different ids.
  EXPECT_EQ(all.size(), size_t(kEvents));
}

}  // namespace
}  // namespace services
