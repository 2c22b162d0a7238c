// An idle `rostavia serve` sleeps: after some traffic, no thread of the front or of its workers
// wakes more often than about once a second (counted as voluntary context switches).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "tests/spine/child_process.h"

namespace {

using spine_test::ChildProcess;

// Voluntary context switches of every thread of pid and of its children, by "pid/tid name".
void countWakeUps(pid_t pid, std::map<std::string, long>& out) {
  namespace fs = std::filesystem;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::string name, line;
    std::getline(std::ifstream(task.path() / "comm"), name);
    std::ifstream status(task.path() / "status");
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
        out[std::to_string(pid) + "/" + task.path().filename().string() + " " + name] =
            std::stol(line.substr(line.find(':') + 1));
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) countWakeUps(child, out);
  }
}

class Idle : public ::testing::TestWithParam<const char*> {};

TEST_P(Idle, NoThreadWakesMoreThanAboutOnceASecond) {
  const std::string home = spine_test::makeTempDir();
  ASSERT_FALSE(home.empty());
  {
    ChildProcess server({ROSTAVIA_BIN, "serve", "--port", "0", "--workers", "2", "--mode",
                         GetParam(), "--home", home, "--sample-members", "20"});
    const int port = spine_test::portFromLine(server.readLine());
    ASSERT_GT(port, 0);
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(spine_test::get(port, "/hello.xyz?hello").status, 200);
      EXPECT_EQ(spine_test::get(port, "/QueryMembers.drav").status, 200);
    }
    // The traffic's own timers (slow-client checks, log and session batches) run out first.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    std::map<std::string, long> before, after;
    countWakeUps(server.pid(), before);
    constexpr int kSeconds = 3;
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    countWakeUps(server.pid(), after);
    ASSERT_GT(after.size(), 3u);
    for (const auto& [thread, count] : after) {
      auto it = before.find(thread);
      if (it == before.end()) continue;  // started in between
      EXPECT_LE(count - it->second, kSeconds + 2) << thread;
    }
    EXPECT_EQ(server.stop(), 0);
  }
  spine_test::removeTree(home);
}

INSTANTIATE_TEST_SUITE_P(Modes, Idle, ::testing::Values("workers", "threads"));

}  // namespace
