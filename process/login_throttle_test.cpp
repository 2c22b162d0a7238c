// The log-in limits on a real table: waits, locks, their end, two holders of one table (as two
// worker processes are), and the bound on password checks at once.
#include "process/login_throttle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/sys/test_dir.h"

namespace process {
namespace {

// The numbers are small so that each limit is reached in a few calls: waits start at the second
// failure, a user id locks at the fourth, an address at the sixth. A lock of one second lets a
// test sleep past its end. hashSlots keeps its default of 2.
LoginPolicy quickPolicy() {
  LoginPolicy p;
  p.delayAfter = 2;
  p.delaySeconds = 1;
  p.lockAfter = 4;
  p.addressLockAfter = 6;
  p.lockSeconds = 1;
  return p;
}

TEST(LoginThrottle, WaitsThenLocksAndTheLockEnds) {
  host::sys::TestDir dir;
  // Both objects get the same folder, so the table file is what carries counts from one to the
  // other, as between two workers.
  LoginThrottle first(dir.path(), quickPolicy()), second(dir.path(), quickPolicy());
  EXPECT_TRUE(first.check("ann", "10.0.0.1").allowed);
  first.recordFailure("ann", "10.0.0.1");
  EXPECT_TRUE(second.check("ann", "10.0.0.1").allowed) << "one failure: no wait yet";
  second.recordFailure("ann", "10.0.0.1");
  LoginThrottle::Verdict wait = first.check("ann", "10.0.0.1");
  EXPECT_FALSE(wait.allowed) << "the other holder's failures count too";
  EXPECT_FALSE(wait.locked);
  EXPECT_GE(wait.waitSeconds, 1);
  EXPECT_TRUE(first.check("bob", "10.0.0.2").allowed) << "another user from another address";

  // The third failure is past delayAfter (2) but short of lockAfter (4), so no log line comes
  // back.
  EXPECT_TRUE(first.recordFailure("ann", "10.0.0.1").empty());
  std::vector<std::string> locks = second.recordFailure("ann", "10.0.0.1");
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0], "log-in locked for 1 seconds after 4 failed log-ins: user id ANN");
  EXPECT_TRUE(first.check("ANN ", "10.9.9.9").locked) << "the user id is locked from any address";

  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_TRUE(first.check("ann", "10.0.0.3").allowed) << "the lock has ended";
}

TEST(LoginThrottle, AnAddressLocksOverManyUserIdsAndASuccessClearsOnlyTheUser) {
  host::sys::TestDir dir;
  LoginThrottle t(dir.path(), quickPolicy());
  std::vector<std::string> locks;
  // Each user id fails once, below every user limit, while the address reaches 6. Only the last
  // call's lines are kept in locks.
  for (int i = 0; i < 6; ++i) locks = t.recordFailure("user" + std::to_string(i), "10.0.0.7");
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0], "log-in locked for 1 seconds after 6 failed log-ins: address 10.0.0.7");
  EXPECT_TRUE(t.check("carol", "10.0.0.7").locked);
  EXPECT_TRUE(t.check("carol", "10.0.0.8").allowed);

  t.recordFailure("dave", "10.0.0.9");
  t.recordFailure("dave", "10.0.0.9");
  // Asked from an address without failures, so the refusal can come only from dave's own two.
  EXPECT_FALSE(t.check("dave", "10.0.0.10").allowed);
  t.recordSuccess("dave");
  EXPECT_TRUE(t.check("dave", "10.0.0.10").allowed);
  EXPECT_FALSE(t.check("dave", "10.0.0.9").allowed) << "the address's count stays";
}

TEST(LoginThrottle, ATableThatCannotBeOpenedRefusesNothing) {
  LoginThrottle t("/proc/no-such-folder", quickPolicy());
  // Ten failures would pass both lock limits (4 and 6) if they were stored.
  for (int i = 0; i < 10; ++i) t.recordFailure("ann", "10.0.0.1");
  EXPECT_TRUE(t.check("ann", "10.0.0.1").allowed);
}

TEST(LoginThrottle, HashSlotsAreBoundedAndGiveBack) {
  {
    // The inner block ends the life of these slots, so their destructors have run before the last
    // slot is asked for.
    LoginThrottle::HashSlot a(2), b(2);
    EXPECT_TRUE(a.held());
    EXPECT_TRUE(b.held());
    LoginThrottle::HashSlot c(2);
    EXPECT_FALSE(c.held());
    // A count of 0 means no bound: the slot is held although both places are taken.
    LoginThrottle::HashSlot unbounded(0);
    EXPECT_TRUE(unbounded.held());
  }
  LoginThrottle::HashSlot again(2);
  EXPECT_TRUE(again.held());
}

}  // namespace
}  // namespace process
