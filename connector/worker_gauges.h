// Figures a worker keeps where the front can read them: a page of shared memory per worker,
// handed to it as descriptor kWorkerGaugesFd. The front reads them for the metrics page without
// asking the worker anything, so a busy or hung worker does not hold the page up.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace connector {

inline constexpr int kWorkerGaugesFd = 4;

struct WorkerGauges {
  std::atomic<int64_t> logBacklog{0};  // request log records queued and not yet written
};

// The front's side: one page, mapped here and passed to a worker by its descriptor.
class SharedGauges {
 public:
  static std::unique_ptr<SharedGauges> create();  // null when the system has no room
  ~SharedGauges();
  SharedGauges(const SharedGauges&) = delete;
  SharedGauges& operator=(const SharedGauges&) = delete;
  int fd() const { return fd_; }
  const WorkerGauges& gauges() const { return *gauges_; }

 private:
  SharedGauges(int fd, WorkerGauges* gauges) : fd_(fd), gauges_(gauges) {}
  int fd_;
  WorkerGauges* gauges_;
};

// The worker's side: the gauges on descriptor fd, or null when fd is no gauge page (a worker
// started by something other than the front). The mapping lasts as long as the process.
WorkerGauges* mapWorkerGauges(int fd = kWorkerGaugesFd);

}  // namespace connector
