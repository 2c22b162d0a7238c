// A progress bar for long work of a command-line program, drawn on standard error only when it
// is a terminal; elsewhere (logs, pipes, tests) nothing is written.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace host::sys {

class ProgressBar {
 public:
  // label: what is being done ("sample members"); total: the units of work, at least 1.
  ProgressBar(std::string label, uint64_t total);
  ~ProgressBar();  // finishes the line when the work stopped short
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // Redraws at most ten times a second, so a tight loop pays only a clock read.
  void advance(uint64_t units = 1);
  // Draws the bar full and ends its line.
  void finish();
  // Erases the bar's line so that other output can take it; the next advance draws it again.
  void clear();

  // Whether a bar is drawn at all: standard error is a terminal.
  static bool shown();
  // The line for done of total units, width columns wide at most (without the carriage return).
  static std::string line(const std::string& label, uint64_t done, uint64_t total, int width);

 private:
  void draw();

  std::string label_;
  uint64_t total_;
  uint64_t done_ = 0;
  bool shown_;
  bool finished_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace host::sys
