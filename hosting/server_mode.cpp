// server: one server process that polls the request directory of file mode.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "admin/server_control.h"
#include "connector/file_backend.h"
#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/sys/claim_marker.h"
#include "host/sys/event_loop.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "host/sys/service_notify.h"
#include "hosting/command_line.h"
#include "hosting/program.h"
#include "hosting/program_modes.h"
#include "script/page_temp_files.h"

namespace hosting {

int serverMode(const Application& app, const CommandLine& options) {
  const char* name = app.name.c_str();
  int interval = 200;
  if (!options.number("interval", interval, 1, 3600000)) return 2;
  sigset_t stopSignals;
  blockStopSignals(stopSignals);
  std::string error;
  auto home = app.prepareStartDirectory(options.get("home", "."), options, &error);
  if (!home) return std::fprintf(stderr, "%s: %s\n", name, error.c_str()), 1;
  std::string temp = options.get("temp", home->connectorConfig.tempDirectory);
  if (!connector::makePrivateDirectory(temp))
    return std::fprintf(stderr, "%s: cannot prepare %s\n", name, temp.c_str()), 1;
  // What killed servers left: output half-written under a temporary name, which nobody will
  // finish, and claim markers (a connector still waiting on one answers without it).
  host::sys::deleteTempFilesOfEndedProcesses(temp);
  host::sys::removeAbandonedMarkers(temp, "*.RUN");
  setPageTempRoot(temp);

  loadApplication(app);
  auto housekeeping = startHousekeeping(app, home->path);
  host::sys::EventLoop loop;
  std::atomic<bool> endedByPage{false};
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    if (!endedByPage) host::lang::cancelAllRuns();
    loop.stop();
  });
  // A maintenance page that stops this server ends the loop once the request it serves is
  // answered (the reply and its return signal are written by then).
  admin::setServerControl(admin::makeFileModeControl([&] {
    endedByPage = true;
    loop.post([&loop] { loop.stop(); });
  }));
  int rc = 0;
  {
    host::Runtime runtime;
    host::RuntimeScope scope(runtime);
    auto s = app.makeServer();
    s->lShowServerForm = false;
    s->setStartPath(home->path);
    s->setEventLoop(&loop);
    s->cTempFilePath = host::sys::addTrailingSeparator(host::sys::fullPath(temp));
    s->cFileTemplate = options.get("template", home->connectorConfig.fileTemplate);
    s->nTimerInterval = interval;
    if (!s->Init()) {
      std::fprintf(stderr, "Varnex Error: Unable to load Varnex Server\n");
      rc = 1;
    } else {
      // What the command line names wins over the settings file that Init read.
      if (options.has("temp"))
        s->cTempFilePath = host::sys::addTrailingSeparator(host::sys::fullPath(temp));
      if (options.has("template")) s->cFileTemplate = options.get("template");
      if (options.has("interval")) s->SetTimerInterval(interval);
      std::printf("%s: server %s polling %s for %s*.TMP\n", name, s->cServerID.c_str(),
                  s->cTempFilePath.c_str(), s->cFileTemplate.c_str());
      std::fflush(stdout);
      host::sys::notifyServiceManager("READY=1");
      loop.run();
      host::sys::notifyServiceManager("STOPPING=1");
    }
    runtime.release("goVXServer");
  }
  admin::setServerControl(nullptr);
  // Lets the stopper thread finish when no signal ended the loop.
  if (rc != 0 || endedByPage) ::kill(::getpid(), SIGTERM);
  stopper.join();
  return rc;
}

}  // namespace hosting
