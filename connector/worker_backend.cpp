// Supervising worker processes, and their calls on the network threads' event loops.
#include "connector/worker_backend.h"

#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "connector/frame.h"

extern char** environ;

namespace connector {

WorkerBackend::WorkerBackend(Options options) : options_(std::move(options)) {
  std::lock_guard lock(mutex_);
  for (int i = 0; i < std::max(1, options_.size); ++i) {
    auto w = std::make_unique<Worker>();
    w->owner = this;
    if (spawn(*w)) ++started_;
    idle_.push_back(w.get());
    workers_.push_back(std::move(w));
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
  std::vector<char*> argv;
  for (auto& a : options_.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = options_.argv.empty() ? -1 : posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(sv[1]);
  w.pid = -1;
  w.fd = -1;
  w.served = 0;
  w.retireWhenDone = false;
  w.in.clear();
  if (rc != 0) {
    ::close(sv[0]);
    log("worker: cannot start " + (options_.argv.empty() ? std::string("(no program)") : options_.argv[0]));
    return false;
  }
  w.pid = pid;
  w.fd = sv[0];
  return true;
}

void WorkerBackend::retire(Worker& w, bool kill) {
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

void WorkerBackend::submit(LoopContext& loop, std::unique_ptr<PendingCall> call) {
  Worker* w = nullptr;
  call->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.requestTimeoutMs);
  {
    std::lock_guard lock(mutex_);
    if (idle_.empty()) {
      waiting_.push_back(std::move(call));
      return;
    }
    w = idle_.back();
    idle_.pop_back();
    w->call = std::move(call);
    w->loop = &loop;
  }
  // The answer never comes from within submit: a worker that is gone is found out later.
  loop.defer([this, w] { start(*w); });
}

void WorkerBackend::start(Worker& w) {
  int fd;
  {
    std::lock_guard lock(mutex_);
    if (w.pid <= 0) spawn(w);  // an earlier start failed
    w.in.clear();
    fd = w.fd;
  }
  LoopContext& loop = *w.loop;
  if (fd < 0 || !loop.watch(fd, &w) || !writeFrame(fd, w.call->message)) {
    if (fd >= 0) loop.unwatch(fd);
    finish(w, Outcome::Ended);
    return;
  }
  // The message is with the worker; its memory is not needed any more.
  std::string().swap(w.call->message);
}

void WorkerBackend::Worker::onReady(LoopContext&, uint32_t) { owner->readReply(*this); }

void WorkerBackend::readReply(Worker& w) {
  while (true) {
    ssize_t got = ::recv(w.fd, w.in.room(kReadChunk), kReadChunk, MSG_DONTWAIT);
    if (got > 0) {
      w.in.added(size_t(got));
      size_t used = 0;
      std::string reply;
      FrameParse p = takeFrame(w.in.data(), used, reply);
      if (p == FrameParse::Complete) {
        w.loop->unwatch(w.fd);
        finish(w, Outcome::Ok, std::move(reply));
        return;
      }
      if (p == FrameParse::TooLarge) break;
      if (size_t(got) < kReadChunk) return;  // the rest comes later
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    break;  // the worker is gone (or talks nonsense)
  }
  w.loop->unwatch(w.fd);
  finish(w, Outcome::Ended);
}

void WorkerBackend::finish(Worker& w, Outcome outcome, std::string reply) {
  LoopContext& loop = *w.loop;
  std::unique_ptr<PendingCall> call;
  bool more = false;
  BackendResult result;
  {
    std::lock_guard lock(mutex_);
    call = std::move(w.call);
    pid_t pid = w.pid;
    w.loop = nullptr;
    w.in.clear();
    w.in.shrink();
    if (outcome == Outcome::Ok) {
      result.reply = std::move(reply);
      ++w.served;
      if (w.retireWhenDone || (options_.recycleAfter > 0 && w.served >= options_.recycleAfter)) {
        retire(w, false);
        spawn(w);
      }
    } else {
      bool timedOut = outcome == Outcome::TimedOut;
      result.kind = timedOut ? BackendResult::Kind::TimedOut : BackendResult::Kind::ServerFailed;
      result.detail = "worker " + std::to_string(pid) +
                      (timedOut ? " did not answer within the request time-out; replaced"
                                : " ended while serving a request; replaced");
      log(result.detail);
      retire(w, true);
      spawn(w);
    }
    if (!waiting_.empty()) {
      w.call = std::move(waiting_.front());
      waiting_.pop_front();
      w.loop = &loop;
      more = true;
    } else {
      idle_.push_back(&w);
    }
  }
  if (call) call->done(std::move(result));
  if (more) start(w);
}

void WorkerBackend::tick(LoopContext& loop, std::chrono::steady_clock::time_point now) {
  std::vector<Worker*> late;
  std::vector<std::unique_ptr<PendingCall>> expired;
  {
    std::lock_guard lock(mutex_);
    for (auto& w : workers_)
      if (w->loop == &loop && w->call && w->call->deadline <= now) late.push_back(w.get());
    while (!waiting_.empty() && waiting_.front()->deadline <= now) {
      expired.push_back(std::move(waiting_.front()));
      waiting_.pop_front();
    }
    reapFinished();
  }
  for (Worker* w : late) {
    loop.unwatch(w->fd);
    finish(*w, Outcome::TimedOut);
  }
  for (auto& call : expired)
    call->done({BackendResult::Kind::Unavailable, {}, "no worker free within the request time-out"});
}

size_t WorkerBackend::callsInFlight() const {
  std::lock_guard lock(mutex_);
  size_t n = waiting_.size();
  for (auto& w : workers_)
    if (w->call) ++n;
  return n;
}

void WorkerBackend::abandonCalls() {
  std::vector<std::unique_ptr<PendingCall>> ended;
  {
    std::lock_guard lock(mutex_);
    for (auto& w : workers_) {
      if (!w->call) continue;
      // Its loop has stopped; the worker may be mid-page, so it goes with its socket.
      ended.push_back(std::move(w->call));
      w->loop = nullptr;
      retire(*w, true);
      idle_.push_back(w.get());
    }
    for (auto& c : waiting_) ended.push_back(std::move(c));
    waiting_.clear();
  }
  for (auto& call : ended)
    call->done({BackendResult::Kind::Unavailable, {}, "the connector is stopping"});
}

void WorkerBackend::release() {
  std::lock_guard lock(mutex_);
  for (auto& w : workers_) {
    if (w->call || w->loop) {
      w->retireWhenDone = true;
      continue;
    }
    retire(*w, false);
    spawn(*w);
  }
}

std::vector<pid_t> WorkerBackend::busyPids() const {
  std::lock_guard lock(mutex_);
  std::vector<pid_t> out;
  for (const auto& w : workers_)
    if (w->call && w->pid > 0) out.push_back(w->pid);
  return out;
}

std::vector<pid_t> WorkerBackend::allPids() const {
  std::lock_guard lock(mutex_);
  std::vector<pid_t> out;
  for (const auto& w : workers_)
    if (w->pid > 0) out.push_back(w->pid);
  return out;
}

}  // namespace connector
