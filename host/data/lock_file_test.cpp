// Record locks between threads of one process.
#include "host/data/lock_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "host/data/cursor.h"
#include "host/data/data_errors.h"
#include "host/sys/test_dir.h"

namespace host::data {
namespace {

// Checks that record locks keep cursors of one process apart, although each opens the table for
// itself. One test passes a lock between two cursors by unlocking and by closing; the other lets
// threads increment one record under its lock and compares the total.
FieldList counterFields() { return {{"n", Type::Integer, 4, 0, false}}; }

// Uses EXPECT because ASSERT cannot leave a function that returns a value; callers test for null
// themselves.
std::unique_ptr<Cursor> openShared(const std::string& path, Runtime& rt) {
  Error err;
  auto c = Cursor::open(path, {}, &rt, err);
  EXPECT_TRUE(c) << err.message;
  return c;
}

TEST(RecordLock, HeldInThisProcessRefusesWithoutRetriesAndIsHandedOverOnRelease) {
  sys::TestDir dir;
  Runtime rt;
  Error err;
  {
    auto made = Cursor::create(dir / "t", counterFields(), &rt, err);
    ASSERT_TRUE(made && made->append({{0, Value::integer(0)}}, err)) << err.message;
  }
  auto a = openShared(dir / "t", rt);
  auto b = openShared(dir / "t", rt);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(a->lockRecord(1, err));
  // With no retries the refusal comes at once.
  rt.settings().reprocess = 0;
  EXPECT_FALSE(b->lockRecord(1, err));
  EXPECT_EQ(err.number, kErrRecordInUse);
  EXPECT_TRUE(b->lockRecord(2, err)) << "other records are free";

  // A waiter with time to spare gets the lock when the holder lets go, and the holder's
  // closing its table lets go as well.
  rt.settings().reprocess = 500;
  std::atomic<bool> got{false};
  std::thread waiter([&] {
    // The waiter has its own error object, as err belongs to the main thread.
    Error e;
    got = b->lockRecord(1, e);
  });
  // Gives the waiter time to block. Its limit of 500 retries of 20 ms is 10 seconds, far beyond
  // this pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(got);
  a->unlockRecord(1);
  waiter.join();
  EXPECT_TRUE(got);
  b->unlockAll();
  ASSERT_TRUE(a->lockRecord(1, err));
  a.reset();
  rt.settings().reprocess = 0;
  EXPECT_TRUE(b->lockRecord(1, err));
}

TEST(RecordLock, ThreadsIncrementingOneRecordLoseNoUpdate) {
  sys::TestDir dir;
  Error err;
  {
    Runtime rt;
    auto made = Cursor::create(dir / "t", counterFields(), &rt, err);
    ASSERT_TRUE(made && made->append({{0, Value::integer(0)}}, err)) << err.message;
  }
  constexpr int kThreads = 8, kRounds = 200;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      Runtime rt;
      rt.settings().reprocess = 10;
      auto c = openShared(dir / "t", rt);
      for (int i = 0; i < kRounds && c; ++i) {
        Error e;
        // The lock comes before the read: a value read earlier could be stale, and writing it back
        // plus one would lose another thread's increment.
        bool ok = c->lockRecord(1, e) && c->goTo(1, e) &&
                  c->replace({{0, Value::integer(int32_t(c->field(0).number()) + 1)}}, e);
        c->unlockRecord(1);
        if (!ok) ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures, 0);
  Runtime rt;
  auto c = openShared(dir / "t", rt);
  ASSERT_TRUE(c && c->goTo(1, err));
  // Eight threads of 200 rounds give 1600; a lost update would leave less.
  EXPECT_EQ(c->field(0).number(), kThreads * kRounds);
}

}  // namespace
}  // namespace host::data
