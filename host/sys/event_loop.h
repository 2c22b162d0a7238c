// A single-threaded event loop with millisecond timers, for desktop-mode servers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace host::sys {

// Timers and posted tasks run on the thread that calls run(). A timer's next tick is counted
// from the end of its callback, so a slow callback is never re-entered. post() and stop() may be
// called from any thread.
class EventLoop {
 public:
  using TimerId = uint64_t;
  using Clock = std::chrono::steady_clock;

  // An interval of 0 (or less) keeps the timer disabled until setInterval gives it one.
  TimerId addTimer(int intervalMs, std::function<void()> callback);
  void setInterval(TimerId id, int intervalMs);
  int interval(TimerId id) const;
  void removeTimer(TimerId id);

  void post(std::function<void()> task);
  // Runs until stop(); returns at once when stop() came first.
  void run();
  // Runs for about ms milliseconds, or until stop().
  void runFor(int ms);
  void stop();
  bool stopped() const;

 private:
  struct Timer {
    TimerId id;
    int intervalMs;
    Clock::time_point due;
    std::function<void()> callback;
  };
  void runUntil(Clock::time_point deadline, bool bounded);
  Timer* find(TimerId id);

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Timer> timers_;
  std::deque<std::function<void()>> tasks_;
  TimerId nextId_ = 1;
  bool stop_ = false;
};

}  // namespace host::sys
