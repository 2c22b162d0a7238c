// The network thread's event loop.
#include "connector/network_loop.h"

#include <microhttpd.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace connector {
namespace {

thread_local NetworkLoop* gCurrent = nullptr;

// Tags of the loop's own descriptors; anything else is a watcher.
char gDaemonTag, gWakeTag, gMissingTag;

constexpr std::chrono::milliseconds kTick{100};  // how often time-outs are looked at
// An idle loop still runs its daemon this often, so that nothing the library failed to signal
// (a connection resumed from another thread) waits longer than this.
constexpr std::chrono::milliseconds kIdleRound{1000};

}  // namespace

NetworkLoop::NetworkLoop() {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (epoll_ >= 0 && wake_ >= 0) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.ptr = &gWakeTag;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
  }
}

NetworkLoop::~NetworkLoop() {
  stop();
  join();
  if (wake_ >= 0) ::close(wake_);
  if (epoll_ >= 0) ::close(epoll_);
}

NetworkLoop* NetworkLoop::current() { return gCurrent; }

bool NetworkLoop::setDaemon(MHD_Daemon* daemon) {
  const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_EPOLL_FD);
  if (!info) return false;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = &gDaemonTag;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, info->epoll_fd, &ev) != 0) return false;
  daemon_ = daemon;
  return true;
}

bool NetworkLoop::setMissingFiles(std::unique_ptr<MissingFiles> missing) {
  if (!missing || missing->fd() < 0) return false;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.ptr = &gMissingTag;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, missing->fd(), &ev) != 0) return false;
  missing_ = std::move(missing);
  return true;
}

bool NetworkLoop::watch(int fd, Watcher* watcher) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP;
  ev.data.ptr = watcher;
  return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void NetworkLoop::unwatch(int fd) { ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr); }

void NetworkLoop::adopt(int fd, const sockaddr_storage& address, socklen_t length,
                        std::function<void()> refused) {
  {
    std::lock_guard lock(adoptMutex_);
    adopted_.push_back({fd, address, length, std::move(refused)});
  }
  wake();
}

void NetworkLoop::takeAdopted() {
  std::vector<Adopted> now;
  {
    std::lock_guard lock(adoptMutex_);
    now.swap(adopted_);
  }
  for (auto& a : now) {
    // The daemon closes the socket itself when it cannot take it.
    if (!daemon_ || MHD_add_connection(daemon_, a.fd, reinterpret_cast<const sockaddr*>(&a.address),
                                       a.length) != MHD_YES) {
      if (!daemon_) ::close(a.fd);
      if (a.refused) a.refused();
    }
  }
}

void NetworkLoop::defer(std::function<void()> fn) { deferred_.push_back(std::move(fn)); }

void NetworkLoop::runDeferred() {
  // What runs may defer more.
  while (!deferred_.empty()) {
    std::vector<std::function<void()>> now;
    now.swap(deferred_);
    for (auto& fn : now) fn();
  }
}

void NetworkLoop::start(Backend* backend, int drainMs) {
  backend_ = backend;
  drainMs_ = drainMs;
  stopping_ = false;
  thread_ = std::thread([this] { run(); });
}

void NetworkLoop::stop() {
  stopping_ = true;
  wake();
}

void NetworkLoop::wake() {
  if (wake_ >= 0) {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  }
}

void NetworkLoop::join() {
  if (thread_.joinable()) thread_.join();
}

void NetworkLoop::run() {
  pthread_setname_np(pthread_self(), "vx-network");
  gCurrent = this;
  using clock = std::chrono::steady_clock;
  auto nextTick = clock::now() + kTick;
  // The loop ticks from its last event until a tick finds the backend with nothing to time;
  // then it sleeps until a connection, a reply, the daemon's own next time-out or kIdleRound.
  // Whatever gives the backend something to time happens in some loop's round, which ticks again.
  bool ticking = true;
  clock::time_point drainUntil{};
  epoll_event events[64];
  while (true) {
    if (stopping_) {
      if (drainUntil == clock::time_point{})
        drainUntil = clock::now() + std::chrono::milliseconds(drainMs_);
      if (!backend_ || backend_->callsInFlight() == 0 || clock::now() >= drainUntil) break;
    }
    int timeout = int(kIdleRound.count());
    if (ticking)
      timeout = int(std::max<int64_t>(
          0,
          std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - clock::now()).count()));
    MHD_UNSIGNED_LONG_LONG mhdTimeout = 0;
    if (daemon_ && MHD_get_timeout(daemon_, &mhdTimeout) == MHD_YES)
      timeout =
          int(std::min<unsigned long long>(static_cast<unsigned long long>(timeout), mhdTimeout));
    int n = ::epoll_wait(epoll_, events, 64, timeout);
    bool runDaemon = n <= 0;  // a time-out may be due
    if (n > 0 && !ticking) {
      ticking = true;
      nextTick = clock::now() + kTick;
    }
    for (int i = 0; i < n; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == &gDaemonTag) {
        runDaemon = true;
      } else if (tag == &gMissingTag) {
        missing_->changed();
      } else if (tag == &gWakeTag) {
        uint64_t v;
        [[maybe_unused]] ssize_t r = ::read(wake_, &v, sizeof v);
        takeAdopted();
        runDaemon = true;
      } else {
        // A reply resumes its connection, which the daemon then answers in this round.
        static_cast<Watcher*>(tag)->onReady(*this, events[i].events);
        runDaemon = true;
      }
    }
    if (daemon_ && runDaemon) MHD_run(daemon_);
    runDeferred();
    auto now = clock::now();
    if (ticking && now >= nextTick) {
      if (backend_) backend_->tick(*this, now);
      runDeferred();
      nextTick = now + kTick;
      ticking = stopping_ || (backend_ && backend_->wantsTick());
    }
  }
  takeAdopted();  // connections handed over at the last moment are closed by the daemon's stop
  gCurrent = nullptr;
}

}  // namespace connector
