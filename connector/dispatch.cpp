// A request handed to the backend (inline, asynchronously on the network loop, or through the
// dispatcher threads) and the backend's result turned into the reply.
#include <microhttpd.h>

#include "connector/connector.h"
#include "connector/network_loop.h"
#include "connector/reply.h"
#include "connector/request_state.h"
#include "connector/worker_backend.h"

namespace connector {

void Connector::dispatchLoop() {
  while (true) {
    Request* r = nullptr;
    {
      std::unique_lock lock(queueMutex_);
      queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      r = queue_.front();
      queue_.pop_front();
    }
    r->result = backend_->handleBody(std::move(r->request), r->body);
    NetworkLoop* loop = r->loop;
    MHD_resume_connection(r->connection);
    // The loop may sleep without a time-out: it answers once woken.
    if (loop) loop->wake();
  }
}

int Connector::dispatch(MHD_Connection* c, Request& r, http::MessageBuilder& text) {
  http::Request& request = r.request;
  if (backend_->runsInline()) {
    r.result = backend_->handleBody(std::move(request), r.body);
    return answer(c, r);
  }
  if (backend_->isAsync()) {
    NetworkLoop* loop = NetworkLoop::current();
    if (!loop || stopping_)
      return queueError(c, 503, "Service Unavailable", "The server is shutting down.");
    auto call = std::make_unique<PendingCall>();
    if (r.body.inFile()) {
      // The worker reads the body from its file; the file goes when the request does.
      call->message =
          bodyFileMessage(std::move(text).finish({}, true), r.body.path(), r.body.size());
    } else {
      call->message = std::move(text).finish(r.body.memory(), request.hasForm);
      r.body.reset();  // the message holds it now
    }
    Request* req = &r;
    // A reply may be read by another loop (the one whose worker took the call); the
    // connection's own loop must then be woken to answer it.
    call->done = [req, loop](BackendResult result) {
      req->result = std::move(result);
      MHD_resume_connection(req->connection);
      if (NetworkLoop::current() != loop) loop->wake();
    };
    r.connection = c;
    r.dispatched = true;
    MHD_suspend_connection(c);
    backend_->submit(*loop, std::move(call));
    return MHD_YES;
  }
  r.connection = c;
  r.loop = NetworkLoop::current();
  {
    std::lock_guard lock(queueMutex_);
    if (stopping_) return queueError(c, 503, "Service Unavailable", "The server is shutting down.");
    r.dispatched = true;
    MHD_suspend_connection(c);
    queue_.push_back(&r);
  }
  queued_.notify_one();
  return MHD_YES;
}
int Connector::answer(MHD_Connection* c, Request& r) {
  r.dispatched = false;
  r.answered = true;
  const BackendResult& result = r.result;
  switch (result.kind) {
    case BackendResult::Kind::Ok: {
      Reply reply = std::move(r.result.reply);
      addSafetyHeaders(reply, !config_.tlsCertificate.empty());
      return queueReply(c, std::move(reply));
    }
    case BackendResult::Kind::ServerFailed:
      return queueError(
          c, 502, "Bad Gateway",
          "The application server ended while serving this request. Please try again.");
    case BackendResult::Kind::TimedOut:
      return queueError(c, 504, "Gateway Timeout",
                        "The application server did not answer in time.");
    case BackendResult::Kind::Unavailable:
      errorLog_.write(result.detail);
      return queueError(c, 503, "Service Unavailable",
                        "Every application server is busy. Please try again.",
                        "Retry-After: 1\r\n");
  }
  return MHD_NO;
}

}  // namespace connector
