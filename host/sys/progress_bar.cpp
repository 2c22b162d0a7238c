// A progress bar on standard error.
#include "host/sys/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace host::sys {
namespace {

// Keeps one terminal line up to date: advance() adds to the count and now and then has draw()
// print a carriage return and the text that line() builds. Whether standard error is a terminal is
// asked once, in the constructor; if it is not, units are still counted but nothing is written.
// The width is read anew for each drawing, with 80 columns when the terminal reports none.
int terminalWidth() {
  struct winsize ws {};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace

ProgressBar::ProgressBar(std::string label, uint64_t total)
    : label_(std::move(label)), total_(std::max<uint64_t>(total, 1)), shown_(shown()) {}

ProgressBar::~ProgressBar() {
  if (shown_ && !finished_ && done_ > 0) std::fputc('\n', stderr);
}

bool ProgressBar::shown() { return ::isatty(STDERR_FILENO) == 1; }

std::string ProgressBar::line(const std::string& label, uint64_t done, uint64_t total, int width) {
  total = std::max<uint64_t>(total, 1);
  done = std::min(done, total);
  int percent = int(done * 100 / total);
  std::string counts = " " + std::to_string(done) + "/" + std::to_string(total) + " " +
                       std::to_string(percent) + "%";
  std::string head = label + " [";
  // For "copy", 1 of 4 at width 40, the head takes 6, the bracket 1 and the counts 8, leaving 25
  // cells, of which 25 * 1 / 4 = 6 are filled.
  int barWidth = width - int(head.size() + 1 + counts.size());
  if (barWidth < 10) return label + counts;
  int filled = int(uint64_t(barWidth) * done / total);
  return head + std::string(size_t(filled), '#') + std::string(size_t(barWidth - filled), '.') +
         "]" + counts;
}

void ProgressBar::advance(uint64_t units) {
  done_ += units;
  if (!shown_) return;
  auto now = std::chrono::steady_clock::now();
  // Reaching the total is drawn even within the 100 ms, so the bar does not stay short of full.
  if (now - lastDraw_ < std::chrono::milliseconds(100) && done_ < total_) return;
  lastDraw_ = now;
  draw();
}

void ProgressBar::finish() {
  if (finished_) return;
  finished_ = true;
  done_ = total_;
  if (!shown_) return;
  draw();
  std::fputc('\n', stderr);
}

void ProgressBar::clear() {
  if (!shown_ || finished_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  // Back to the clock's epoch, so the next advance is not held back by the time limit.
  lastDraw_ = {};
}

void ProgressBar::draw() {
  // One column stays free so that the cursor does not wrap to a new line, where the carriage
  // return could no longer reach the bar.
  std::string text = line(label_, done_, total_, std::min(terminalWidth() - 1, 100));
  std::fprintf(stderr, "\r%s", text.c_str());
  std::fflush(stderr);
}

}  // namespace host::sys
