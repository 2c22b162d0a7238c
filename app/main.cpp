// The rostavia program: `serve` (HTTP front with in-process servers), `server` (one file-mode
// server process), `connector` (the HTTP front in file mode only) and the internal `worker`.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/error_handler.h"
#include "app/member_data.h"
#include "app/sample_data.h"
#include "app/rostavia_app_server.h"
#include "app/start_directory.h"
#include "connector/basic_auth.h"
#include "connector/connector.h"
#include "connector/file_backend.h"
#include "connector/server_slot.h"
#include "connector/thread_backend.h"
#include "connector/worker_backend.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/sys/event_loop.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "process/housekeeping.h"
#include "server/loader.h"
#include "server/server.h"

namespace {

// Turns the first argument into one of six commands and its outcome into the exit code. The
// commands that handle requests, or set a member's password, prepare or open a start directory and
// load the application's classes before they create a server or business object. Serving in worker
// mode runs this same executable again with the internal worker command, while file mode leaves
// the requests to separate server processes. The two long-running commands block the stop signals
// before any thread exists, then wait for one with sigwait and shut down in order.
constexpr const char* kUsage =
    "usage: rostavia serve [--port N] [--host ADDR] [--workers N] [--mode workers|threads|file] [--home DIR]\n"
    "                      [--sample-members N]   (members of a new start directory's sample data)\n"
    "       rostavia server [--home DIR] [--temp DIR] [--template VX_] [--interval MS]\n"
    "       rostavia connector [--port N] [--host ADDR] [--home DIR]   (file mode front)\n"
    "       rostavia passwd USERID [--home DIR]   (sets a member's log-in password, read from standard input)\n"
    "       rostavia webuser USER   (reads a password on standard input, prints a connector user file line)\n";

// Parsed options, keyed by name without the leading dashes. Once ok is false the callers give up,
// so values from a faulty command line are not used.
struct Options {
  std::map<std::string, std::string> values;
  bool ok = true;
  std::string get(const std::string& k, const std::string& fallback = {}) const {
    auto it = values.find(k);
    return it == values.end() ? fallback : it->second;
  }
  bool has(const std::string& k) const { return values.count(k) != 0; }
};

// Reads arguments from index first on, as "--key value" or "--key=value". An error clears ok but
// parsing goes on, so one run reports every mistake. An option given twice keeps its last value.
Options parseOptions(int argc, char** argv, int first, std::initializer_list<const char*> known) {
  Options o;
  for (int i = first; i < argc; ++i) {
    std::string a = argv[i];
    std::string key, value;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    if (a.rfind("--", 0) != 0) {
      std::fprintf(stderr, "rostavia: unexpected argument %s\n", a.c_str());
      o.ok = false;
      continue;
    }
    size_t eq = a.find('=');
    if (eq != std::string::npos) {
      // For "--port=8080" the equals sign is at 6, so the key is the 4 characters from 2, "port",
      // and the value is "8080". Later equals signs stay in the value.
      key = a.substr(2, eq - 2);
      value = a.substr(eq + 1);
    } else {
      key = a.substr(2);
      if (i + 1 >= argc) {
        std::fprintf(stderr, "rostavia: --%s needs a value\n", key.c_str());
        o.ok = false;
        continue;
      }
      // The next argument is taken whatever it looks like, even when it begins with dashes.
      // Advancing i keeps it from being read again as an option.
      value = argv[++i];
    }
    bool isKnown = false;
    for (const char* k : known) isKnown |= key == k;
    if (!isKnown) {
      std::fprintf(stderr, "rostavia: unknown option --%s\n", key.c_str());
      o.ok = false;
    }
    o.values[key] = value;
  }
  return o;
}

// An absent option counts as success and leaves out alone, so the caller puts the default there
// first. On bad input the message is printed here and out is likewise unchanged.
bool parseNumber(const Options& o, const char* key, int& out, int min, int max) {
  if (!o.has(key)) return true;
  std::string v = o.get(key);
  char* end = nullptr;
  long n = std::strtol(v.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "80x" leaves end on the x. Empty text
  // leaves end on the terminator and needs its own test. The range is checked while n is still a
  // long, so the cast below cannot cut it.
  if (v.empty() || *end != '\0' || n < min || n > max) {
    std::fprintf(stderr, "rostavia: --%s must be a number from %d to %d\n", key, min, max);
    return false;
  }
  out = int(n);
  return true;
}

// The factory handed to the thread backend and to the worker's slot; runServer calls it directly.
host::Ref<server::qxServer> makeServer() { return host::make<app::RostaviaAppServer>(); }

// The timer that removes timed-out sessions and old exports of the start directory.
std::unique_ptr<process::Housekeeper> startHousekeeping(const std::string& home) {
  return std::make_unique<process::Housekeeper>(
      process::HousekeepingSettings::read(home, host::sys::addTrailingSeparator(home) + "RostaviaApp.ini"));
}

// Every component and the application's own classes, and the error routine for requests.
void loadApplication() {
  // Each command calls this before it makes its first server or member object.
  varnex::loadComponents();
  app::registerApplicationClasses();
  server::qxServer::setErrorRoutine(app::ErrorHandler);
}

std::string selfExecutable() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length. The link
  // names the running binary whatever argv[0] or the working directory is.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, size_t(n));
}

// Blocks SIGINT and SIGTERM in every thread and returns when one arrives.
void blockStopSignals(sigset_t& set) {
  // Fills the caller's set, which is later given to sigwait, and returns at once. Threads inherit
  // the mask of the thread that creates them, so this has to run before the first one starts. A
  // signal that arrives during start-up stays pending until sigwait takes it.
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
}

// Runs the HTTP front until a stop signal. Settings come from the start directory first, then from
// the command line; fileFrontOnly has the last word on the mode.
int serve(int argc, char** argv, bool fileFrontOnly) {
  Options o = parseOptions(argc, argv, 2, {"port", "host", "workers", "mode", "home", "sample-members"});
  // The comma expression prints the usage and then yields 2, the exit code for a wrong command
  // line. Failures after that return 1 in the same style.
  if (!o.ok) return std::fputs(kUsage, stderr), 2;
  int sampleMembers = app::kSampleMembers;
  if (!parseNumber(o, "sample-members", sampleMembers, 1, 1000000)) return 2;
  // Before anything can start a thread, so that every thread leaves the stop signals to sigwait.
  sigset_t stopSignals;
  blockStopSignals(stopSignals);
  std::string error;
  auto home = app::prepareStartDirectory(o.get("home", "."), &error, sampleMembers);
  if (!home) return std::fprintf(stderr, "rostavia: %s\n", error.c_str()), 1;

  connector::Config config = home->connectorConfig;
  if (o.has("host")) config.host = o.get("host");
  // Port 0 lets the system choose a free port, which is why the message below prints front->port()
  // and not config.port.
  if (!parseNumber(o, "port", config.port, 0, 65535)) return 2;
  if (!parseNumber(o, "workers", config.poolSize, 1, 1024)) return 2;
  if (o.has("mode") && !connector::parseMode(o.get("mode"), config.mode))
    return std::fprintf(stderr, "rostavia: --mode is workers, threads or file\n"), 2;
  // Comes after --mode is read, so the connector command stays in file mode whatever valid mode
  // was named.
  if (fileFrontOnly) config.mode = connector::Mode::File;

  loadApplication();

  // Created before the backends because two of them are given a pointer to its error log.
  auto front = std::make_unique<connector::Connector>(config);
  switch (config.mode) {
    case connector::Mode::Workers: {
      connector::WorkerBackend::Options w;
      // The child's command line: this binary again, with the prepared home path, which ends up in
      // runWorker.
      w.argv = {selfExecutable(), "worker", "--home", home->path};
      w.size = config.poolSize;
      w.recycleAfter = config.recycleAfter;
      // The setting is in seconds and this field in milliseconds, so 30 becomes 30000. The file
      // backend gets the same conversion, the thread backend the plain value.
      w.requestTimeoutMs = config.requestTimeout * 1000;
      w.log = &front->errorLog();
      auto backend = std::make_unique<connector::WorkerBackend>(std::move(w));
      if (!backend->ok()) return std::fprintf(stderr, "rostavia: no worker could be started\n"), 1;
      front->setBackend(std::move(backend));
      break;
    }
    case connector::Mode::Threads: {
      auto backend = std::make_unique<connector::ThreadBackend>(makeServer, home->path, config.poolSize,
                                                                config.requestTimeout);
      if (!backend->ok()) return std::fprintf(stderr, "Varnex Error: Unable to load Varnex Server\n"), 1;
      front->setBackend(std::move(backend));
      break;
    }
    case connector::Mode::File: {
      auto backend = std::make_unique<connector::FileBackend>(config.tempDirectory, config.fileTemplate,
                                                              config.requestTimeout * 1000, &front->errorLog());
      if (!backend->ok()) return std::fprintf(stderr, "rostavia: cannot prepare %s\n", config.tempDirectory.c_str()), 1;
      front->setBackend(std::move(backend));
      break;
    }
  }
  // The front starts after its backend is set and checked, so a failed backend ends the command
  // before a port is opened here.
  if (!front->start(&error)) return std::fprintf(stderr, "rostavia: %s\n", error.c_str()), 1;
  auto housekeeping = startHousekeeping(home->path);
  // Both certificate and key must be set for the message to say https.
  bool tls = !config.tlsCertificate.empty() && !config.tlsKey.empty();
  std::printf("rostavia: serving %s on %s://%s:%d/ (%s, %d %s)\n", home->path.c_str(), tls ? "https" : "http",
              config.host.c_str(),
              front->port(), connector::modeName(config.mode), config.poolSize,
              config.mode == connector::Mode::Threads ? "threads" : "workers");
  if (!app::anyMemberCanLogIn(home->path))
    std::fprintf(stderr, "rostavia: no member can log in yet; set a password with: %s passwd DEMO --home %s\n",
                 argv[0], home->path.c_str());
  // Output to a pipe or file is buffered, and the wait below would hold the line back until the
  // program ends.
  std::fflush(stdout);
  int sig = 0;
  sigwait(&stopSignals, &sig);
  // Housekeeping ends before the front is stopped, the reverse of the order they were started in.
  housekeeping.reset();
  front->stop();
  return 0;
}

// Runs one server that polls the temp directory for request files. The event loop has the main
// thread, and a second thread waits for the stop signal.
int runServer(int argc, char** argv) {
  Options o = parseOptions(argc, argv, 2, {"home", "temp", "template", "interval"});
  if (!o.ok) return std::fputs(kUsage, stderr), 2;
  sigset_t stopSignals;
  blockStopSignals(stopSignals);
  std::string error;
  auto home = app::prepareStartDirectory(o.get("home", "."), &error);
  if (!home) return std::fprintf(stderr, "rostavia: %s\n", error.c_str()), 1;
  int interval = 200;
  if (!parseNumber(o, "interval", interval, 1, 3600000)) return 2;
  // Without --temp this is the directory the file mode front uses for the same home, so the two
  // processes meet there.
  std::string temp = o.get("temp", home->connectorConfig.tempDirectory);
  if (!connector::makePrivateDirectory(temp)) return std::fprintf(stderr, "rostavia: cannot prepare %s\n", temp.c_str()), 1;

  loadApplication();
  auto housekeeping = startHousekeeping(home->path);
  host::sys::EventLoop loop;
  // Turns a stop signal into loop.stop(). It uses loop and stopSignals by reference, so it must be
  // joined before they go out of scope.
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    loop.stop();
  });
  int rc = 0;
  {
    // The inner block destroys the server, then the scope, then the runtime, all while the event
    // loop the server points to still exists.
    host::Runtime runtime;
    host::RuntimeScope scope(runtime);
    auto s = makeServer();
    s->lShowServerForm = false;
    s->setStartPath(home->path);
    s->setEventLoop(&loop);
    s->cTempFilePath = host::sys::addTrailingSeparator(host::sys::fullPath(temp));
    s->cFileTemplate = o.get("template", home->connectorConfig.fileTemplate);
    s->nTimerInterval = interval;
    if (!s->Init()) {
      std::fprintf(stderr, "Varnex Error: Unable to load Varnex Server\n");
      rc = 1;
    } else {
      // What the command line names wins over the settings file that Init read.
      if (o.has("temp")) s->cTempFilePath = host::sys::addTrailingSeparator(host::sys::fullPath(temp));
      if (o.has("template")) s->cFileTemplate = o.get("template");
      if (o.has("interval")) s->SetTimerInterval(interval);
      std::printf("rostavia: server %s polling %s for %s*.TMP\n", s->cServerID.c_str(), s->cTempFilePath.c_str(),
                  s->cFileTemplate.c_str());
      std::fflush(stdout);
      loop.run();
    }
    runtime.release("goVXServer");
  }
  // After a failed Init no signal may ever come and the join would hang. SIGTERM is blocked in all
  // threads, so it waits for sigwait and does not kill the process, and rc stays 1.
  if (rc != 0) ::kill(::getpid(), SIGTERM);  // lets the stopper thread finish
  stopper.join();
  return rc;
}

// The child side of worker mode. It prints no usage, since it is started by the worker backend and
// not typed by a user.
int runWorker(int argc, char** argv) {
  Options o = parseOptions(argc, argv, 2, {"home"});
  if (!o.ok) return 2;
  ::signal(SIGPIPE, SIG_IGN);
  // The connector stops workers by closing their socket; an interrupt meant for it is not ours.
  ::signal(SIGINT, SIG_IGN);
  loadApplication();
  connector::ServerSlot slot(makeServer, o.get("home", "."));
  if (!slot.ok()) return 1;
  // Descriptor 3, the first after the standard three, must already be open when this process
  // starts. The exit code is what serveFrames returns.
  return connector::serveFrames(3, [&](std::string& message) { return slot.processHit(message); });
}

// Prints "user:hash" for the connector's user file; the password comes from standard input so
// it never shows in a process list or shell history.
// Reads one line from standard input; a prompt first when it is a terminal, without echo.
std::string readPassword(const char* prompt) {
  bool tty = ::isatty(0);
  struct termios old {};
  if (tty) {
    // The prompt goes to standard error, so that webuser's standard output holds nothing but the
    // user file line.
    std::fprintf(stderr, "%s", prompt);
    ::tcgetattr(0, &old);
    struct termios quiet = old;
    // Clearing ECHO alone leaves the terminal in line mode, so backspace still works while typing.
    quiet.c_lflag &= ~tcflag_t(ECHO);
    ::tcsetattr(0, TCSANOW, &quiet);
  }
  std::string password;
  // An int, because a char could not tell EOF from a byte of 0xFF.
  int ch;
  while ((ch = std::getchar()) != EOF && ch != '\n') password += char(ch);
  // Input with Windows line ends arrives as "abc\r" and becomes "abc". Blanks are kept.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  if (tty) {
    ::tcsetattr(0, TCSANOW, &old);
    // The user's Enter was not echoed, so the cursor is still on the prompt's line.
    std::fprintf(stderr, "\n");
  }
  return password;
}

// rostavia passwd USERID: the member table keeps only the password's hash.
int memberPasswd(int argc, char** argv) {
  // The count is tested first, so argv[2] exists when it is read. A leading dash means the user id
  // was left out, as in "passwd --home DIR".
  if (argc < 3 || argv[2][0] == '-') return std::fputs(kUsage, stderr), 2;
  Options o = parseOptions(argc, argv, 3, {"home"});
  if (!o.ok) return std::fputs(kUsage, stderr), 2;
  std::string error;
  auto home = app::prepareStartDirectory(o.get("home", "."), &error);
  if (!home) return std::fprintf(stderr, "rostavia: %s\n", error.c_str()), 1;
  std::string password = readPassword("New password: ");
  // Hashing trims the password, so one of blanks alone would be stored as the hash of empty text.
  if (host::trim(password).empty()) return std::fprintf(stderr, "rostavia: empty password, nothing changed\n"), 1;
  loadApplication();
  // The member object opens its table through the current runtime, so the scope must be in place
  // before the object is used.
  host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  auto member = host::make<app::DRAV_Member>();
  // Replaces the constructor's "./data/". The file name is appended directly, so the closing slash
  // is needed, and home->path must end with one too.
  member->cDataPath = home->path + "data/";
  // SetPassword compares user ids trimmed and without regard to case, and changes the first match.
  // With no match it sets the message printed here.
  if (!member->CreateTable() || !member->SetPassword(argv[2], password))
    return std::fprintf(stderr, "rostavia: %s\n", member->cErrorMsg.c_str()), 1;
  std::printf("rostavia: password of %s set\n", argv[2]);
  return 0;
}

// A colon separates name and hash in the output line, so a name containing one is refused, as is
// an empty name.
int webUserPasswd(int argc, char** argv) {
  if (argc != 3 || std::strchr(argv[2], ':') || argv[2][0] == '\0') return std::fputs(kUsage, stderr), 2;
  std::string password = readPassword("Password: ");
  if (password.empty()) return std::fprintf(stderr, "rostavia: empty password\n"), 1;
  std::string hash = connector::hashPassword(password);
  if (hash.empty()) return std::fprintf(stderr, "rostavia: this system cannot make yescrypt hashes\n"), 1;
  std::printf("%s:%s\n", argv[2], hash.c_str());
  return 0;
}

}  // namespace

// Each command gets the whole argument list and skips the program and command names itself.
int main(int argc, char** argv) {
  host::sys::keepFreedHeap();
  if (argc < 2) return std::fputs(kUsage, stderr), 2;
  std::string command = argv[1];
  if (command == "serve") return serve(argc, argv, false);
  if (command == "connector") return serve(argc, argv, true);
  if (command == "server") return runServer(argc, argv);
  if (command == "worker") return runWorker(argc, argv);
  if (command == "passwd") return memberPasswd(argc, argv);
  if (command == "webuser") return webUserPasswd(argc, argv);
  std::fputs(kUsage, stderr);
  return 2;
}
