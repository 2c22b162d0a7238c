// Event loop with timers and cross-thread tasks.
#include "host/sys/event_loop.h"

#include <algorithm>

namespace host::sys {

// The caller must hold mutex_. The pointer leads into timers_ and is good only until that vector
// changes.
EventLoop::Timer* EventLoop::find(TimerId id) {
  for (auto& t : timers_)
    if (t.id == id) return &t;
  return nullptr;
}

EventLoop::TimerId EventLoop::addTimer(int intervalMs, std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  TimerId id = nextId_++;
  timers_.push_back({id, intervalMs,
                     Clock::now() + std::chrono::milliseconds(std::max(intervalMs, 0)),
                     std::move(callback)});
  // The loop may be asleep until a later time, so it is woken to work out its next deadline again.
  wake_.notify_all();
  return id;
}

void EventLoop::setInterval(TimerId id, int intervalMs) {
  std::lock_guard lock(mutex_);
  if (Timer* t = find(id)) {
    t->intervalMs = intervalMs;
    // The period starts over from now, whatever part of the old one had passed.
    t->due = Clock::now() + std::chrono::milliseconds(std::max(intervalMs, 0));
  }
  wake_.notify_all();
}

int EventLoop::interval(TimerId id) const {
  std::lock_guard lock(mutex_);
  for (const auto& t : timers_)
    if (t.id == id) return t.intervalMs;
  return 0;
}

// A callback already running finishes, since the loop runs a copy of it.
void EventLoop::removeTimer(TimerId id) {
  std::lock_guard lock(mutex_);
  timers_.erase(
      std::remove_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; }),
      timers_.end());
}

void EventLoop::post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  wake_.notify_all();
}

void EventLoop::stop() {
  std::lock_guard lock(mutex_);
  stop_ = true;
  wake_.notify_all();
}

bool EventLoop::stopped() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

void EventLoop::run() { runUntil(Clock::time_point::max(), false); }

void EventLoop::runFor(int ms) { runUntil(Clock::now() + std::chrono::milliseconds(ms), true); }

// Each pass does one thing, a task, a timer or a wait, then checks stop_ again. The mutex is
// released around callbacks so that they can call the loop's own methods.
void EventLoop::runUntil(Clock::time_point deadline, bool bounded) {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    // Tasks go before timers and before the deadline check, so a steady flow of them delays both.
    if (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      lock.unlock();
      task();
      lock.lock();
      continue;
    }
    auto now = Clock::now();
    if (bounded && now >= deadline) break;
    Timer* due = nullptr;
    Clock::time_point next = bounded ? deadline : Clock::time_point::max();
    for (auto& t : timers_) {
      if (t.intervalMs <= 0) continue;
      // Among overdue timers the one due earliest runs first.
      if (t.due <= now && (!due || t.due < due->due)) due = &t;
      next = std::min(next, t.due);
    }
    if (due) {
      TimerId id = due->id;
      auto callback = due->callback;  // the timer may be removed or changed by its callback
      lock.unlock();
      callback();
      lock.lock();
      // Looked up again by id, as the callback may have removed the timer or moved the vector. A
      // 100 ms timer whose callback takes 30 ms therefore starts about every 130 ms.
      if (Timer* t = find(id); t && t->intervalMs > 0)
        t->due = Clock::now() + std::chrono::milliseconds(t->intervalMs);
      continue;
    }
    // No deadline and no enabled timer: only a notification can end this wait.
    if (next == Clock::time_point::max())
      wake_.wait(lock);
    else
      wake_.wait_until(lock, next);
  }
  // run() uses up the stop request, so the loop can be run again. runFor() leaves it set, and a
  // later run() then returns at once.
  if (!bounded) stop_ = false;
}

}  // namespace host::sys
