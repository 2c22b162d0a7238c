// Thread mode: a pool of in-process servers called on the connector's own threads, each server
// with its own runtime; a request waits for a free server.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "connector/adaptive_mutex.h"
#include "connector/backend.h"
#include "connector/server_slot.h"

namespace connector {

class ThreadBackend : public Backend {
 public:
  ThreadBackend(ServerFactory factory, std::string startPath, int size, int waitSeconds);
  bool ok() const { return !slots_.empty(); }
  BackendResult handle(http::Request request) override;
  void release() override;
  bool runsInline() const override { return true; }
  PoolFigures poolFigures() const override;

 private:
  ServerFactory factory_;
  std::string startPath_;
  int waitSeconds_;
  // Every network thread takes the lock twice per request: it spins a little before it sleeps,
  // and a freed server wakes someone only when someone waits (waiters_).
  mutable AdaptiveMutex mutex_;
  std::condition_variable_any freed_;
  int waiters_ = 0;
  std::vector<std::unique_ptr<ServerSlot>> slots_;
  std::vector<ServerSlot*> idle_;
  bool releasing_ = false;
  uint64_t recycles_ = 0;
};

}  // namespace connector
