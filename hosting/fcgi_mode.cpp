// fcgi: the application as a FastCGI application server behind a web server (nginx, or any
// FastCGI front). A master opens the listening socket and keeps a pool of responder processes
// on it; each responder takes one request at a time and runs it through its own server, the
// page handed over whole (hosting/fastcgi_page.h). A responder still busy past the request time
// limit is ended and replaced; SIGTERM lets the requests in progress finish, then stops.
#include <fcgiapp.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "connector/server_slot.h"
#include "host/sys/path.h"
#include "host/sys/service_notify.h"
#include "hosting/fastcgi_page.h"
#include "hosting/program.h"
#include "hosting/program_modes.h"
#include "script/page_temp_files.h"

extern char** environ;

namespace hosting {
namespace {

constexpr int kDrainSeconds = 10;  // requests in progress get this long to finish at a stop
constexpr int kBacklog = 256;
constexpr int kFailedStartsToGiveUp = 5;

std::string selfProgram() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

// Another process answers on the socket path.
bool socketInUse(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  bool used = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return used;
}

int boundPort(int fd) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) return -1;
  return ntohs(a.sin_port);
}

struct Responder {
  std::chrono::steady_clock::time_point started;
};

pid_t spawnResponder(const std::vector<std::string>& args, int listenFd) {
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  // FastCGI's convention: the listening socket is the responder's standard input.
  posix_spawn_file_actions_adddup2(&files, listenFd, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGCHLD);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, args[0].c_str(), &files, &attributes, argv.data(), environ) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  return pid;
}

volatile sig_atomic_t gStopping = 0;

void stopResponder(int) {
  gStopping = 1;
  FCGX_ShutdownPending();
}

}  // namespace

int fcgiMode(const Application& app, const CommandLine& options) {
  const char* name = app.name.c_str();
  int port = -1, workers = -1, timeout = -1;
  if (!options.number("port", port, 0, 65535)) return 2;
  if (!options.number("workers", workers, 1, 1024)) return 2;
  if (!options.number("timeout", timeout, 0, 86400)) return 2;
  const std::string socketPath = options.get("socket");
  if (socketPath.empty() == (port < 0))
    return std::fprintf(stderr, "%s: fcgi listens on --socket PATH or on --port N, one of them\n",
                        name),
           2;
  if (!socketPath.empty() && socketPath.size() >= sizeof(sockaddr_un::sun_path))
    return std::fprintf(stderr, "%s: the socket path is too long\n", name), 2;

  sigset_t signals;
  blockStopSignals(signals);
  sigaddset(&signals, SIGCHLD);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  std::string error;
  auto home = app.prepareStartDirectory(options.get("home", "."), options, &error);
  if (!home) {
    if (!error.empty()) std::fprintf(stderr, "%s: %s\n", name, error.c_str());
    return error.empty() ? 2 : 1;
  }
  const connector::Config& config = home->connectorConfig;
  if (workers < 0) workers = config.poolSize;
  if (timeout < 0) timeout = config.requestTimeout;

  if (FCGX_Init() != 0) return std::fprintf(stderr, "%s: FastCGI cannot start\n", name), 1;
  std::string address;
  if (!socketPath.empty()) {
    struct stat st;
    if (::lstat(socketPath.c_str(), &st) == 0) {
      if (!S_ISSOCK(st.st_mode))
        return std::fprintf(stderr, "%s: %s exists and is not a socket\n", name,
                            socketPath.c_str()),
               1;
      if (socketInUse(socketPath))
        return std::fprintf(stderr, "%s: %s is in use\n", name, socketPath.c_str()), 1;
      ::unlink(socketPath.c_str());  // left behind by a program that ended without cleaning up
    }
    address = socketPath;
  } else {
    address = options.get("host", "127.0.0.1") + ":" + std::to_string(port);
  }
  int listenFd = FCGX_OpenSocket(address.c_str(), kBacklog);
  if (listenFd < 0)
    return std::fprintf(stderr, "%s: cannot listen on %s: %s\n", name, address.c_str(),
                        std::strerror(errno)),
           1;
  // The front runs as an account of its own: owner and group may connect, nobody else.
  if (!socketPath.empty()) ::chmod(socketPath.c_str(), 0660);
  std::string where = socketPath.empty() ? options.get("host", "127.0.0.1") + ":" +
                                               std::to_string(boundPort(listenFd))
                                         : "unix:" + socketPath;

  const std::vector<std::string> args = {selfProgram(), "fcgi-responder",
                                         "--home",      home->path,
                                         "--temp",      config.tempDirectory,
                                         "--timeout",   std::to_string(timeout),
                                         "--max-body",  std::to_string(config.maxBodySize),
                                         "--ini",       config.iniFile};
  std::map<pid_t, Responder> pool;
  auto spawn = [&] {
    pid_t pid = spawnResponder(args, listenFd);
    if (pid > 0) pool[pid] = {std::chrono::steady_clock::now()};
    return pid > 0;
  };
  for (int i = 0; i < workers; ++i)
    if (!spawn()) return std::fprintf(stderr, "%s: no responder could be started\n", name), 1;
  auto housekeeping = startHousekeeping(app, home->path);
  std::printf("%s: serving %s over FastCGI on %s (%d responders, %d s per request)\n", name,
              home->path.c_str(), where.c_str(), workers, timeout);
  std::fflush(stdout);
  host::sys::notifyServiceManager("READY=1");

  int failedStarts = 0;
  int exitCode = 0;
  for (;;) {
    int sig = 0;
    sigwait(&signals, &sig);
    if (sig != SIGCHLD) break;
    int status = 0;
    pid_t pid;
    while ((pid = ::waitpid(-1, &status, WNOHANG)) > 0) {
      auto it = pool.find(pid);
      if (it == pool.end()) continue;
      bool early = std::chrono::steady_clock::now() - it->second.started < std::chrono::seconds(2);
      pool.erase(it);
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
        std::fprintf(stderr,
                     "%s: a responder ran past the request time limit (%d s) and was "
                     "replaced\n",
                     name, timeout);
      else
        std::fprintf(stderr, "%s: a responder ended (%s %d) and was replaced\n", name,
                     WIFSIGNALED(status) ? "signal" : "status",
                     WIFSIGNALED(status) ? WTERMSIG(status) : WEXITSTATUS(status));
      failedStarts = early ? failedStarts + 1 : 0;
      if (failedStarts >= kFailedStartsToGiveUp) break;
      if (early) std::this_thread::sleep_for(std::chrono::milliseconds(200));
      spawn();
    }
    if (failedStarts >= kFailedStartsToGiveUp) {
      std::fprintf(stderr, "%s: responders end as soon as they start; stopping\n", name);
      exitCode = 1;
      break;
    }
  }
  host::sys::notifyServiceManager("STOPPING=1");
  // The responders finish the request each is serving and end; the slow ones are cut off.
  for (const auto& [pid, r] : pool) ::kill(pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kDrainSeconds);
  while (!pool.empty() && std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t pid = ::waitpid(-1, &status, WNOHANG);
    if (pid > 0)
      pool.erase(pid);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const auto& [pid, r] : pool) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  housekeeping.reset();
  ::close(listenFd);
  if (!socketPath.empty()) ::unlink(socketPath.c_str());
  return exitCode;
}

int fcgiResponderMode(const Application& app, const CommandLine& options) {
  int timeout = 0, maxBody = 0;
  if (!options.number("timeout", timeout, 0, 86400)) return 2;
  if (!options.number("max-body", maxBody, 0, INT_MAX)) return 2;
  // The master stops responders with SIGTERM; an interrupt at the terminal is the master's.
  ::signal(SIGINT, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  struct sigaction stop {};
  stop.sa_handler = stopResponder;  // no SA_RESTART: a waiting accept returns
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGTERM, &stop, nullptr);
  // A responder does not outlive its master (which may have been killed outright): it would go
  // on holding the socket that a new master is to take over.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() == 1) return 0;

  loadApplication(app);
  if (options.has("temp")) setPageTempRoot(options.get("temp"));
  const std::string home = options.get("home", ".");
  connector::ServerSlot slot(app.makeServer, home);
  if (!slot.ok()) return 1;
  FastCgiLimits limits;
  limits.maxBodySize = size_t(maxBody);
  limits.vxConfig = options.get("ini");
  limits.documentRoot = host::sys::fullPath(options.get("root", home + "/wwwroot"));

  if (FCGX_Init() != 0) return 1;
  FCGX_Request request;
  FCGX_InitRequest(&request, 0, 0);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  while (!gStopping && FCGX_Accept_r(&request) >= 0) {
    // A stop waits for the request in progress; the time limit does not.
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    ::alarm(unsigned(timeout));
    slot.run([&](server::qxServer& server) { serveFastCgiRequest(server, request, limits); });
    FCGX_Finish_r(&request);
    ::alarm(0);
    pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
  }
  return 0;
}

}  // namespace hosting
