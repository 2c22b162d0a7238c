// An application as the hosting layer runs it: how its server is made, which classes it adds to
// the framework's, how its start directory is prepared, and the commands of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "connector/config.h"
#include "host/core/ref.h"
#include "server/server.h"

namespace hosting {

class CommandLine;
struct Application;

struct StartDirectory {
  std::string path;                   // absolute, with a trailing separator
  connector::Config connectorConfig;  // vx.ini over the defaults for this directory
};

// A command of the application's own beside the program modes ("passwd"); argv[1] is its name.
struct Command {
  std::string name;
  std::string usage;  // one line after the program's name, without the line end
  std::function<int(const Application& app, int argc, char** argv)> run;
};

struct Application {
  std::string name;  // the program's name in messages and usage ("rostavia")
  std::function<host::Ref<server::qxServer>()> makeServer;
  // Runs once after the framework's components are loaded: the application's classes, its
  // error routine.
  std::function<void()> registerClasses;
  // Creates what is missing of the start directory dir and reads the connector's settings
  // there; options holds what the command line gave, including startOptions.
  std::function<std::optional<StartDirectory>(const std::string& dir, const CommandLine& options,
                                              std::string* error)>
      prepareStartDirectory;
  // Options of serve and connector that prepareStartDirectory reads, and their usage text (a
  // line of its own under the serve line, without the line end).
  std::vector<std::string> startOptions;
  std::string startOptionsUsage;
  // After serve has started answering: for notes to the operator.
  std::function<void(const StartDirectory&, const char* program)> afterServeStart;
  std::vector<Command> commands;
};

}  // namespace hosting
