// Test support: a private X server (Xvfb) on a display number it picks itself, and pictures of
// its screen as PNG files.
#pragma once

#include <string>
#include <vector>

namespace varnex::testing {

class VirtualDisplay {
 public:
  // Starts Xvfb when it is installed; started() tells whether it answered.
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  bool started() const { return !name_.empty(); }
  // ":N", for DISPLAY.
  const std::string& name() const { return name_; }
  // Writes the whole screen to a PNG file; false when it cannot.
  bool screenshot(const std::string& pngPath) const;
  // The titles of the top-level windows on the screen.
  std::vector<std::string> windowTitles() const;

 private:
  int pid_ = -1;
  std::string name_;
};

}  // namespace varnex::testing
