// Event loop timers and tasks, detached programs, system facts.
#include "host/sys/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "host/sys/file_io.h"
#include "host/sys/system.h"
#include "host/sys/test_dir.h"

namespace host::sys {
namespace {

// These tests use real threads, processes and elapsed time, so they check loose bounds or poll
// instead of expecting exact timing. The event loop is driven through timers and through tasks
// posted from a second thread. A detached program proves that it ran by writing a marker file. The
// progress bar is tested through its static line() alone, which needs no terminal.
TEST(EventLoopTest, TimersFireAtTheirIntervalAndCanBeRetimed) {
  EventLoop loop;
  int fast = 0, slow = 0, disabled = 0;
  auto fastId = loop.addTimer(5, [&] { ++fast; });
  loop.addTimer(100, [&] { ++slow; });
  loop.addTimer(0, [&] { ++disabled; });
  loop.runFor(250);
  // In 250 ms a 5 ms timer could fire about 50 times and a 100 ms timer twice; the wide bounds
  // allow for a busy machine.
  EXPECT_GT(fast, 10);
  EXPECT_GE(slow, 1);
  EXPECT_LE(slow, 3);
  EXPECT_EQ(disabled, 0);
  loop.setInterval(fastId, 0);
  int before = fast;
  loop.runFor(50);
  EXPECT_EQ(fast, before) << "interval 0 stops the timer";
  EXPECT_EQ(loop.interval(fastId), 0);
}

TEST(EventLoopTest, PostAndStopFromAnotherThread) {
  EventLoop loop;
  std::atomic<int> ran{0};
  std::thread other([&] {
    loop.post([&] { ++ran; });
    // Gives the loop time to run out of work, so that the second post has to reach it while it
    // waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loop.post([&] {
      ++ran;
      // The stop is itself a posted task, so it runs after the first one has been counted and
      // run() returns with both done.
      loop.stop();
    });
  });
  loop.run();
  other.join();
  EXPECT_EQ(ran, 2);
}

TEST(SystemTest, StartDetachedRunsTheProgram) {
  TestDir dir;
  std::string marker = dir / "started";
  std::string error;
  // The shell writes its own process id ($$), which must equal the pid that came back through the
  // pipe; the middle process's id would not match.
  int pid = startDetached("/bin/sh", {"-c", "echo $$ > '" + marker + "'"}, &error);
  ASSERT_GT(pid, 0) << error;
  // The shell creates the file before it writes the line: wait for the whole line.
  auto written = [&] {
    auto text = readFile(marker);
    return text && !text->empty() && text->back() == '\n';
  };
  // Waits up to 500 * 10 ms, five seconds, but goes on as soon as the line is complete.
  for (int i = 0; i < 500 && !written(); ++i) sleepMilliseconds(10);
  ASSERT_TRUE(written());
  EXPECT_EQ(std::stoi(*readFile(marker)), pid);
  // Both forks succeed here and only the exec fails, so this covers the error's way back from the
  // grandchild.
  EXPECT_EQ(startDetached("/no/such/program", {}, &error), -1);
  EXPECT_NE(error.find("/no/such/program"), std::string::npos);
}

TEST(SystemTest, Facts) {
  EXPECT_GT(processId(), 0);
  EXPECT_GT(threadId(), 0u);
  EXPECT_FALSE(computerName().empty());
  EXPECT_NE(tempDirectory().back(), '/');
  TestDir dir;
  EXPECT_TRUE(makeDirectories(dir / "a/b/c", 0700));
}

}  // namespace
}  // namespace host::sys

#include "host/sys/progress_bar.h"

namespace host::sys {
namespace {

TEST(ProgressBar, LineFitsItsWidthAndCountsWhatIsDone) {
  // The bar gets what the text leaves: at width 40 the counts " 0/4 0%" allow 26 cells and " 4/4
  // 100%" only 24. At width 12 the label and counts alone fill the line exactly.
  struct Case {
    uint64_t done, total;
    int width;
    const char* expected;
  } cases[] = {
      {0, 4, 40, "copy [..........................] 0/4 0%"},
      {1, 4, 40, "copy [######...................] 1/4 25%"},
      {4, 4, 40, "copy [########################] 4/4 100%"},
      {9, 4, 40, "copy [########################] 4/4 100%"},  // past the total: full, not beyond
      {1, 0, 40, "copy [########################] 1/1 100%"},  // no total: one unit
      {2, 4, 12, "copy 2/4 50%"},                              // too narrow for a bar
  };
  for (const Case& c : cases) {
    std::string l = ProgressBar::line("copy", c.done, c.total, c.width);
    EXPECT_EQ(l, c.expected);
    EXPECT_LE(int(l.size()), c.width);
  }
}

}  // namespace
}  // namespace host::sys
