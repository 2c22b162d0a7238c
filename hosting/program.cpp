// A program for an application: the dispatch to its modes and commands.
#include "hosting/program.h"

#include <pthread.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/sys/private_files.h"
#include "hosting/loader.h"
#include "hosting/program_modes.h"

namespace hosting {

void loadApplication(const Application& app) {
  static std::once_flag once;
  std::call_once(once, [&] {
    varnex::loadComponents();
    if (app.registerClasses) app.registerClasses();
  });
}

std::string usage(const Application& app) {
  const std::string& n = app.name;
  std::string indent(std::strlen("usage: ") + n.size() + 1, ' ');
  std::string text = "usage: " + n +
                     " serve [--port N] [--host ADDR] [--workers N] [--mode workers|threads|file] "
                     "[--home DIR]\n";
  if (!app.startOptionsUsage.empty()) text += indent + "      " + app.startOptionsUsage + "\n";
  std::string more(std::strlen("usage: "), ' ');
  text += more + n + " server [--home DIR] [--temp DIR] [--template VX_] [--interval MS]\n";
  text += more + n + " connector [--port N] [--host ADDR] [--home DIR]   (file mode front)\n";
  for (const Command& c : app.commands) text += more + n + " " + c.usage + "\n";
  text += more + n +
          " webuser USER   (reads a password on standard input, prints a connector user file "
          "line)\n";
  return text;
}

int runProgram(const Application& app, int argc, char** argv) {
  // Tables, settings and request files are this account's alone, and so is what workers and
  // servers started from here create.
  host::sys::usePrivateFileMode();
  if (argc < 2) return std::fputs(usage(app).c_str(), stderr), 2;
  std::string command = argv[1];
  if (command == "serve") return serveMode(app, argc, argv, false);
  if (command == "connector") return serveMode(app, argc, argv, true);
  if (command == "server") return serverMode(app, argc, argv);
  if (command == "worker") return workerMode(app, argc, argv);
  if (command == "webuser") return webUserCommand(app, argc, argv);
  for (const Command& c : app.commands)
    if (command == c.name) return c.run(app, argc, argv);
  std::fputs(usage(app).c_str(), stderr);
  return 2;
}

}  // namespace hosting

namespace hosting {

void blockStopSignals(sigset_t& set) {
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace hosting
