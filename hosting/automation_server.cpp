// The start directory, the application and an automation-mode server for a command.
#include "hosting/automation_server.h"

#include <cstdio>
#include <string>

#include "host/sys/path.h"
#include "hosting/program.h"

namespace hosting {

// Each step relies on the one before: the directory must exist, then it is prepared, then the
// application is loaded and its server made and initialised. A failing check prints one line to
// stderr and gives a null pointer, which callers must test.
std::unique_ptr<AutomationServer> AutomationServer::open(const Application& app,
                                                         const CommandLine& line) {
  const char* name = app.name.c_str();
  std::string dir = line.get("home", ".");
  if (!host::sys::directoryExists(dir))
    return std::fprintf(stderr, "%s: no start directory at %s\n", name, dir.c_str()), nullptr;
  std::string error;
  auto home = app.prepareStartDirectory(dir, line, &error);
  if (!home) return std::fprintf(stderr, "%s: %s\n", name, error.c_str()), nullptr;
  loadApplication(app);

  std::unique_ptr<AutomationServer> made(new AutomationServer);
  made->server_ = app.makeServer();
  // The mode flags and the start path are set before Init runs.
  made->server_->lShowServerForm = false;
  made->server_->lComObject = true;
  made->server_->setStartPath(home->path);
  // Returning null here destroys made, so its destructor releases the global as well.
  if (!made->server_->Init())
    return std::fprintf(stderr, "%s: the server's settings cannot be read\n", name), nullptr;
  return made;
}

// The body runs before the members are destroyed, so runtime_ is still usable when the global is
// released.
AutomationServer::~AutomationServer() { releaseGlobal(); }

void AutomationServer::releaseGlobal() { runtime_.release("goVXServer"); }

}  // namespace hosting
