// The program modes, each given the arguments after the program's name; private to hosting/.
#pragma once

#include <csignal>
#include <string>

#include "hosting/application.h"

namespace hosting {

// The usage text of every mode and command of the application's program.
std::string usage(const Application& app);

// serve: the HTTP front with in-process servers (workers, threads) or, with fileFrontOnly
// (the connector mode), the front of file mode alone.
int serveMode(const Application& app, int argc, char** argv, bool fileFrontOnly);
// server: one server process polling the request directory of file mode.
int serverMode(const Application& app, int argc, char** argv);
// worker: a server of the workers pool, fed frames on descriptor 3 by the front.
int workerMode(const Application& app, int argc, char** argv);
// webuser USER: prints "user:hash" for the connector's user file.
int webUserCommand(const Application& app, int argc, char** argv);

// Blocks SIGINT and SIGTERM in this thread and every thread started after it, so that the
// caller can wait for them with sigwait.
void blockStopSignals(sigset_t& set);

}  // namespace hosting
