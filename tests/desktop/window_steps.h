// Steps the window tests share: running a server's loop until a window's events have arrived,
// and a picture of the virtual screen once the windows are drawn.
#pragma once

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "host/sys/event_loop.h"
#include "host/ui/form_window.h"
#include "tests/support/virtual_display.h"

namespace desktop_test {

// Runs the loop until the condition holds (events of the windows arrive through it); false when
// limit passes first.
template <class F>
bool runUntil(host::sys::EventLoop& loop, F done,
              std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    loop.runFor(20);
  }
  return true;
}

// The screen as SCREENSHOT_DIR/name; the path.
inline std::string picture(const varnex::testing::VirtualDisplay& display,
                           const std::string& name) {
  host::ui::flushDisplay();
  // Without a window manager the server maps at once; the windows need a moment to draw.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  host::ui::flushDisplay();
  std::string path = std::string(SCREENSHOT_DIR) + "/" + name;
  EXPECT_TRUE(display.screenshot(path)) << path;
  return path;
}

}  // namespace desktop_test
