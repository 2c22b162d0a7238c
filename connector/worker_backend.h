// Worker mode: server processes supervised by the connector. Each worker holds one in-process
// server; a message and its reply cross a Unix socket as length-prefixed frames. A worker that
// dies or hangs costs only the request it was serving (502 or 504, and a line in vxErrors.txt)
// and is replaced at once; a worker is also replaced after a set number of requests.
//
// The network thread that took a request writes its frame straight to an idle worker and
// watches that worker's socket in its own event loop, so a request crosses no other thread:
// the worker wakes once for the message and the network thread once for the reply.
#pragma once

#include <sys/types.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "connector/backend.h"
#include "connector/error_log.h"
#include "connector/frame.h"

namespace connector {

class WorkerBackend : public Backend {
 public:
  struct Options {
    std::vector<std::string> argv;  // the worker program; it serves frames on descriptor 3
    int size = 4;
    int recycleAfter = 0;           // 0: never
    int requestTimeoutMs = 60000;
    ErrorLog* log = nullptr;
  };
  explicit WorkerBackend(Options options);
  ~WorkerBackend() override;
  bool ok() const { return started_ > 0; }

  bool isAsync() const override { return true; }
  void submit(LoopContext& loop, std::unique_ptr<PendingCall> call) override;
  void tick(LoopContext& loop, std::chrono::steady_clock::time_point now) override;
  size_t callsInFlight() const override;
  void abandonCalls() override;
  void release() override;

  // Process ids of the workers now serving a request, and of all workers.
  std::vector<pid_t> busyPids() const;
  std::vector<pid_t> allPids() const;

 private:
  struct Worker : LoopContext::Watcher {
    WorkerBackend* owner = nullptr;
    pid_t pid = -1;
    int fd = -1;
    int served = 0;
    bool retireWhenDone = false;  // released while busy
    // While serving: the call, the loop that watches the socket, and the reply read so far.
    std::unique_ptr<PendingCall> call;
    LoopContext* loop = nullptr;
    ReadBuffer in;
    void onReady(LoopContext& loop, uint32_t events) override;
  };
  enum class Outcome { Ok, Ended, TimedOut };

  bool spawn(Worker& w);
  void retire(Worker& w, bool kill);
  void reapFinished();
  void log(const std::string& line);
  // Sends w's call (set, with its loop, when w was taken off the idle list) to the worker.
  void start(Worker& w);
  void readReply(Worker& w);
  // Ends w's call with the outcome, replaces w when it must go, and gives it the next waiting
  // call or puts it back on the idle list.
  void finish(Worker& w, Outcome outcome, std::string reply = {});

  Options options_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::vector<Worker*> idle_;
  std::deque<std::unique_ptr<PendingCall>> waiting_;  // no worker was free
  std::vector<pid_t> exiting_;
  int started_ = 0;
};

// The worker side: serves frames on fd with processHit until the connector closes the socket.
// Returns the process exit code.
template <class ProcessHit>
int serveFrames(int fd, ProcessHit&& processHit);

}  // namespace connector

#include "connector/frame.h"

namespace connector {

template <class ProcessHit>
int serveFrames(int fd, ProcessHit&& processHit) {
  FrameReader reader(fd);
  std::string message;
  while (true) {
    FrameStatus s = reader.next(message);
    if (s == FrameStatus::Closed) return 0;
    if (s != FrameStatus::Ok) return 1;
    std::string reply = processHit(message);
    if (!writeFrame(fd, reply)) return 1;
  }
}

}  // namespace connector
