// Worker mode: server processes supervised by the connector. Each worker holds one in-process
// server; a message and its reply cross a Unix socket as length-prefixed frames. A worker that
// dies or hangs costs only the request it was serving (502 or 504, and a line in vxErrors.txt)
// and is replaced at once; a worker is also replaced after a set number of requests.
//
// The network thread that took a request writes its frame straight to a worker, and the worker's
// socket is watched by the event loop of the network thread that gave it its first request, so
// a request crosses no other thread: the worker wakes for the message, a network thread for the
// reply. When every worker is busy, a worker takes a second message while it serves the first
// (kPipelineDepth) from the loop that reads its replies, so it finds the next one waiting
// instead of sleeping until the reply has gone round. Messages queued behind the one a worker dies
// or hangs on were never started: they go to other workers.
//
// A worker is sent nothing before it has said it is ready (its first frame, kWorkerReady, written
// once its server has started): a new worker may take a while to open its tables, and calls
// sent to it meanwhile would wait. A worker due for recycling keeps serving until its successor
// is ready, and only then leaves (once its calls are answered), so recycling never leaves the
// pool short.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "connector/adaptive_mutex.h"
#include "connector/backend.h"
#include "connector/error_log.h"
#include "connector/frame.h"
#include "connector/worker_gauges.h"

namespace connector {

inline constexpr size_t kPipelineDepth = 2;
// Only a message that fits the socket's buffer waits behind another: writing it never blocks
// the network thread while the worker is busy.
inline constexpr size_t kPipelineMaxMessage = 64 * 1024;
// The first frame a worker writes, once it can serve.
inline constexpr std::string_view kWorkerReady = "ready";
// A frame a worker writes just before a reply, asking the supervisor to change the pool:
// the mark and "restart" (every worker is replaced, each once its successor is ready), "stop"
// (this worker leaves once its calls are answered; the last one is replaced instead) or "add"
// (one more worker, up to kMaxWorkerSlotsFactor times the configured size).
inline constexpr std::string_view kWorkerControlMark = "\x01control ";
inline constexpr int kMaxWorkerSlotsFactor = 4;

class WorkerBackend : public Backend {
 public:
  struct Options {
    std::vector<std::string> argv;  // the worker program; it serves frames on descriptor 3
    int size = 4;
    int recycleAfter = 0;  // 0: never
    int requestTimeoutMs = 60000;
    int startTimeoutMs = 60000;  // for a new worker to say it is ready
    ErrorLog* log = nullptr;
  };
  explicit WorkerBackend(Options options);
  ~WorkerBackend() override;
  bool ok() const { return started_ > 0; }

  bool isAsync() const override { return true; }
  void submit(LoopContext& loop, std::unique_ptr<PendingCall> call) override;
  void tick(LoopContext& loop, std::chrono::steady_clock::time_point now) override;
  bool wantsTick() const override;
  size_t callsInFlight() const override;
  void abandonCalls() override;
  void release() override;
  PoolFigures poolFigures() const override;

  // Process ids of the workers now serving a request, and of all workers (starting ones too).
  std::vector<pid_t> busyPids() const;
  std::vector<pid_t> allPids() const;

 private:
  // Free: a spare slot (no process); Down: its process could not be started or died while
  // starting, and is started again at retryAt; Starting: not yet ready, sent nothing.
  enum class State { Free, Down, Starting, Serving };
  struct Worker : LoopContext::Watcher {
    WorkerBackend* owner = nullptr;
    State state = State::Free;
    pid_t pid = -1;
    int fd = -1;
    int served = 0;
    bool retireWhenDone = false;  // its successor is ready: it leaves once its calls are answered
    bool leaveWhenDone = false;   // asked to stop: it leaves without a successor
    // A worker due for recycling and the one starting to take its place.
    Worker* successor = nullptr;
    Worker* predecessor = nullptr;
    std::chrono::steady_clock::time_point deadline;  // Starting: to be ready; Down: to retry
    std::chrono::steady_clock::time_point sentAt;    // when it began the call it serves
    std::chrono::steady_clock::duration lastService = std::chrono::steady_clock::duration::max();
    // The calls sent, in order; the first is the one the worker is serving. While there are
    // any, loop watches the socket and in holds what has been read of the next reply; an idle
    // worker stays watched by the loop it served last (or none).
    std::deque<std::unique_ptr<PendingCall>> calls;
    LoopContext* loop = nullptr;
    ReadBuffer in;
    std::mutex writing;                    // frames go out whole and in the order of calls
    std::unique_ptr<SharedGauges> gauges;  // of its process (null when none could be made)
    void onReady(LoopContext& loop, uint32_t events) override;
  };
  enum class Failure { Ended, TimedOut };

  bool spawn(Worker& w);
  // With mutex_ held: starts w's process; loop (if any) watches for its ready frame, else the
  // next loop to tick takes the watch.
  void start(Worker& w, LoopContext* loop);
  // With mutex_ held: starts a successor for w, which serves until the successor is ready.
  void startSuccessor(Worker& w, LoopContext* loop);
  // With mutex_ held: w said it is ready; its predecessor leaves.
  void becameReady(Worker& w);
  // With mutex_ held: w's process is gone (retired); its slot serves again or goes spare.
  void replace(Worker& w, LoopContext* loop);
  // Reads a starting worker's ready frame (readReply for a starting worker).
  void readReady(Worker& w, LoopContext& loop);
  void retire(Worker& w, bool kill);
  // With mutex_ held: w did not start (why ends the log line; empty when logged already): it is
  // killed and tried again after kRetryAfterFailedStart.
  void startFailed(Worker& w, const std::string& why);
  // With mutex_ held: w's process is killed and its slot replaced (or freed for its successor).
  void retireAndReplace(Worker& w, LoopContext* loop);
  // With mutex_ held: an idle w wrote or closed its socket; it goes and another takes its place.
  void endedBetweenRequests(Worker& w, LoopContext& loop);
  // Reads what w's socket holds into w.in; false when the socket closed or failed.
  bool receive(Worker& w);
  void reapFinished();
  void log(const std::string& line);
  // With mutex_ held: carries out a control frame w wrote (kWorkerControlMark).
  void control(Worker& w, std::string_view command, LoopContext& loop);
  // With mutex_ held: every serving worker gets a successor.
  void releaseLocked();
  // With mutex_ held: an idle worker, else the least busy one of loop below kPipelineDepth.
  Worker* pick(LoopContext& loop, size_t messageSize);
  // With mutex_ held (lock is released): queues the call on w and writes its frame.
  void send(LoopContext& loop, Worker& w, std::unique_ptr<PendingCall> call,
            std::unique_lock<AdaptiveMutex>& lock);
  // Gives waiting calls to workers that can take them.
  void dispatchWaiting(LoopContext& loop);
  void readReply(Worker& w, LoopContext& loop);
  // The first call of w fails; w is replaced and the calls behind it go to other workers.
  void fail(Worker& w, Failure why);

  Options options_;
  mutable AdaptiveMutex mutex_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::deque<std::unique_ptr<PendingCall>> waiting_;  // no worker could take them
  std::atomic<size_t> waitingCount_{0};               // waiting_.size(), read without the lock
  std::vector<pid_t> exiting_;
  int started_ = 0;
  uint64_t recycles_ = 0, failures_ = 0;  // with mutex_ held
};

// A message whose body waits in a temporary file crosses the socket without the body:
// kBodyFileMark, the body's size and the file's path on one line, then the message up to where
// the body goes. The worker reads the body from the file itself, so a large upload is never
// copied through the front's memory, and the server gets the message as ever.
inline constexpr std::string_view kBodyFileMark = "\x01body-file ";
std::string bodyFileMessage(std::string head, const std::string& path, size_t size);
// Puts the body back into such a message (any other message is left as it is); false when the
// file cannot be read whole.
bool completeBodyFileMessage(std::string& message);

// The worker side: a control command (without the mark) to go out ahead of the reply to the
// message now being served, and the commands queued so far (taken, in order).
void queueWorkerControl(std::string command);
std::vector<std::string> takeWorkerControls();

// The worker side, called once its server has started: says it is ready, then serves frames on
// fd with processHit until the connector closes the socket. Returns the process exit code.
template <class ProcessHit>
int serveFrames(int fd, ProcessHit&& processHit);
// Answers one message on fd: the control commands its serving queued, then the reply
// (processHit's, or an error page when the body the message names cannot be read); false when
// the connector is gone.
template <class ProcessHit>
bool answerFrame(int fd, std::string& message, ProcessHit&& processHit);

}  // namespace connector

#include "connector/frame.h"
#include "connector/pages.h"

namespace connector {

template <class ProcessHit>
bool answerFrame(int fd, std::string& message, ProcessHit&& processHit) {
  std::string reply =
      completeBodyFileMessage(message)
          ? processHit(message)
          : errorReply(500, "Internal Server Error", "The request body could not be read.");
  for (const std::string& command : takeWorkerControls())
    if (!writeFrame(fd, std::string(kWorkerControlMark) + command)) return false;
  return writeFrame(fd, reply);
}

template <class ProcessHit>
int serveFrames(int fd, ProcessHit&& processHit) {
  if (!writeFrame(fd, kWorkerReady)) return 1;
  FrameReader reader(fd);
  std::string message;
  while (true) {
    FrameStatus s = reader.next(message);
    if (s == FrameStatus::Closed) return 0;
    if (s != FrameStatus::Ok) return 1;
    if (!answerFrame(fd, message, processHit)) return 1;
  }
}

}  // namespace connector
