// A worker program for the supervision tests: the base server, except that the query "sleep"
// keeps the worker busy long enough to be killed mid-request, "pid" answers with the worker's
// process id, `--start-delay-ms N` makes it take that long to start (as a worker that opens a
// big table does), and `--fail-start` makes it end before it is ready.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "connector/server_slot.h"
#include "connector/worker_backend.h"
#include "server/server.h"

namespace {

class SleepyServer : public server::qxServer {
 public:
  void Process() override {
    std::string q = oRequest->QueryParm(1);
    if (q == "sleep") ::sleep(30);
    if (q == "pid") return deliverOutput("pid " + std::to_string(::getpid()));
    qxServer::Process();
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (argc == 2 && std::strcmp(argv[1], "--fail-start") == 0) return 1;
  if (argc == 3 && std::strcmp(argv[1], "--start-delay-ms") == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
  server::registerServerClasses();
  connector::ServerSlot slot([] { return host::Ref<server::qxServer>(host::make<SleepyServer>()); }, ".");
  if (!slot.ok()) return 1;
  return connector::serveFrames(3, [&](std::string& m) { return slot.processHit(m); });
}
