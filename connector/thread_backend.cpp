// The thread-mode server pool.
#include "connector/thread_backend.h"

#include <chrono>

namespace connector {

ThreadBackend::ThreadBackend(ServerFactory factory, std::string startPath, int size,
                             int waitSeconds)
    : factory_(std::move(factory)), startPath_(std::move(startPath)), waitSeconds_(waitSeconds) {
  for (int i = 0; i < size; ++i) {
    auto slot = std::make_unique<ServerSlot>(factory_, startPath_);
    if (!slot->ok()) continue;
    idle_.push_back(slot.get());
    slots_.push_back(std::move(slot));
  }
}

BackendResult ThreadBackend::handle(http::Request request) {
  ServerSlot* slot = nullptr;
  {
    std::unique_lock lock(mutex_);
    auto free = [&] { return !idle_.empty() && !releasing_; };
    if (!free()) {
      ++waiters_;
      const bool got = freed_.wait_for(lock, std::chrono::seconds(waitSeconds_), free);
      --waiters_;
      if (!got)
        return {BackendResult::Kind::Unavailable, {}, "no free server within the request time-out"};
    }
    slot = idle_.back();
    idle_.pop_back();
  }
  // The request reaches the server as it is, and its reply comes back the same way.
  BackendResult result{BackendResult::Kind::Ok, slot->processRequest(std::move(request)), {}};
  bool someoneWaits, releasing;
  {
    std::lock_guard lock(mutex_);
    idle_.push_back(slot);
    someoneWaits = waiters_ > 0;
    releasing = releasing_;
  }
  // A release waits for every server on the same condition as the requests for one: while it
  // waits, every waiter is woken, so that it is not a request that takes its wake-up.
  if (someoneWaits) releasing ? freed_.notify_all() : freed_.notify_one();
  return result;
}

void ThreadBackend::release() {
  // Waits until every server is idle, then replaces them all.
  std::unique_lock lock(mutex_);
  ++waiters_;
  freed_.wait(lock, [&] { return !releasing_; });
  releasing_ = true;
  freed_.wait(lock, [&] { return idle_.size() == slots_.size(); });
  --waiters_;
  idle_.clear();
  size_t count = slots_.size();
  slots_.clear();
  for (size_t i = 0; i < count; ++i) {
    auto slot = std::make_unique<ServerSlot>(factory_, startPath_);
    if (!slot->ok()) continue;
    idle_.push_back(slot.get());
    slots_.push_back(std::move(slot));
  }
  recycles_ += count;
  releasing_ = false;
  lock.unlock();
  freed_.notify_all();
}

PoolFigures ThreadBackend::poolFigures() const {
  std::lock_guard lock(mutex_);
  PoolFigures f;
  f.known = true;
  f.idle = idle_.size();
  f.busy = slots_.size() - idle_.size();
  f.recycles = recycles_;
  return f;
}

}  // namespace connector
