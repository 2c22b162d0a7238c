// Supervising worker processes, and their calls on the network threads' event loops.
#include "connector/worker_backend.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <utility>

#include "connector/frame.h"
#include "http/wire.h"

extern char** environ;

namespace connector {
namespace {

// A worker that could not start is tried again after this long, not at once: a start that
// fails at once would otherwise be repeated in a tight loop.
constexpr auto kRetryAfterFailedStart = std::chrono::seconds(1);

// A message follows a worker's call of its own loop, rather than wake an idle worker, only while
// that call is this fresh and the worker's last call took less: a page that takes longer is not
// a quick one, and what followed it would wait for it.
constexpr auto kFollowWithin = std::chrono::microseconds(500);

}  // namespace

std::string bodyFileMessage(std::string head, const std::string& path, size_t size) {
  std::string out;
  out.reserve(kBodyFileMark.size() + 24 + path.size() + head.size());
  out.append(kBodyFileMark)
      .append(std::to_string(size))
      .append(1, ' ')
      .append(path)
      .append(1, '\n');
  out += head;
  return out;
}

bool completeBodyFileMessage(std::string& message) {
  if (!message.starts_with(kBodyFileMark)) return true;
  size_t lineEnd = message.find('\n');
  size_t space = message.find(' ', kBodyFileMark.size());
  if (lineEnd == std::string::npos || space == std::string::npos || space > lineEnd) return false;
  char* end = nullptr;
  unsigned long long size = std::strtoull(message.c_str() + kBodyFileMark.size(), &end, 10);
  if (end != message.c_str() + space) return false;
  std::string path = message.substr(space + 1, lineEnd - space - 1);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string whole;
  whole.reserve(message.size() - lineEnd - 1 + size_t(size));
  whole.append(message, lineEnd + 1);
  size_t at = whole.size();
  whole.resize(at + size_t(size));
  bool ok = true;
  while (at < whole.size()) {
    ssize_t n = ::read(fd, whole.data() + at, whole.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    at += size_t(n);
  }
  ::close(fd);
  if (ok) message = std::move(whole);
  return ok;
}

namespace {
std::mutex& controlMutex() {
  static std::mutex m;
  return m;
}
std::vector<std::string>& queuedControls() {
  static std::vector<std::string> v;
  return v;
}
}  // namespace

void queueWorkerControl(std::string command) {
  std::lock_guard lock(controlMutex());
  queuedControls().push_back(std::move(command));
}

std::vector<std::string> takeWorkerControls() {
  std::lock_guard lock(controlMutex());
  return std::exchange(queuedControls(), {});
}

WorkerBackend::WorkerBackend(Options options) : options_(std::move(options)) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < std::max(1, options_.size); ++i) {
    auto w = std::make_unique<Worker>();
    w->owner = this;
    start(*w, nullptr);
    workers_.push_back(std::move(w));
  }
  // The pool is ready when its workers are: they start side by side, so this waits about as
  // long as the slowest start.
  for (auto& w : workers_) {
    if (w->state != State::Starting) continue;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        w->deadline - std::chrono::steady_clock::now());
    std::string first;
    FrameStatus s =
        readFrame(w->fd, first, int(std::max<int64_t>(0, left.count())), kWorkerReady.size());
    if (s == FrameStatus::Ok && first == kWorkerReady) {
      becameReady(*w);
      ++started_;
      continue;
    }
    startFailed(*w,
                s == FrameStatus::TimedOut ? " did not start in time" : " ended while starting");
  }
}

WorkerBackend::~WorkerBackend() {
  abandonCalls();
  std::unique_lock lock(mutex_);
  for (auto& w : workers_) retire(*w, false);
  // Workers leave when their socket closes; give them a moment, then insist.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!exiting_.empty() && std::chrono::steady_clock::now() < deadline) {
    reapFinished();
    if (!exiting_.empty()) {
      lock.unlock();
      ::usleep(10000);
      lock.lock();
    }
  }
  for (pid_t pid : exiting_) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

void WorkerBackend::log(const std::string& line) {
  if (options_.log) options_.log->write(line);
}

bool WorkerBackend::spawn(Worker& w) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    log("worker: socketpair failed");
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, sv[1], 3);
  w.gauges = SharedGauges::create();
  if (w.gauges) posix_spawn_file_actions_adddup2(&actions, w.gauges->fd(), kWorkerGaugesFd);
  std::vector<char*> argv;
  for (auto& a : options_.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = options_.argv.empty()
               ? -1
               : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(sv[1]);
  w.pid = -1;
  w.fd = -1;
  w.served = 0;
  w.lastService = std::chrono::steady_clock::duration::max();
  w.retireWhenDone = false;
  w.in.clear();
  if (rc != 0) {
    ::close(sv[0]);
    log("worker: cannot start " +
        (options_.argv.empty() ? std::string("(no program)") : options_.argv[0]));
    return false;
  }
  w.pid = pid;
  w.fd = sv[0];
  return true;
}

void WorkerBackend::start(Worker& w, LoopContext* loop) {
  w.loop = nullptr;
  if (!spawn(w)) return startFailed(w, "");  // spawn said why
  w.state = State::Starting;
  w.deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.startTimeoutMs);
  if (loop && loop->watch(w.fd, &w)) w.loop = loop;
}

void WorkerBackend::startSuccessor(Worker& w, LoopContext* loop) {
  if (w.successor) return;
  Worker* slot = nullptr;
  for (auto& s : workers_)
    if (s->state == State::Free) {
      slot = s.get();
      break;
    }
  if (!slot) {
    workers_.push_back(std::make_unique<Worker>());
    slot = workers_.back().get();
    slot->owner = this;
  }
  slot->predecessor = &w;
  w.successor = slot;
  start(*slot, loop);
}

void WorkerBackend::becameReady(Worker& w) {
  w.state = State::Serving;
  w.served = 0;
  Worker* old = w.predecessor;
  if (!old) return;
  w.predecessor = nullptr;
  old->successor = nullptr;
  if (!old->calls.empty()) {
    old->retireWhenDone = true;
    return;
  }
  retire(*old, false);
  old->state = State::Free;
}

void WorkerBackend::replace(Worker& w, LoopContext* loop) {
  if (Worker* next = w.successor) {
    // Its successor is on the way: it takes this worker's place when ready.
    next->predecessor = nullptr;
    w.successor = nullptr;
    w.state = State::Free;
    return;
  }
  start(w, loop);
}

void WorkerBackend::readReady(Worker& w, LoopContext& loop) {
  std::string first;
  const bool gone = !receive(w);
  size_t used = 0;
  FrameParse p = takeFrame(w.in.data(), used, first, kWorkerReady.size());
  if (p == FrameParse::Complete && first == kWorkerReady && w.in.data().size() == used) {
    w.in.clear();
    becameReady(w);
    return;
  }
  if (p == FrameParse::Incomplete && !gone) return;
  // It ended, or wrote something else first: it goes, and is tried again a little later.
  loop.unwatch(w.fd);
  startFailed(w, " ended while starting");
}

bool WorkerBackend::receive(Worker& w) {
  while (true) {
    ssize_t got = ::recv(w.fd, w.in.room(kReadChunk), kReadChunk, MSG_DONTWAIT);
    if (got > 0) {
      w.in.added(size_t(got));
      if (size_t(got) == kReadChunk) continue;  // there may be more at once
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

void WorkerBackend::startFailed(Worker& w, const std::string& why) {
  if (!why.empty()) log("worker " + std::to_string(w.pid) + why);
  retire(w, true);
  w.state = State::Down;
  w.deadline = std::chrono::steady_clock::now() + kRetryAfterFailedStart;
}

void WorkerBackend::retireAndReplace(Worker& w, LoopContext* loop) {
  retire(w, true);
  if (w.retireWhenDone)
    w.state = State::Free;  // its successor has taken over already
  else
    replace(w, loop);
}

void WorkerBackend::endedBetweenRequests(Worker& w, LoopContext& loop) {
  loop.unwatch(w.fd);
  log("worker " + std::to_string(w.pid) + " ended between requests; replaced");
  retireAndReplace(w, &loop);
}

void WorkerBackend::retire(Worker& w, bool kill) {
  w.loop = nullptr;  // closing the socket ends any watch of it
  if (w.pid <= 0) return;
  if (kill) ::kill(w.pid, SIGKILL);
  if (w.fd >= 0) ::close(w.fd);
  exiting_.push_back(w.pid);
  w.pid = -1;
  w.fd = -1;
  reapFinished();
}

void WorkerBackend::reapFinished() {
  std::erase_if(exiting_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

WorkerBackend::Worker* WorkerBackend::pick(LoopContext& loop, size_t messageSize) {
  // First an idle worker this loop still watches (no change to any watch); then one that serves
  // a call of this loop it took only just now: the message waits on its socket and the worker,
  // awake, finds it without being woken, which costs less than the wake-up of an idle one (only
  // where calls are quick: see kFollowWithin). Then
  // an idle worker no loop watches, then one another loop watches, then any serving this loop.
  Worker* best = nullptr;
  size_t bestRank = SIZE_MAX;
  auto now = std::chrono::steady_clock::now();
  for (auto& w : workers_) {
    if (w->state != State::Serving || w->retireWhenDone || w->calls.size() >= kPipelineDepth)
      continue;
    // A message waits only behind those of its own loop, which reads the replies: an answer
    // read by another loop would cost a wake-up of the connection's loop.
    if (!w->calls.empty() && (messageSize > kPipelineMaxMessage || w->loop != &loop)) continue;
    size_t rank;
    if (w->calls.empty())
      rank = w->loop == &loop ? 0 : w->loop ? 3 : 2;
    else
      rank =
          w->calls.size() == 1 && w->lastService < kFollowWithin && now - w->sentAt < kFollowWithin
              ? 1
              : 3 + w->calls.size();
    if (rank < bestRank) {
      best = w.get();
      bestRank = rank;
      if (rank == 0) break;
    }
  }
  return best;
}

void WorkerBackend::submit(LoopContext& loop, std::unique_ptr<PendingCall> call) {
  call->deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.requestTimeoutMs);
  std::unique_lock lock(mutex_);
  Worker* w = pick(loop, call->message.size());
  if (!w) {
    waiting_.push_back(std::move(call));
    waitingCount_ = waiting_.size();
    return;
  }
  send(loop, *w, std::move(call), lock);
}

void WorkerBackend::send(LoopContext& loop, Worker& w, std::unique_ptr<PendingCall> call,
                         std::unique_lock<AdaptiveMutex>& lock) {
  bool first = w.calls.empty();
  LoopContext* previous = w.loop;
  if (first) {
    w.loop = &loop;
    w.in.clear();
    w.sentAt = std::chrono::steady_clock::now();
  }
  std::string message = std::move(call->message);
  w.calls.push_back(std::move(call));
  int fd = w.fd;
  // Taken before the pool is let go, so frames leave in the order of calls.
  std::unique_lock writing(w.writing);
  lock.unlock();
  // An idle worker stays watched by the loop it last served, so the usual case changes no watch.
  // Taken from another loop, it leaves that loop's watch first; an event that loop has already
  // fetched finds the worker no longer its own (readReply).
  if (first && previous != &loop && previous) previous->unwatch(fd);
  if (first && previous != &loop && !loop.watch(fd, &w)) {
    writing.unlock();
    // Never answered from within submit: the failure is dealt with after this round.
    loop.defer([this, &w] { fail(w, Failure::Ended); });
    return;
  }
  // A worker that is gone fails the write; its loop sees the socket close and answers for it.
  writeFrame(fd, message);
}

void WorkerBackend::dispatchWaiting(LoopContext& loop) {
  // The usual case needs no lock: a call queued under the lock before this thread's last hold
  // of it is counted here, and one queued later found this thread's worker free itself.
  if (waitingCount_.load(std::memory_order_relaxed) == 0) return;
  std::unique_lock lock(mutex_);
  while (!waiting_.empty()) {
    Worker* w = pick(loop, waiting_.front()->message.size());
    if (!w) return;
    std::unique_ptr<PendingCall> call = std::move(waiting_.front());
    waiting_.pop_front();
    waitingCount_ = waiting_.size();
    send(loop, *w, std::move(call), lock);
    lock.lock();
  }
}

void WorkerBackend::Worker::onReady(LoopContext& loop, uint32_t) { owner->readReply(*this, loop); }

void WorkerBackend::readReply(Worker& w, LoopContext& loop) {
  {
    std::unique_lock lock(mutex_);
    if (w.loop != &loop) return;  // another loop took the idle worker after this event
    if (w.state == State::Starting) {
      readReady(w, loop);
      if (w.state == State::Serving) {
        lock.unlock();
        dispatchWaiting(loop);
      }
      return;
    }
    if (w.state != State::Serving) return;
    if (w.calls.empty()) {
      // An event fetched before the slot changed hands finds nothing to read.
      char byte;
      ssize_t peek = ::recv(w.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
      if (peek < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      // An idle worker writes nothing: it ended, or it is out of step. Either way it goes.
      endedBetweenRequests(w, loop);
      return;
    }
  }
  const bool gone = !receive(w);  // closed, or an error on the socket: the worker is gone
  // Every whole reply answers the oldest call.
  std::vector<std::pair<std::unique_ptr<PendingCall>, std::string>> answered;
  bool nonsense = false;
  {
    std::lock_guard lock(mutex_);
    while (!w.calls.empty()) {
      size_t used = 0;
      std::string reply;
      FrameParse p = takeFrame(w.in.data(), used, reply);
      if (p == FrameParse::TooLarge) nonsense = true;
      if (p != FrameParse::Complete) break;
      w.in.consume(used);
      if (reply.starts_with(kWorkerControlMark)) {
        control(w, std::string_view(reply).substr(kWorkerControlMark.size()), loop);
        continue;
      }
      answered.emplace_back(std::move(w.calls.front()), std::move(reply));
      w.calls.pop_front();
      ++w.served;
    }
    if (!answered.empty()) {
      auto now = std::chrono::steady_clock::now();
      w.lastService = (now - w.sentAt) / answered.size();
      if (!w.calls.empty()) w.sentAt = now;  // on to the next
    }
    // Due for recycling: it serves on until its successor is ready.
    if (!gone && !nonsense && options_.recycleAfter > 0 && w.served >= options_.recycleAfter &&
        !w.retireWhenDone && !w.successor) {
      ++recycles_;
      startSuccessor(w, &loop);
    }
    if (!gone && !nonsense && w.calls.empty()) {
      w.in.shrink();
      if (w.retireWhenDone) {
        loop.unwatch(w.fd);
        retire(w, false);
        w.state = State::Free;
      } else if (w.leaveWhenDone) {
        w.leaveWhenDone = false;
        loop.unwatch(w.fd);
        log("worker " + std::to_string(w.pid) + " stopped on request");
        const bool others = std::any_of(workers_.begin(), workers_.end(), [&](const auto& o) {
          return o.get() != &w && (o->state == State::Serving || o->state == State::Starting);
        });
        retire(w, false);
        if (others)
          w.state = State::Free;
        else
          replace(w, &loop);  // the pool never goes empty
      }
    }
  }
  for (auto& [call, reply] : answered)
    call->done({BackendResult::Kind::Ok, http::decodeReply(std::move(reply)), {}});
  if (gone || nonsense) {
    if (!w.calls.empty()) {
      fail(w, Failure::Ended);
    } else {
      // It went between requests: replaced, no one waits for it.
      std::lock_guard lock(mutex_);
      endedBetweenRequests(w, loop);
    }
  }
  dispatchWaiting(loop);
}

void WorkerBackend::fail(Worker& w, Failure why) {
  LoopContext* loop = w.loop;
  std::unique_ptr<PendingCall> call;
  BackendResult result;
  {
    std::lock_guard lock(mutex_);
    if (w.calls.empty()) return;
    call = std::move(w.calls.front());
    w.calls.pop_front();
    // The calls behind it were never started: they go first to the other workers.
    while (!w.calls.empty()) {
      waiting_.push_front(std::move(w.calls.back()));
      w.calls.pop_back();
    }
    waitingCount_ = waiting_.size();
    bool timedOut = why == Failure::TimedOut;
    result.kind = timedOut ? BackendResult::Kind::TimedOut : BackendResult::Kind::ServerFailed;
    result.detail = "worker " + std::to_string(w.pid) +
                    (timedOut ? " did not answer within the request time-out; replaced"
                              : " ended while serving a request; replaced");
    log(result.detail);
    ++failures_;
    if (loop && w.fd >= 0) loop->unwatch(w.fd);
    w.loop = nullptr;
    // Taking the writing lock waits out a thread that is still writing to it; killed first, the
    // worker cannot keep that write waiting.
    if (w.pid > 0) ::kill(w.pid, SIGKILL);
    std::lock_guard writing(w.writing);
    retireAndReplace(w, loop);
  }
  call->done(std::move(result));
  if (loop) dispatchWaiting(*loop);
}

void WorkerBackend::tick(LoopContext& loop, std::chrono::steady_clock::time_point now) {
  std::vector<Worker*> late;
  std::vector<std::unique_ptr<PendingCall>> expired;
  {
    std::lock_guard lock(mutex_);
    for (auto& w : workers_) {
      if (w->loop == &loop && !w->calls.empty() && w->calls.front()->deadline <= now)
        late.push_back(w.get());
      if (w->state == State::Starting && w->deadline <= now) {
        startFailed(*w, " did not start in time");
      } else if (w->state == State::Down && w->deadline <= now) {
        start(*w, &loop);
      } else if (w->state == State::Starting && !w->loop && loop.watch(w->fd, w.get())) {
        w->loop = &loop;  // started outside any loop (released): this one reads its ready frame
      }
    }
    while (!waiting_.empty() && waiting_.front()->deadline <= now) {
      expired.push_back(std::move(waiting_.front()));
      waiting_.pop_front();
    }
    waitingCount_ = waiting_.size();
    reapFinished();
  }
  for (Worker* w : late) fail(*w, Failure::TimedOut);
  for (auto& call : expired)
    call->done(
        {BackendResult::Kind::Unavailable, {}, "no worker free within the request time-out"});
  dispatchWaiting(loop);
}

bool WorkerBackend::wantsTick() const {
  std::lock_guard lock(mutex_);
  if (!waiting_.empty() || !exiting_.empty()) return true;
  for (auto& w : workers_)
    if (!w->calls.empty() || w->state == State::Starting || w->state == State::Down) return true;
  return false;
}

size_t WorkerBackend::callsInFlight() const {
  std::lock_guard lock(mutex_);
  size_t n = waiting_.size();
  for (auto& w : workers_) n += w->calls.size();
  return n;
}

void WorkerBackend::abandonCalls() {
  std::vector<std::unique_ptr<PendingCall>> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto& w : workers_) {
      if (w->calls.empty()) continue;
      // Its loop has stopped; the worker may be mid-page, so it goes with its socket.
      for (auto& c : w->calls) ended.push_back(std::move(c));
      w->calls.clear();
      w->loop = nullptr;
      retire(*w, true);
      w->state = State::Free;  // the connector is stopping: nothing takes its place
    }
    for (auto& c : waiting_) ended.push_back(std::move(c));
    waiting_.clear();
    waitingCount_ = 0;
  }
  for (auto& call : ended)
    call->done({BackendResult::Kind::Unavailable, {}, "the connector is stopping"});
}

void WorkerBackend::control(Worker& w, std::string_view command, LoopContext& loop) {
  if (command == "restart") {
    log("worker " + std::to_string(w.pid) + " asked for new workers");
    releaseLocked();
  } else if (command == "stop") {
    w.leaveWhenDone = true;
  } else if (command == "add") {
    Worker* slot = nullptr;
    for (auto& o : workers_)
      if (o->state == State::Free && !o->predecessor) slot = o.get();
    const size_t limit = size_t(std::max(1, options_.size)) * kMaxWorkerSlotsFactor;
    if (!slot && workers_.size() < limit) {
      workers_.push_back(std::make_unique<Worker>());
      slot = workers_.back().get();
      slot->owner = this;
    }
    if (!slot) {
      log("worker " + std::to_string(w.pid) + " asked for one more worker; the pool is full");
      return;
    }
    log("worker " + std::to_string(w.pid) + " asked for one more worker");
    start(*slot, &loop);
  } else {
    log("worker " + std::to_string(w.pid) + " sent an unknown control: " + std::string(command));
  }
}

void WorkerBackend::release() {
  std::lock_guard lock(mutex_);
  releaseLocked();
}

void WorkerBackend::releaseLocked() {
  // Each is replaced once its successor is ready (and it has answered its calls).
  for (size_t i = 0, n = workers_.size(); i < n; ++i) {
    Worker& w = *workers_[i];
    if (w.state == State::Serving && !w.retireWhenDone && !w.successor) {
      ++recycles_;
      startSuccessor(w, nullptr);
    }
  }
}

PoolFigures WorkerBackend::poolFigures() const {
  std::lock_guard lock(mutex_);
  PoolFigures f;
  f.known = true;
  for (const auto& w : workers_) {
    if (w->state != State::Serving || w->pid <= 0) continue;
    if (w->calls.empty())
      ++f.idle;
    else
      ++f.busy;
  }
  f.recycles = recycles_;
  f.failures = failures_;
  for (const auto& w : workers_)
    if (w->pid > 0 && w->gauges)
      f.logBacklog += w->gauges->gauges().logBacklog.load(std::memory_order_relaxed);
  return f;
}

std::vector<pid_t> WorkerBackend::busyPids() const {
  std::lock_guard lock(mutex_);
  std::vector<pid_t> out;
  for (const auto& w : workers_)
    if (!w->calls.empty() && w->pid > 0) out.push_back(w->pid);
  return out;
}

std::vector<pid_t> WorkerBackend::allPids() const {
  std::lock_guard lock(mutex_);
  std::vector<pid_t> out;
  for (const auto& w : workers_)
    if (w->pid > 0 && (w->state == State::Starting || w->state == State::Serving))
      out.push_back(w->pid);
  return out;
}

}  // namespace connector
