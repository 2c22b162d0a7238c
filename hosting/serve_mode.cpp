// serve and connector: the HTTP front, with its pool of in-process servers or in file mode.
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "connector/connector.h"
#include "connector/file_backend.h"
#include "connector/thread_backend.h"
#include "connector/worker_backend.h"
#include "host/lang/lang.h"
#include "host/sys/path.h"
#include "host/sys/service_notify.h"
#include "hosting/command_line.h"
#include "hosting/program.h"
#include "hosting/program_modes.h"
#include "process/housekeeping.h"
#include "script/page_temp_files.h"
#include "server/request_log_writer.h"

namespace hosting {
namespace {

std::string selfExecutable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

// The access log's file: a relative path that stays inside the start directory (the log is
// the operator's, beside the other files of the application); empty with error set otherwise.
std::string accessLogPath(const std::string& home, const std::string& setting, std::string* error) {
  std::string path = host::sys::fullPath(host::sys::addTrailingSeparator(home) + setting);
  if (setting.front() == '/' || !host::sys::isInside(home, path) ||
      host::sys::justFileName(path).empty()) {
    *error = "AccessLog must name a file inside the start directory: " + setting;
    return {};
  }
  return path;
}

// The figures of the start directory beside the front's own: live sessions and the request
// log records not yet written, by the workers and by this process.
std::function<void(std::string&)> startDirectoryFigures(const Application& app,
                                                        const std::string& home,
                                                        const connector::Connector& front) {
  std::string settingsFile = app.settingsFile.empty()
                                 ? std::string()
                                 : host::sys::addTrailingSeparator(home) + app.settingsFile;
  auto settings = process::HousekeepingSettings::read(home, settingsFile);
  return [settings, &front](std::string& page) {
    int64_t sessions = process::countLiveSessions(settings);
    if (sessions >= 0)
      connector::Metrics::writeGauge(page, "varnex_sessions_live", "Sessions valid now.",
                                     double(sessions));
    int64_t backlog = server::RequestLogWriter::backlog();
    if (front.backend()) backlog += front.backend()->poolFigures().logBacklog;
    connector::Metrics::writeGauge(page, "varnex_request_log_backlog",
                                   "Request log records queued and not yet in the table.",
                                   double(backlog));
  };
}

}  // namespace

// Seconds a stopping node lets requests in progress finish before it cuts their runs off.
constexpr int kDrainSeconds = 10;

int serveMode(const Application& app, const CommandLine& options, bool fileFrontOnly) {
  const char* name = app.name.c_str();
  // Every option is checked before the start directory is made, so a mistyped one changes
  // nothing on disk.
  int port = -1, workers = -1;
  if (!options.number("port", port, 0, 65535)) return 2;
  if (!options.number("workers", workers, 1, 1024)) return 2;
  connector::Mode mode = connector::Mode::Workers;
  if (options.has("mode") && !connector::parseMode(options.get("mode"), mode))
    return std::fprintf(stderr, "%s: --mode is workers, threads or file\n", name), 2;
  // Before anything can start a thread, so that every thread leaves the stop signals to sigwait.
  sigset_t stopSignals;
  blockStopSignals(stopSignals);
  // SIGHUP opens the access log afresh (after a rotation).
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  std::string error;
  auto home = app.prepareStartDirectory(options.get("home", "."), options, &error);
  if (!home) {
    if (!error.empty()) std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return error.empty() ? 2 : 1;
  }

  connector::Config config = home->connectorConfig;
  setPageTempRoot(config.tempDirectory);
  if (options.has("host")) config.host = options.get("host");
  if (port >= 0) config.port = port;
  if (workers > 0) config.poolSize = workers;
  if (options.has("mode")) config.mode = mode;
  if (fileFrontOnly) config.mode = connector::Mode::File;
  config.poolSize = config.effectivePoolSize();

  std::string accessLog;
  if (!config.accessLog.empty()) {
    accessLog = accessLogPath(home->path, config.accessLog, &error);
    if (accessLog.empty()) return std::fprintf(stderr, "%s: %s\n", name, error.c_str()), 2;
  }

  loadApplication(app);

  auto front = std::make_unique<connector::Connector>(config);
  if (!accessLog.empty() && !front->openAccessLog(accessLog, &error))
    return std::fprintf(stderr, "%s: %s\n", name, error.c_str()), 1;
  front->setMetricsSource(startDirectoryFigures(app, home->path, *front));
  switch (config.mode) {
    case connector::Mode::Workers: {
      connector::WorkerBackend::Options w;
      w.argv = {selfExecutable(), "worker", "--home", home->path, "--temp", config.tempDirectory};
      w.size = config.poolSize;
      w.recycleAfter = config.recycleAfter;
      w.requestTimeoutMs = config.requestTimeout * 1000;
      w.log = &front->errorLog();
      auto backend = std::make_unique<connector::WorkerBackend>(std::move(w));
      if (!backend->ok()) return std::fprintf(stderr, "%s: no worker could be started\n", name), 1;
      front->setBackend(std::move(backend));
      break;
    }
    case connector::Mode::Threads: {
      auto backend = std::make_unique<connector::ThreadBackend>(
          app.makeServer, home->path, config.poolSize, config.requestTimeout);
      if (!backend->ok())
        return std::fprintf(stderr, "Varnex Error: Unable to load Varnex Server\n"), 1;
      front->setBackend(std::move(backend));
      break;
    }
    case connector::Mode::File: {
      auto backend = std::make_unique<connector::FileBackend>(
          config.tempDirectory, config.fileTemplate, config.requestTimeout * 1000,
          &front->errorLog());
      if (!backend->ok())
        return std::fprintf(stderr, "%s: cannot prepare %s\n", name, config.tempDirectory.c_str()),
               1;
      front->setBackend(std::move(backend));
      break;
    }
  }
  if (!front->start(&error)) return std::fprintf(stderr, "%s: %s\n", name, error.c_str()), 1;
  auto housekeeping = startHousekeeping(app, home->path);
  bool tls = !config.tlsCertificate.empty() && !config.tlsKey.empty();
  std::printf("%s: serving %s on %s://%s:%d/ (%s, %d %s)\n", name, home->path.c_str(),
              tls ? "https" : "http", config.host.c_str(), front->port(),
              connector::modeName(config.mode), config.poolSize,
              config.mode == connector::Mode::Threads ? "threads" : "workers");
  if (app.afterServeStart) app.afterServeStart(*home, options);
  std::fflush(stdout);
  host::sys::notifyServiceManager("READY=1");
  int sig = 0;
  while (sigwait(&stopSignals, &sig) == 0 && sig == SIGHUP) front->reopenAccessLog();
  host::sys::notifyServiceManager("STOPPING=1");
  // Draining: the front takes no new connection and answers what it has. A page that loops
  // would hold its thread, and the stop with it, until its time limit: runs still going after
  // the grace period are cut off.
  std::mutex drainMutex;
  std::condition_variable drained;
  bool stopped = false;
  std::thread cutOff([&] {
    std::unique_lock lock(drainMutex);
    if (!drained.wait_for(lock, std::chrono::seconds(kDrainSeconds), [&] { return stopped; }))
      host::lang::cancelAllRuns();
  });
  housekeeping.reset();
  front->stop();
  {
    std::lock_guard lock(drainMutex);
    stopped = true;
  }
  drained.notify_all();
  cutOff.join();
  return 0;
}

}  // namespace hosting
