// A program for an application: the program modes of the framework (serve, connector, server,
// worker), the connector's user file command and the application's own commands.
#pragma once

#include "hosting/application.h"

namespace hosting {

// Every framework component, then the application's classes; once per process.
void loadApplication(const Application& app);

// The whole of a program's main: argv[1] names the mode or command.
int runProgram(const Application& app, int argc, char** argv);

}  // namespace hosting
