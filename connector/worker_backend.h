// Worker mode: server processes supervised by the connector. Each worker holds one in-process
// server; a message and its reply cross a Unix socket as length-prefixed frames. A worker that
// dies or hangs costs only the request it was serving (502 or 504, and a line in vxErrors.txt)
// and is replaced at once; a worker is also replaced after a set number of requests.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "connector/backend.h"
#include "connector/error_log.h"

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

  BackendResult handle(std::vector<http::ServerVariable> vars, std::string_view body,
                       bool withForm) override;
  void release() override;

  // Process ids of the workers now serving a request, and of all workers.
  std::vector<pid_t> busyPids() const;
  std::vector<pid_t> allPids() const;

 private:
  struct Worker {
    pid_t pid = -1;
    int fd = -1;
    int served = 0;
    bool busy = false;
    bool retireWhenDone = false;  // released while busy
  };
  bool spawn(Worker& w);
  void retire(Worker& w, bool kill);
  void reapFinished();
  void log(const std::string& line);

  Options options_;
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<Worker> workers_;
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
  std::string message;
  while (true) {
    FrameStatus s = readFrame(fd, message);
    if (s == FrameStatus::Closed) return 0;
    if (s != FrameStatus::Ok) return 1;
    std::string reply = processHit(message);
    if (!writeFrame(fd, reply)) return 1;
  }
}

}  // namespace connector
