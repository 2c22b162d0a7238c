// qxAsyncWebRequest on real table files: loading, saving and deleting events, the order and
// atomicity of taking them, properties, completion, cancellation, expiry and lost claims.
#include "services/qx_async_web_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/sys/path.h"
#include "host/sys/test_dir.h"

namespace services {
namespace {

using host::Value;

// Character fields come back padded to their width, so trailing blanks are cut before comparing. A
// value that is not text reads as empty.
std::string text(const host::Ref<host::Object>& o, const char* name) {
  Value v = o->get(name);
  return v.isText() ? std::string(host::trimRight(v.str())) : std::string();
}

// Each queue() is a separate taker with its own claims on the same table files, so one test can
// play page and worker side by side.
class QueueTest : public ::testing::Test {
 protected:
  host::Ref<qxAsyncWebRequest> queue() {
    auto q = host::make<qxAsyncWebRequest>();
    q->cDataPath = host::sys::addTrailingSeparator(dir_.path());
    return q;
  }
  std::string submit(const std::string& title, const std::string& type = "PDF", int priority = 0,
                     int expire = 900) {
    std::string id = q_->SubmitEvent(Value(title), Value(type), Value("in:" + title),
                                     Value(priority), Value(expire));
    EXPECT_FALSE(id.empty()) << q_->cErrorMsg;
    return id;
  }
  // This really takes the event: it is started and claimed by q afterwards, not just looked at.
  std::string takeTitle(qxAsyncWebRequest& q, const std::string& type = "PDF") {
    return q.GetNextEvent(Value(type)) ? text(q.oEvent, "TITLE") : "(none)";
  }

  // The order matters: q_ is built from dir_ and, being last, is destroyed first, while the
  // runtime and the directory still exist.
  host::sys::TestDir dir_;
  host::Runtime rt_;
  host::RuntimeScope scope_{rt_};
  host::Ref<qxAsyncWebRequest> q_ = queue();
};

// Loading a blank event is enough to create the table. The id abc is stored padded to 13
// characters; LoadEvent accepts the short form, DeleteEvent does not.
TEST_F(QueueTest, BlankEventCreatesTheTableAndShortIdsArePadded) {
  ASSERT_TRUE(q_->LoadEvent(Value("BLANK")));
  EXPECT_TRUE(host::sys::fileExists(host::data::Cursor::tableFileName(dir_ / "qxAsyncWebRequest")));
  EXPECT_EQ(q_->oEvent->get("EXPIRE").number(), 900);
  EXPECT_EQ(text(q_->oEvent, "ID"), "");
  EXPECT_TRUE(q_->oEvent->get("STARTED").dateTime().empty());

  q_->oEvent->setProperty("ID", Value("abc"));
  q_->oEvent->setProperty("TITLE", Value("short id"));
  ASSERT_TRUE(q_->SaveEvent()) << q_->cErrorMsg;
  auto other = queue();
  ASSERT_TRUE(other->LoadEvent(Value("abc")));
  EXPECT_EQ(text(other->oEvent, "TITLE"), "short id");

  EXPECT_FALSE(other->LoadEvent(Value("")));
  EXPECT_EQ(other->cErrorMsg, "No ID passed");
  EXPECT_FALSE(other->LoadEvent(Value("nosuch")));
  EXPECT_EQ(other->cErrorMsg, "Event not found");
  EXPECT_TRUE(other->lError);

  // Deleting wants the stored value whole; the short form deletes nothing.
  other->DeleteEvent(Value("abc"));
  EXPECT_TRUE(other->LoadEvent(Value("abc")));
  other->DeleteEvent(Value("abc" + std::string(10, ' ')));
  EXPECT_FALSE(other->LoadEvent(Value("abc")));
}

// Priority 5 overtakes the two earlier events of priority 0. The MAIL event has the highest
// priority of all but never shows up for PDF, and the empty type matches only events without a
// type.
TEST_F(QueueTest, TakesByPriorityThenSubmissionAndOnlyOfTheType) {
  submit("first");
  submit("second");
  submit("untyped", "");
  submit("urgent", "PDF", 5);
  submit("other type", "MAIL", 9);
  EXPECT_EQ(takeTitle(*q_), "urgent");
  EXPECT_EQ(takeTitle(*q_), "first");
  EXPECT_EQ(takeTitle(*q_), "second");
  EXPECT_EQ(takeTitle(*q_), "(none)");
  EXPECT_EQ(takeTitle(*q_, ""), "untyped");
  EXPECT_EQ(takeTitle(*q_, ""), "(none)");
}

// A second object reads the values back, so they must have come from the table and not from
// memory. The number stays a number, and an unknown name gives null.
TEST_F(QueueTest, PropertiesSurviveSaveAndLoad) {
  const std::string id = submit("props");
  ASSERT_TRUE(q_->LoadEvent(Value(id)));
  q_->SetProperty("pages", Value(12));
  q_->SetProperty("file", Value("members.pdf"));
  ASSERT_TRUE(q_->SaveEvent());
  auto other = queue();
  ASSERT_TRUE(other->LoadEvent(Value(id)));
  EXPECT_EQ(other->GetProperty("pages").number(), 12);
  EXPECT_EQ(other->GetProperty("file").str(), "members.pdf");
  EXPECT_TRUE(other->GetProperty("missing").isNull());
}

// The submitter polls through q_ while a separate worker takes and completes the event, so each
// status seen has gone through the table. A second completion is refused.
TEST_F(QueueTest, CompletionIsReportedOnceWithItsResult) {
  const std::string id = submit("work");
  EXPECT_EQ(q_->CheckForCompletion(Value(id)), "waiting");
  auto worker = queue();
  ASSERT_TRUE(worker->GetNextEvent(Value("PDF")));
  EXPECT_EQ(q_->CheckForCompletion(Value(id)), "started");
  EXPECT_EQ(text(worker->oEvent, "INPUTDATA"), "in:work");
  ASSERT_TRUE(worker->CompleteEvent(Value("out"))) << worker->cErrorMsg;
  EXPECT_EQ(q_->CheckForCompletion(Value(id)), "completed");
  EXPECT_EQ(text(q_->oEvent, "RETURNDATA"), "out");
  EXPECT_FALSE(worker->CompleteEvent(Value("again")));
  EXPECT_EQ(q_->CheckForCompletion(Value("nosuch")), "");
  EXPECT_EQ(q_->cErrorMsg, "Event not found");
}

// Cancelling ends a waiting event at once. A started one stays open for its worker: the late
// completion succeeds, yet the status remains cancelled, and only then is another cancel refused.
TEST_F(QueueTest, CancelledEventsAreNeverTakenAndStartedOnesStayCancelled) {
  const std::string waiting = submit("waiting");
  ASSERT_TRUE(q_->CancelEvent(Value(waiting)));
  EXPECT_EQ(takeTitle(*q_), "(none)");
  EXPECT_EQ(q_->CheckForCompletion(Value(waiting)), "cancelled");

  const std::string started = submit("started");
  auto worker = queue();
  ASSERT_TRUE(worker->GetNextEvent(Value("PDF")));
  ASSERT_TRUE(q_->CancelEvent(Value(started)));
  EXPECT_EQ(q_->CheckForCompletion(Value(started)), "cancelled");
  ASSERT_TRUE(worker->CompleteEvent(Value("late result")));
  EXPECT_EQ(q_->CheckForCompletion(Value(started)), "cancelled");
  EXPECT_FALSE(q_->CancelEvent(Value(started)));
  EXPECT_EQ(q_->cErrorMsg, "The event has already completed");
}

TEST_F(QueueTest, ExpiredEventsAreNeverTaken) {
  const std::string id = submit("stale", "PDF", 0, 1);
  submit("fresh", "PDF", 0, 0);  // 0: never expires
  ASSERT_TRUE(q_->LoadEvent(Value(id)));
  // Moving the submission back 60 seconds, with an expiry of 1, makes the event stale without the
  // test having to sleep.
  q_->oEvent->setProperty("SUBMITTED",
                          Value(host::DateTime::fromSeconds(host::DateTime::now().seconds() - 60)));
  ASSERT_TRUE(q_->SaveEvent());
  // Reported as expired before any taker has met the event; the same answer is expected below,
  // after the takes have passed it.
  EXPECT_EQ(q_->CheckForCompletion(Value(id)), "expired");
  EXPECT_EQ(takeTitle(*q_), "fresh");
  EXPECT_EQ(takeTitle(*q_), "(none)");
  EXPECT_EQ(q_->CheckForCompletion(Value(id)), "expired");
}

TEST_F(QueueTest, BadSubmissionsAreRefusedAndStoreNothing) {
  // Each case has one bad argument among good ones, so the message shows which check refused it.
  // Sixteen characters is one over the limit for a type.
  struct Case {
    Value type, priority, expire;
    const char* message;
  } cases[] = {
      {Value(std::string(16, 'T')), Value(0), Value(1),
       "The event type is longer than 15 characters"},
      {Value("PDF"), Value("high"), Value(1), "The priority must be a number"},
      {Value("PDF"), Value(0), Value(-5), "The expiry must be a number of seconds, 0 or more"},
      {Value(3), Value(0), Value(1), "The event type must be text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(q_->SubmitEvent(Value("t"), c.type, Value("in"), c.priority, c.expire), "");
    EXPECT_EQ(q_->cErrorMsg, c.message);
  }
  // Two of the refused cases were of type PDF, and neither may have left an event behind.
  EXPECT_EQ(takeTitle(*q_), "(none)");
}

// The take that was lost has CHKCOUNTER 1 and the new one has 2, which is how the late completion
// is told apart from the valid one.
TEST_F(QueueTest, ALostClaimIsOfferedAgainAndTheOldTakeCannotComplete) {
  const std::string id = submit("lost");
  auto dead = queue();
  ASSERT_TRUE(dead->GetNextEvent(Value("PDF")));
  auto live = queue();
  EXPECT_EQ(takeTitle(*live), "(none)");  // claimed by a taker that is still there
  // Keeps the event object across Close, so that the old taker can try to complete it afterwards.
  Value deadTake = dead->oEvent;
  dead->Close();  // its claim goes, as with a process that dies
  ASSERT_TRUE(live->GetNextEvent(Value("PDF")));
  EXPECT_EQ(text(live->oEvent, "ID"), id);
  EXPECT_EQ(live->oEvent->get("CHKCOUNTER").number(), 2);
  dead->oEvent = deadTake.object();
  EXPECT_FALSE(dead->CompleteEvent(Value("stale")));
  ASSERT_TRUE(live->CompleteEvent(Value("done")));
  EXPECT_EQ(q_->CheckForCompletion(Value(id)), "completed");
  EXPECT_EQ(text(q_->oEvent, "RETURNDATA"), "done");
}

// The page's copy was read before the take and still has STARTED empty. Written back whole, it
// would make the event look waiting and a second worker could take it.
TEST_F(QueueTest, SavingAnOlderCopyDoesNotPutATakenEventBackToWaiting) {
  const std::string id = submit("saved late");
  auto page = queue();
  ASSERT_TRUE(page->LoadEvent(Value(id)));
  auto worker = queue();
  ASSERT_TRUE(worker->GetNextEvent(Value("PDF")));
  page->oEvent->setProperty("TITLE", Value("renamed"));
  EXPECT_FALSE(page->SaveEvent());
  EXPECT_EQ(page->cErrorMsg, "The event was taken, completed or cancelled since it was loaded");
  // The refused save must have changed nothing, neither the status nor the title.
  EXPECT_EQ(q_->CheckForCompletion(Value(id)), "started");
  EXPECT_EQ(text(q_->oEvent, "TITLE"), "saved late");
  // The taker's own copy saves: its properties reach the table.
  worker->SetProperty("progress", Value(50));
  ASSERT_TRUE(worker->SaveEvent()) << worker->cErrorMsg;
  ASSERT_TRUE(page->LoadEvent(Value(id)));
  EXPECT_EQ(page->GetProperty("progress").number(), 50);
  EXPECT_TRUE(worker->CompleteEvent(Value("done")));
}

// Four threads drain 400 events, each with its own runtime and queue object, so they share nothing
// but the files.
TEST_F(QueueTest, ConcurrentTakersNeverShareAnEvent) {
  constexpr int kEvents = 400, kTakers = 4;
  for (int i = 0; i < kEvents; ++i) submit("e" + std::to_string(i));
  // Sized before the threads start, with one list per thread, so the lists need no lock.
  std::vector<std::vector<std::string>> taken(kTakers);
  std::vector<std::thread> threads;
  for (int t = 0; t < kTakers; ++t)
    threads.emplace_back([&, t] {
      host::Runtime rt;
      host::RuntimeScope scope(rt);
      auto q = host::make<qxAsyncWebRequest>();
      q->cDataPath = host::sys::addTrailingSeparator(dir_.path());
      // An error ends this loop just as an empty queue does; the total below would then fall short
      // of 400.
      while (q->GetNextEvent(Value("PDF"))) {
        taken[size_t(t)].push_back(text(q->oEvent, "ID"));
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
  // Both counts are needed: one event taken twice and another missed would still total 400, but
  // leave only 399 different ids.
  EXPECT_EQ(total, size_t(kEvents));
  EXPECT_EQ(all.size(), size_t(kEvents));
}

}  // namespace
}  // namespace services
