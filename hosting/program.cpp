// A program for an application: its modes and commands on one command-line parser, each with
// its own --help.
#include "hosting/program.h"

#include <pthread.h>
#include <sys/prctl.h>

#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "host/sys/path.h"
#include "host/sys/private_files.h"
#include "hosting/loader.h"
#include "hosting/program_modes.h"

namespace hosting {
namespace {

// Builds a program's command line from a list of modes and runs the one named first. modesOf lists
// the framework's modes and then the application's commands; runProgram makes each a CLI11
// subcommand that writes into its own Bound, parses, copies what was given into a CommandLine and
// calls the mode's run function. The remaining functions serve the modes: they load the classes
// once per process, block the stop signals for sigwait and start the housekeeping timer.
struct Mode {
  std::string name;
  std::string help;
  std::vector<ArgumentSpec> arguments;
  std::vector<OptionSpec> options;
  // Left out of the help and of the list of known commands, but it still runs when named, as serve
  // does with worker.
  bool hidden = false;
  std::function<int(const CommandLine&)> run;
};

std::vector<Mode> modesOf(const Application& app) {
  const OptionSpec home{"home", "DIR", "start directory (default: the current directory)"};
  const OptionSpec port{"port", "N", "port to listen on; 0 takes any free port"};
  const OptionSpec host{"host", "ADDR", "address to listen on"};
  std::vector<OptionSpec> serveOptions = {
      port,
      host,
      {"workers", "N",
       "servers in the pool (default: the PoolSize setting of vx.ini; auto: one per core)"},
      {"mode", "workers|threads|file", "how requests reach the servers"},
      home};
  // Names in startOptions must differ from those already in the list, because CLI11 refuses the
  // same option twice in one subcommand.
  serveOptions.insert(serveOptions.end(), app.startOptions.begin(), app.startOptions.end());
  std::vector<OptionSpec> fcgiOptions = {
      {"socket", "PATH", "Unix socket to listen on (made 0660: the front's group may connect)"},
      {"port", "N", "loopback port to listen on instead (with --host, another address)"},
      {"host", "ADDR", "address for --port (default: 127.0.0.1)"},
      {"workers", "N", "responder processes (default: the PoolSize setting of vx.ini)"},
      {"timeout", "S",
       "seconds a request may take before its responder is replaced (default: the "
       "RequestTimeout setting of vx.ini; 0: no limit)"},
      home};
  fcgiOptions.insert(fcgiOptions.end(), app.startOptions.begin(), app.startOptions.end());
  // No workers or mode option here: serveMode is called with fileFrontOnly, which sets file mode
  // whatever else is configured.
  std::vector<OptionSpec> connectorOptions = {port, host, home};
  connectorOptions.insert(connectorOptions.end(), app.startOptions.begin(), app.startOptions.end());

  // Each run function holds app by reference, so the application must outlive this list.
  std::vector<Mode> modes = {
      {"serve",
       "Serve the application over HTTP with in-process servers",
       {},
       serveOptions,
       false,
       [&app](const CommandLine& l) { return serveMode(app, l, false); }},
      {"server",
       "Run one server process that polls the request directory (file mode)",
       {},
       {home,
        {"temp", "DIR", "request directory to poll"},
        {"template", "VX_", "prefix of the request files to take"},
        {"interval", "MS", "polling interval in milliseconds"}},
       false,
       [&app](const CommandLine& l) { return serverMode(app, l); }},
      {"connector",
       "Run the HTTP front alone, in file mode",
       {},
       connectorOptions,
       false,
       [&app](const CommandLine& l) { return serveMode(app, l, true); }},
      {"fcgi",
       "Serve the application over FastCGI to a web server in front (nginx or any other)",
       {},
       fcgiOptions,
       false,
       [&app](const CommandLine& l) { return fcgiMode(app, l); }},
      {"fcgi-responder",
       "A responder of the FastCGI pool (started by fcgi)",
       {},
       {home,
        {"temp", "DIR", "the private temporary folder of its pages"},
        {"timeout", "S", "seconds a request may take"},
        {"max-body", "BYTES", "the largest request body taken"},
        {"ini", "FILE", "the connector settings file the pages may read"},
        {"root", "DIR", "the application's web folder"}},
       true,
       [&app](const CommandLine& l) { return fcgiResponderMode(app, l); }},
      {"log",
       "Print the request log: time, duration, client, query, [script], ERROR",
       {},
       {home,
        {"tail", "N", "only the last N records"},
        {"errors", "", "only the records of errors"},
        {"follow", "", "go on printing records as they come, until Ctrl-C"}},
       false,
       [&app](const CommandLine& l) { return logCommand(app, l); }},
      {"queue-worker",
       "Take events of one type from the request queue and run the routine set for it "
       "in [Queue] of the application's INI file, until SIGTERM",
       {},
       {{"type", "TYPE", "the event type to take (required)"}, home},
       false,
       [&app](const CommandLine& l) { return queueWorkerCommand(app, l); }},
      {"worker",
       "A server of the workers pool (started by serve)",
       {},
       {home, {"temp", "DIR", "the private temporary folder of its pages"}},
       true,
       [&app](const CommandLine& l) { return workerMode(app, l); }},
      {"webuser",
       "Print a line of the connector's user file; the password is read from standard input",
       {{"USER", "user name"}},
       {},
       false,
       [&app](const CommandLine& l) { return webUserCommand(app, l); }},
  };
  // A command needs a name that no mode above has, since each becomes a subcommand of the same
  // parser.
  for (const Command& c : app.commands)
    modes.push_back({c.name, c.help, c.arguments, c.options, false,
                     [&app, run = c.run](const CommandLine& l) { return run(app, l); }});
  return modes;
}

// The values one mode's parser writes into.
struct Bound {
  // Owned by the CLI::App in runProgram, and valid only as long as that is.
  CLI::App* parser = nullptr;
  // The parser keeps references to these strings; a map leaves its entries in place as more are
  // added.
  std::map<std::string, std::string> values;
  // Kept for their count, which tells an option that was given from one left out.
  std::map<std::string, CLI::Option*> options;
  std::vector<std::string> arguments;
};

}  // namespace

// The flag is one for the whole process, so a later call does nothing, even with another
// application. Threads that call at the same time wait until the first has finished.
void loadApplication(const Application& app) {
  static std::once_flag once;
  std::call_once(once, [&] {
    varnex::loadComponents();
    if (app.registerClasses) app.registerClasses();
  });
}

// Returns 2 when the command is missing or unknown, CLI11's own code when parsing stops, and
// otherwise what the mode returns.
int runProgram(const Application& app, int argc, char** argv) {
  // Tables, settings and request files are this account's alone, and so is what workers and
  // servers started from here create.
  host::sys::usePrivateFileMode();
  // Past a file-size limit a write fails with an error the caller reports, instead of the signal
  // ending the process (workers and servers inherit this).
  ::signal(SIGXFSZ, SIG_IGN);
  // A wait for a record or a table held by another server sleeps tens of microseconds at a time;
  // the kernel's default timer slack of 50 us made each such sleep several times longer than
  // asked, and busy shared tables idled the machine. Threads made later inherit it.
  ::prctl(PR_SET_TIMERSLACK, 1000UL, 0UL, 0UL, 0UL);
  CLI::App cli(app.description, app.name);
  cli.require_subcommand(1, 1);
  std::vector<Mode> modes = modesOf(app);
  // Held by pointer so that each Bound keeps its address while the vector grows; the parsers refer
  // to strings inside it.
  std::vector<std::unique_ptr<Bound>> bound;
  for (const Mode& mode : modes) {
    auto b = std::make_unique<Bound>();
    b->parser = cli.add_subcommand(mode.name, mode.help);
    // CLI11 leaves a subcommand with an empty group name out of the help.
    if (mode.hidden) b->parser->group("");
    // An option without a value name, such as errors of log, becomes a flag and gets no entry in
    // values.
    for (const OptionSpec& o : mode.options)
      b->options[o.name] =
          o.value.empty()
              ? b->parser->add_flag("--" + o.name, o.help)
              : b->parser->add_option("--" + o.name, b->values[o.name], o.help)->type_name(o.value);
    // Sized before the parser binds to the elements, as growing the vector later would move them.
    b->arguments.resize(mode.arguments.size());
    for (size_t i = 0; i < mode.arguments.size(); ++i)
      b->parser->add_option(mode.arguments[i].name, b->arguments[i], mode.arguments[i].help)
          ->required();
    bound.push_back(std::move(b));
  }
  if (argc < 2) {  // a newcomer's first try: what there is to run
    std::fputs(cli.help().c_str(), stderr);
    return 2;
  }
  auto isMode = [&](const char* name) {
    for (const Mode& m : modes)
      if (m.name == name) return true;
    return false;
  };
  // Tested ahead of CLI11 so that the message can list the commands. Anything that starts with a
  // dash, such as --help, is left to the parser.
  if (argv[1][0] != '-' && !isMode(argv[1])) {
    std::string known;
    for (const Mode& m : modes)
      if (!m.hidden) known += (known.empty() ? "" : ", ") + m.name;
    std::fprintf(stderr, "%s: unknown command %s (the commands: %s; --help tells more)\n",
                 app.name.c_str(), argv[1], known.c_str());
    return 2;
  }
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A request for help also arrives as a ParseError; exit prints the help or the error and
    // returns the matching code, 0 for help.
    return cli.exit(e);
  }
  // modes and bound were filled in the same order, so one index finds both the parser and its run
  // function.
  for (size_t i = 0; i < modes.size(); ++i) {
    const Bound& b = *bound[i];
    if (!b.parser->parsed()) continue;
    CommandLine line(app.name);
    line.invokedAs = argv[0];
    // Only options that were given are passed on, so a mode can apply its own defaults. For "log
    // --tail 20 --errors" this sets tail to "20" and errors, which has no stored value, to "1".
    for (const auto& [name, option] : b.options)
      if (option->count() > 0) line.set(name, b.values.count(name) ? b.values.at(name) : "1");
    for (const std::string& a : b.arguments) line.addArgument(a);
    return modes[i].run(line);
  }
  return 2;  // require_subcommand makes this unreachable
}

// The set comes back holding both signals, and a caller may add more before it waits, as serveMode
// does with SIGHUP. SIGPIPE is ignored as well, so that writing to a closed connection gives an
// error instead of ending the process.
void blockStopSignals(sigset_t& set) {
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

std::unique_ptr<process::Housekeeper> startHousekeeping(const Application& app,
                                                        const std::string& home) {
  // Without a settings file the path stays empty, rather than becoming the bare start directory.
  std::string settings = app.settingsFile.empty()
                             ? std::string()
                             : host::sys::addTrailingSeparator(home) + app.settingsFile;
  return std::make_unique<process::Housekeeper>(
      process::HousekeepingSettings::read(home, settings));
}

}  // namespace hosting
