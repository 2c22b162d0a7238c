// The GUI thread of a process's native windows: it opens the display, runs its event pump and
// the tasks posted to it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace host::ui::native {

// The GUI thread and its inbox. Tasks run there in the order posted.
class GuiThread {
 public:
  static constexpr std::chrono::milliseconds kFrame{100};
  static GuiThread& instance();
  bool start();
  void post(std::function<void()> task);
  // Runs the task on the GUI thread and waits for it; never called from the GUI thread.
  void call(std::function<void()> task);
  // Ends the GUI thread and closes the connection to the display; windows still open are gone.
  void stop();
  bool running();
  ~GuiThread();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable startedCv_;
  std::vector<std::function<void()>> inbox_;
  std::thread thread_;
  bool started_ = false, answered_ = false, ready_ = false, quit_ = false;
};

}  // namespace host::ui::native
