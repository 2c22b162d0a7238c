// An application as the hosting layer runs it: how its server is made, which classes it adds to
// the framework's, how its start directory is prepared, and the commands of its own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "connector/config.h"
#include "host/core/ref.h"
#include "hosting/command_line.h"
#include "server/server.h"

namespace hosting {

struct Application;

struct StartDirectory {
  std::string path;                   // absolute, with a trailing separator
  connector::Config connectorConfig;  // vx.ini over the defaults for this directory
};

// A command of the application's own beside the program modes ("passwd").
struct Command {
  std::string name;
  std::string help;  // one line for the program's help
  std::vector<ArgumentSpec> arguments;
  std::vector<OptionSpec> options;
  std::function<int(const Application& app, const CommandLine& line)> run;
};

struct Application {
  std::string name;         // the program's name in messages and help ("rostavia")
  std::string description;  // the first line of the program's help
  std::function<host::Ref<server::qxServer>()> makeServer;
  // The settings file in the start directory whose [Main] section holds the housekeeping
  // settings (process/housekeeping.h); empty: the defaults.
  std::string settingsFile;
  // Runs once after the framework's components are loaded: the application's classes, its
  // error routine.
  std::function<void()> registerClasses;
  // Creates what is missing of the start directory dir and reads the connector's settings
  // there; options holds what the command line gave, including startOptions.
  std::function<std::optional<StartDirectory>(const std::string& dir, const CommandLine& options,
                                              std::string* error)>
      prepareStartDirectory;
  // Options of serve and connector that prepareStartDirectory reads.
  std::vector<OptionSpec> startOptions;
  // After serve has started answering: for notes to the operator.
  std::function<void(const StartDirectory&, const CommandLine& line)> afterServeStart;
  std::vector<Command> commands;
};

}  // namespace hosting
