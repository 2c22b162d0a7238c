// The program modes; private to hosting/.
#pragma once

#include <csignal>
#include <memory>
#include <string>

#include "hosting/application.h"
#include "hosting/command_line.h"
#include "process/housekeeping.h"

namespace hosting {

// serve: the HTTP front with in-process servers (workers, threads) or, with fileFrontOnly
// (the connector mode), the front of file mode alone.
int serveMode(const Application& app, const CommandLine& line, bool fileFrontOnly);
// server: one server process polling the request directory of file mode.
int serverMode(const Application& app, const CommandLine& line);
// worker: a server of the workers pool, fed frames on descriptor 3 by the front.
int workerMode(const Application& app, const CommandLine& line);
// fcgi: a FastCGI application server (a master and its responders) on a socket or a port.
int fcgiMode(const Application& app, const CommandLine& line);
// fcgi-responder: one responder of that pool, on the listening socket it has as standard input.
int fcgiResponderMode(const Application& app, const CommandLine& line);
// log: prints the request log of a start directory (--errors, --tail N, --follow).
int logCommand(const Application& app, const CommandLine& line);
// queue-worker: takes the events of one type from the request queue and runs their routine.
int queueWorkerCommand(const Application& app, const CommandLine& line);
// webuser USER: prints "user:hash" for the connector's user file.
int webUserCommand(const Application& app, const CommandLine& line);

// The housekeeping timer of the start directory home, with the settings of the application's
// settings file there.
std::unique_ptr<process::Housekeeper> startHousekeeping(const Application& app,
                                                        const std::string& home);

// Blocks SIGINT and SIGTERM in this thread and every thread started after it, so that the
// caller can wait for them with sigwait.
void blockStopSignals(sigset_t& set);

}  // namespace hosting
