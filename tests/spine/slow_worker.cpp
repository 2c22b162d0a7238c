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
  // The test's own folder holds the server's settings and request log, not the current one.
  std::string home = ".";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fail-start") == 0) return 1;
    if (std::strcmp(argv[i], "--start-delay-ms") == 0 && i + 1 < argc)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++i])));
    else if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc)
      home = argv[++i];
  }
  server::registerServerClasses();
  connector::ServerSlot slot([] { return host::Ref<server::qxServer>(host::make<SleepyServer>()); },
                             home);
  if (!slot.ok()) return 1;
  return connector::serveFrames(3, [&](std::string& m) { return slot.processHit(m); });
}
