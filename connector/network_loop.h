// One network thread of the connector: an epoll loop that runs an HTTP daemon of its own
// (libmicrohttpd driven from outside) beside the sockets of the worker processes it waits for.
// Requests taken on this thread are answered on it, so a request's reply needs no hand-off.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "connector/backend.h"
#include "connector/missing_files.h"

struct MHD_Daemon;

namespace connector {

class NetworkLoop final : public LoopContext {
 public:
  NetworkLoop();
  ~NetworkLoop() override;
  NetworkLoop(const NetworkLoop&) = delete;
  NetworkLoop& operator=(const NetworkLoop&) = delete;
  bool ok() const { return epoll_ >= 0 && wake_ >= 0; }

  // The daemon must have been started with MHD_USE_EPOLL and no thread of its own.
  bool setDaemon(MHD_Daemon* daemon);
  MHD_Daemon* daemon() const { return daemon_; }
  // The document root's missing paths as this thread knows them (null when none are kept): the
  // loop takes a change of the root before it serves the requests of the same round.
  bool setMissingFiles(std::unique_ptr<MissingFiles> missing);
  MissingFiles* missingFiles() const { return missing_.get(); }

  // Takes over an accepted connection (from any thread): the loop's daemon serves it, or
  // closes it and calls refused when it cannot.
  void adopt(int fd, const sockaddr_storage& address, socklen_t length,
             std::function<void()> refused);

  bool watch(int fd, Watcher* watcher) override;
  void unwatch(int fd) override;
  void defer(std::function<void()> fn) override;

  // Runs the loop on a thread of its own until stop(); then it goes on until the backend has no
  // call left in flight, for at most drainMs.
  void start(Backend* backend, int drainMs);
  void stop();
  void join();
  // Makes the loop run its daemon soon (from any thread): a connection resumed from another
  // thread is otherwise only seen at the loop's next time-out.
  void wake();

  // The loop whose thread is running (null elsewhere).
  static NetworkLoop* current();

 private:
  void run();
  void runDeferred();
  void takeAdopted();

  int epoll_ = -1;
  int wake_ = -1;  // an eventfd that interrupts the wait
  MHD_Daemon* daemon_ = nullptr;
  std::unique_ptr<MissingFiles> missing_;
  Backend* backend_ = nullptr;
  int drainMs_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<std::function<void()>> deferred_;
  struct Adopted {
    int fd;
    sockaddr_storage address;
    socklen_t length;
    std::function<void()> refused;
  };
  std::mutex adoptMutex_;
  std::vector<Adopted> adopted_;
  std::thread thread_;
};

}  // namespace connector
