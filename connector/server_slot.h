// One in-process server with its own runtime: what a pool thread or a worker process calls with
// ProcessHit in automation mode.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "host/core/runtime.h"
#include "server/server.h"

namespace connector {

// Creates the (not yet initialised) server object of the application.
using ServerFactory = std::function<host::Ref<server::qxServer>()>;

class ServerSlot {
 public:
  // Creates the server in automation mode with the start directory and runs its Init; ok()
  // tells whether that worked.
  ServerSlot(const ServerFactory& factory, const std::string& startPath);
  ~ServerSlot();
  ServerSlot(const ServerSlot&) = delete;
  ServerSlot& operator=(const ServerSlot&) = delete;

  bool ok() const { return server_ != nullptr; }
  // ProcessHit with this slot's runtime current on the calling thread.
  std::string processHit(std::string& message);
  // The same for a request handed over as a value.
  http::Reply processRequest(http::Request request);
  // Runs fn on the server with this slot's runtime current on the calling thread.
  void run(const std::function<void(server::qxServer&)>& fn);
  server::qxServer* server() const { return server_.get(); }
  host::Runtime& runtime() const { return *runtime_; }

 private:
  std::unique_ptr<host::Runtime> runtime_;
  host::Ref<server::qxServer> server_;
};

}  // namespace connector
