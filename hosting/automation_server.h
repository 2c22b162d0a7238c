// A server of the application for a command that works on a start directory without serving it
// (log, queue-worker): the directory given by --home (default the current one) checked and
// prepared as serve prepares it, the application loaded, and a server in automation mode (no
// window, no timers) initialised from its settings, with a runtime of its own current on the
// calling thread for as long as it lives.
#pragma once

#include <memory>

#include "host/core/runtime.h"
#include "hosting/application.h"
#include "hosting/command_line.h"
#include "server/server.h"

namespace hosting {

class AutomationServer {
 public:
  // nullptr after saying why on standard error: no start directory there, one that cannot be
  // prepared, or settings the server cannot read.
  static std::unique_ptr<AutomationServer> open(const Application& app, const CommandLine& line);
  ~AutomationServer();

  host::Runtime& runtime() { return runtime_; }
  server::qxServer& server() { return *server_; }
  const host::Ref<server::qxServer>& serverRef() const { return server_; }
  // Drops the runtime's goVXServer (the server itself lives on with this object).
  void releaseGlobal();

 private:
  AutomationServer() = default;
  host::Runtime runtime_;
  host::RuntimeScope scope_{runtime_};
  host::Ref<server::qxServer> server_;
};

}  // namespace hosting
