// worker and webuser: a server of the workers pool, and the connector's user file line.
#include <signal.h>

#include <cstdio>
#include <cstring>

#include "admin/server_control.h"
#include "connector/basic_auth.h"
#include "connector/server_slot.h"
#include "connector/worker_backend.h"
#include "connector/worker_gauges.h"
#include "hosting/command_line.h"
#include "hosting/password_prompt.h"
#include "hosting/program.h"
#include "hosting/program_modes.h"
#include "script/page_temp_files.h"
#include "server/request_log_writer.h"

namespace hosting {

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
