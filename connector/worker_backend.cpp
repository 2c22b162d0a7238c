// Supervising worker processes.
#include "connector/worker_backend.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "connector/frame.h"

extern char** environ;

namespace connector {

WorkerBackend::WorkerBackend(Options options) : options_(std::move(options)) {
  workers_.resize(size_t(std::max(1, options_.size)));
  std::lock_guard lock(mutex_);
  for (Worker& w : workers_)
    if (spawn(w)) ++started_;
}

WorkerBackend::~WorkerBackend() {
  std::unique_lock lock(mutex_);
  for (Worker& w : workers_) retire(w, false);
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
  if (rc != 0) {
    ::close(sv[0]);
    log("worker: cannot start " + (options_.argv.empty() ? std::string("(no program)") : options_.argv[0]));
    w = Worker{};
    return false;
  }
  w = Worker{};
  w.pid = pid;
  w.fd = sv[0];
  return true;
}

void WorkerBackend::retire(Worker& w, bool kill) {
  if (w.pid <= 0) return;
  if (kill) ::kill(w.pid, SIGKILL);
  if (w.fd >= 0) ::close(w.fd);
  exiting_.push_back(w.pid);
  w = Worker{};
  reapFinished();
}

void WorkerBackend::reapFinished() {
  std::erase_if(exiting_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
}

BackendResult WorkerBackend::handle(std::vector<http::ServerVariable> vars, std::string_view body,
                                    bool withForm) {
  Worker* w = nullptr;
  {
    std::unique_lock lock(mutex_);
    auto idle = [&] {
      for (Worker& x : workers_)
        if (!x.busy && (x.pid > 0 || spawn(x))) return &x;
      return static_cast<Worker*>(nullptr);
    };
    if (!freed_.wait_for(lock, std::chrono::milliseconds(options_.requestTimeoutMs),
                         [&] { return (w = idle()) != nullptr; }))
      return {BackendResult::Kind::Unavailable, {}, "no worker free within the request time-out"};
    w->busy = true;
  }
  std::string message = http::buildMessage(vars, body, withForm);
  BackendResult result;
  std::string reply;
  FrameStatus s = FrameStatus::Error;
  if (writeFrame(w->fd, message)) s = readFrame(w->fd, reply, options_.requestTimeoutMs);
  else s = FrameStatus::Closed;

  std::lock_guard lock(mutex_);
  pid_t pid = w->pid;
  if (s == FrameStatus::Ok) {
    result.reply = std::move(reply);
    ++w->served;
    if (w->retireWhenDone || (options_.recycleAfter > 0 && w->served >= options_.recycleAfter)) {
      retire(*w, false);
      spawn(*w);
    }
  } else {
    bool timedOut = s == FrameStatus::TimedOut;
    result.kind = timedOut ? BackendResult::Kind::TimedOut : BackendResult::Kind::ServerFailed;
    result.detail = "worker " + std::to_string(pid) +
                    (timedOut ? " did not answer within the request time-out; replaced"
                              : " ended while serving a request; replaced");
    log(result.detail);
    retire(*w, true);
    spawn(*w);
  }
  w->busy = false;
  freed_.notify_one();
  return result;
}

void WorkerBackend::release() {
  std::lock_guard lock(mutex_);
  for (Worker& w : workers_) {
    if (w.busy) {
      w.retireWhenDone = true;
      continue;
    }
    retire(w, false);
    spawn(w);
  }
}

std::vector<pid_t> WorkerBackend::busyPids() const {
  std::lock_guard lock(mutex_);
  std::vector<pid_t> out;
  for (const Worker& w : workers_)
    if (w.busy && w.pid > 0) out.push_back(w.pid);
  return out;
}

std::vector<pid_t> WorkerBackend::allPids() const {
  std::lock_guard lock(mutex_);
  std::vector<pid_t> out;
  for (const Worker& w : workers_)
    if (w.pid > 0) out.push_back(w.pid);
  return out;
}

}  // namespace connector
