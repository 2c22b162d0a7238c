#include "host/ui/fltk_gui_thread.h"

#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

namespace host::ui::native {

GuiThread& GuiThread::instance() {
  static GuiThread gui;
  return gui;
}

bool GuiThread::start() {
  std::unique_lock lock(mutex_);
  if (started_) return ready_;
  started_ = true;
  thread_ = std::thread([this] { run(); });
  startedCv_.wait(lock, [this] { return answered_; });
  return ready_;
}

void GuiThread::post(std::function<void()> task) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    // One wake-up for a batch: the GUI thread takes the whole inbox when it wakes.
    wake = inbox_.empty();
    inbox_.push_back(std::move(task));
  }
  if (wake) Fl::awake();
}

void GuiThread::call(std::function<void()> task) {
  std::mutex done_mutex;
  std::condition_variable done_cv;
  bool done = false;
  post([&] {
    task();
    std::lock_guard lock(done_mutex);
    done = true;
    done_cv.notify_one();
  });
  std::unique_lock lock(done_mutex);
  done_cv.wait(lock, [&] { return done; });
}

void GuiThread::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    ready_ = false;
  }
  Fl::awake();
  thread_.join();
}

bool GuiThread::running() {
  std::lock_guard lock(mutex_);
  return ready_;
}

GuiThread::~GuiThread() { stop(); }

void GuiThread::run() {
  Fl::lock();
  fl_open_display();
  Fl_Tooltip::enable(1);
  {
    std::lock_guard lock(mutex_);
    ready_ = true;
    answered_ = true;
  }
  startedCv_.notify_all();
  auto drawn = std::chrono::steady_clock::now();
  for (;;) {
    // A frame at most every kFrame: a busy server changes its window thousands of times a
    // second; what changed meanwhile is applied in one batch and drawn once.
    std::this_thread::sleep_until(drawn + kFrame);
    Fl::wait(0.25);  // draws what changed, then waits for an event or a post
    drawn = std::chrono::steady_clock::now();
    std::vector<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      if (quit_) break;
      tasks.swap(inbox_);
    }
    for (auto& task : tasks) task();
  }
  while (Fl_Window* open = Fl::first_window()) open->hide();
  fl_close_display();
  Fl::unlock();
}

}  // namespace host::ui::native
