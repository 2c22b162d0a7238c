// worker and webuser: a server of the workers pool, and the connector's user file line.
#include <signal.h>

#include <poll.h>
#include <cstdio>
#include <cstring>

#include <cerrno>

#include "admin/server_control.h"
#include "connector/basic_auth.h"
#include "connector/server_slot.h"
#include "connector/worker_backend.h"
#include "connector/worker_gauges.h"
#include "host/sys/event_loop.h"
#include "host/sys/system.h"
#include "host/ui/form_window.h"
#include "hosting/command_line.h"
#include "hosting/password_prompt.h"
#include "hosting/program.h"
#include "hosting/program_modes.h"
#include "script/page_temp_files.h"
#include "server/request_log_writer.h"

namespace hosting {
namespace {

// Whether the worker's settings ask for the server window (lShowServerForm): a server in
// automation mode reads the key but never shows a window of its own accord.
bool windowAsked(server::qxServer& s) {
  host::Value asked;
  return s.oConfig && s.oConfig->getProperty("lShowServerForm", asked) && asked.isLogical() &&
         asked.logical();
}

// The worker with its server window: the requests and the window's events take turns on this
// one thread, which owns the server. Between requests, and every kIdlePollMs while none comes,
// the events the window posted to the server's loop run.
constexpr int kIdlePollMs = 20;

int serveWithWindow(connector::ServerSlot& slot) {
  server::qxServer& s = *slot.server();
  host::sys::EventLoop loop;
  host::RuntimeScope scope(slot.runtime());
  s.setEventLoop(&loop);
  host::Value showStatus;
  s.lShowStatus = !s.oConfig || !s.oConfig->getProperty("lShowStatus", showStatus) ||
                  !showStatus.isLogical() || showStatus.logical();
  s.lShowServerForm = true;
  s.ShowServerForm();
  if (s.oServerForm) {
    // One window per worker, titled with its process id and stepped across the screen.
    int step = host::sys::processId() % 8;
    s.oServerForm->setProperty("Caption", host::Value(s.cServerID + " - Varnex worker"));
    s.oServerForm->setProperty("Left", host::Value(30 + step * 40));
    s.oServerForm->setProperty("Top", host::Value(30 + step * 40));
  }
  constexpr int fd = 3;
  int rc = connector::writeFrame(fd, connector::kWorkerReady) ? 0 : 1;
  while (rc == 0) {
    loop.runFor(0);
    pollfd ready{fd, POLLIN, 0};
    int polled = ::poll(&ready, 1, kIdlePollMs);
    if (polled == 0 || (polled < 0 && errno == EINTR)) continue;
    std::string message;
    connector::FrameStatus status = connector::readFrame(fd, message);
    if (status == connector::FrameStatus::Closed) break;
    if (status != connector::FrameStatus::Ok) rc = 1;
    if (rc == 0 &&
        !connector::answerFrame(fd, message, [&](std::string& m) { return slot.processHit(m); }))
      rc = 1;
  }
  s.ShowServerForm(true);
  host::ui::closeDisplay();
  return rc;
}

}  // namespace

int workerMode(const Application& app, const CommandLine& options) {
  ::signal(SIGPIPE, SIG_IGN);
  // The connector stops workers by closing their socket; an interrupt meant for it is not ours.
  ::signal(SIGINT, SIG_IGN);
  // Before any record: the front reads the backlog from the page it gave this worker.
  if (connector::WorkerGauges* gauges = connector::mapWorkerGauges())
    server::RequestLogWriter::countBacklogIn(&gauges->logBacklog);
  loadApplication(app);
  if (options.has("temp")) setPageTempRoot(options.get("temp"));
  // The maintenance pages restart, stop and add workers through the supervisor.
  admin::setServerControl(admin::makeWorkerControl());
  connector::ServerSlot slot(app.makeServer, options.get("home", "."));
  if (!slot.ok()) return 1;
  if (windowAsked(*slot.server()) && host::ui::displayAvailable()) return serveWithWindow(slot);
  return connector::serveFrames(3, [&](std::string& message) { return slot.processHit(message); });
}

int webUserCommand(const Application& app, const CommandLine& line) {
  const char* name = app.name.c_str();
  const std::string& user = line.arguments().at(0);
  if (user.empty() || user.find(':') != std::string::npos)
    return std::fprintf(stderr, "%s: a user name is not empty and has no colon\n", name), 2;
  std::string password = readPassword("Password: ");
  if (password.empty()) return std::fprintf(stderr, "%s: empty password\n", name), 1;
  std::string hash = connector::hashPassword(password);
  if (hash.empty())
    return std::fprintf(stderr, "%s: this system cannot make yescrypt hashes\n", name), 1;
  std::printf("%s:%s\n", user.c_str(), hash.c_str());
  return 0;
}

}  // namespace hosting
