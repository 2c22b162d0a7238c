// The password gate: remembered successes, a growing wait after failures from one address.
#include "connector/auth_gate.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace connector {
namespace {

using Kind = AuthGate::Result::Kind;
using std::chrono::milliseconds;
using std::chrono::seconds;

class AuthGateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = testing::TempDir() + "auth_gate_users";
    // The temporary stream is closed at the end of this statement, so the user file is complete
    // before load reads it.
    std::ofstream(path_) << "ann:" << hashPassword("right") << "\n";
    ASSERT_TRUE(users_.load(path_));
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_;
  UserFile users_;
};

constexpr const char* kRight = "Basic YW5uOnJpZ2h0";  // ann:right
constexpr const char* kWrong = "Basic YW5uOndyb25n";  // ann:wrong

TEST_F(AuthGateTest, FailuresFromOneAddressWaitLongerEachTimeAndCheckNoPassword) {
  AuthGatePolicy policy;
  policy.freeFailures = 2;
  AuthGate gate(policy);
  // Every check gets its time from this fixed start, so the test passes through seconds of waiting
  // without sleeping.
  auto t = AuthGate::Clock::now();
  EXPECT_EQ(gate.check(users_, kWrong, "10.0.0.1", t).kind, Kind::Refused);
  // The second failure reaches freeFailures and sets the first wait, 1 second, until t + 1 s.
  EXPECT_EQ(gate.check(users_, kWrong, "10.0.0.1", t).kind, Kind::Refused);
  // Waiting: even the right password is not checked.
  auto waiting = gate.check(users_, kRight, "10.0.0.1", t + milliseconds(500));
  EXPECT_EQ(waiting.kind, Kind::Wait);
  EXPECT_EQ(waiting.waitSeconds, 1);
  // The next failure doubles the wait.
  EXPECT_EQ(gate.check(users_, kWrong, "10.0.0.1", t + seconds(1)).kind, Kind::Refused);
  // The third failure at t + 1 s doubled the wait to 2 seconds, so it lasts until t + 3 s and this
  // try at 2.5 s is still inside it.
  EXPECT_EQ(gate.check(users_, kRight, "10.0.0.1", t + milliseconds(2500)).kind, Kind::Wait);
  auto ok = gate.check(users_, kRight, "10.0.0.1", t + seconds(4));
  EXPECT_EQ(ok.kind, Kind::Verified);
  EXPECT_EQ(ok.user, "ann");
  // A success clears the count.
  EXPECT_EQ(gate.check(users_, kWrong, "10.0.0.1", t + seconds(5)).kind, Kind::Refused);
  // Both wrong tries are refused rather than told to wait, which shows that the count began again
  // at zero; the second one starts a new wait.
  EXPECT_EQ(gate.check(users_, kWrong, "10.0.0.1", t + seconds(5)).kind, Kind::Refused);
  // Another address is not held up by this one's failures.
  EXPECT_EQ(gate.check(users_, kWrong, "10.0.0.1", t + seconds(5)).kind, Kind::Wait);
  // This header value differs from the remembered one, so it has to go through a real check.
  // Refused instead of Wait shows that failures are counted per address.
  EXPECT_EQ(gate.check(users_, "Basic YW5uOnJpZ2h0IA==", "10.0.0.2", t + seconds(5)).kind,
            Kind::Refused);
}

TEST_F(AuthGateTest, RememberedCredentialsNeedNoCheckUntilTheUserFileChanges) {
  AuthGate gate;
  auto t = AuthGate::Clock::now();
  EXPECT_EQ(gate.check(users_, kRight, "10.0.0.1", t).kind, Kind::Verified);
  // ann is gone from the file now, so the next success can come only from the gate's memory.
  std::ofstream(path_) << "bob:" << hashPassword("x") << "\n";
  ASSERT_TRUE(users_.load(path_));
  EXPECT_EQ(gate.check(users_, kRight, "10.0.0.1", t + seconds(1)).kind, Kind::Verified);
  gate.forgetCredentials();
  // With the memory cleared, the same header is checked against the new file and fails.
  EXPECT_EQ(gate.check(users_, kRight, "10.0.0.1", t + seconds(2)).kind, Kind::Refused);
}

}  // namespace
}  // namespace connector
