// Where the connector sends a request message: a pool of in-process servers (worker processes
// or threads) or the file-mode temp directory.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "connector/request_body.h"
#include "http/http_reply.h"
#include "http/http_request.h"

namespace connector {

struct BackendResult {
  enum class Kind { Ok, ServerFailed, TimedOut, Unavailable };
  Kind kind = Kind::Ok;
  http::Reply reply;   // the server's reply when Ok
  std::string detail;  // what went wrong otherwise (logged, not shown to the client)
};

// A network thread's event loop as an asynchronous backend sees it: descriptors it watches for
// input on behalf of the backend, and work put off until the HTTP layer is not running.
class LoopContext {
 public:
  struct Watcher {
    virtual ~Watcher() = default;
    virtual void onReady(LoopContext& loop, uint32_t events) = 0;
  };
  virtual ~LoopContext() = default;
  virtual bool watch(int fd, Watcher* watcher) = 0;
  virtual void unwatch(int fd) = 0;
  // Runs fn on this loop's thread after the current round of HTTP processing.
  virtual void defer(std::function<void()> fn) = 0;
};

// A request handed to an asynchronous backend. done runs exactly once, on a network thread, and
// never from within submit itself.
struct PendingCall {
  std::string message;
  std::chrono::steady_clock::time_point deadline;  // set by the backend from its time-out
  std::function<void(BackendResult)> done;
};

// How the servers behind a backend are doing, for the metrics page.
struct PoolFigures {
  bool known = false;  // false: the backend cannot tell (file mode's servers are on their own)
  size_t busy = 0, idle = 0;
  uint64_t recycles = 0;   // replaced after their share of requests, or released
  uint64_t failures = 0;   // replaced after they ended or hung while serving
  int64_t logBacklog = 0;  // request log records the servers' processes have not written yet
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Serves one request; safe to call from many threads at once.
  // (Synchronous backends; an asynchronous one answers through submit instead.)
  // The backend may add server variables of its own.
  virtual BackendResult handle(http::Request request) {
    (void)request;
    return {BackendResult::Kind::Unavailable, {}, "this backend answers asynchronously"};
  }
  // Serves one request whose body the connector holds in memory or in a file (synchronous
  // backends). By default a body in a file is read into memory for handle, once the body budget
  // lends it room (within bodyWait); a backend that can take it from the file without that copy
  // does so.
  virtual BackendResult handleBody(http::Request request, const RequestBody& body) {
    if (!body.inFile()) {
      request.body = std::string(body.memory());
      return handle(std::move(request));
    }
    size_t loan = body.borrowMemory(bodyWait);
    if (loan == 0)
      return {BackendResult::Kind::Unavailable,
              {},
              "no memory for a request body within the request time-out"};
    BackendResult result;
    if (body.readAll(request.body))
      result = handle(std::move(request));
    else
      result = {BackendResult::Kind::ServerFailed, {}, "cannot read the request body file"};
    body.giveBackMemory(loan);
    return result;
  }
  // How long a request waits for room to read its body into memory.
  std::chrono::milliseconds bodyWait{60000};
  // "_maintain~release": let go of the servers; new ones take their place.
  virtual void release() {}
  // True when calls are cheap enough to run on the network thread itself (in-process servers):
  // that saves two thread hand-offs per request, at the price of a slow page holding up the
  // other connections of that network thread.
  virtual bool runsInline() const { return false; }

  // Asynchronous backends take the request on the network thread and answer it from that
  // thread's event loop: no thread hand-off at all.
  virtual bool isAsync() const { return false; }
  virtual void submit(LoopContext& loop, std::unique_ptr<PendingCall> call) {
    (void)loop;
    call->done({BackendResult::Kind::Unavailable, {}, "not an asynchronous backend"});
  }
  // Called by every loop now and then: time-outs of the calls that loop waits for.
  virtual void tick(LoopContext& loop, std::chrono::steady_clock::time_point now) {
    (void)loop;
    (void)now;
  }
  // True while tick has something to time (calls in flight, workers starting or leaving): an
  // idle loop then sleeps until something happens instead of ticking.
  virtual bool wantsTick() const { return false; }
  // Calls still waiting for an answer; the connector stops once none are left (or gives up).
  virtual size_t callsInFlight() const { return 0; }
  // Ends every call still waiting (the connector is stopping).
  virtual void abandonCalls() {}
  virtual PoolFigures poolFigures() const { return {}; }
};

}  // namespace connector
