// A worker program for the crash-isolation test: the base server, except that the query
// "sleep" keeps the worker busy long enough to be killed mid-request.
#include <signal.h>
#include <unistd.h>

#include "connector/server_slot.h"
#include "connector/worker_backend.h"
#include "server/server.h"

namespace {

class SleepyServer : public server::qxServer {
 public:
  void Process() override {
    if (oRequest->QueryParm(1) == "sleep") ::sleep(30);
    qxServer::Process();
  }
};

}  // namespace

int main() {
  ::signal(SIGPIPE, SIG_IGN);
  server::registerServerClasses();
  connector::ServerSlot slot([] { return host::Ref<server::qxServer>(host::make<SleepyServer>()); }, ".");
  if (!slot.ok()) return 1;
  return connector::serveFrames(3, [&](std::string& m) { return slot.processHit(m); });
}
