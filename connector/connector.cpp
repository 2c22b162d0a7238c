// The libmicrohttpd front: its settings, the listening socket, the network threads and their
// daemons, started and stopped.
#include "connector/connector.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "connector/client_address.h"
#include "connector/intake.h"
#include "connector/request_body.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"

namespace connector {

Connector::Connector(Config config)
    : config_(std::move(config)), bodyBudget_(config_.bodyMemoryBudget, config_.bodyFileBudget) {
  documentRoot_ = host::sys::fullPath(config_.documentRoot.empty() ? "." : config_.documentRoot);
  while (documentRoot_.size() > 1 && documentRoot_.back() == '/') documentRoot_.pop_back();
  documentRootReal_ = realPath(documentRoot_);
  executablePath_ = realPath("/proc/self/exe");
  errorLog_.setDirectory(config_.tempDirectory);
  requireAuth_ = config_.requireAuth;
  if (!config_.userFile.empty() && !users_.load(config_.userFile))
    errorLog_.write("cannot read the user file " + config_.userFile);
}

Connector::~Connector() { stop(); }

void Connector::setBackend(std::unique_ptr<Backend> backend) { backend_ = std::move(backend); }

namespace {

// A listening socket on the address; port 0 picks a free one.
int listenOn(const sockaddr* addr, socklen_t len) {
  int fd = ::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (addr->sa_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  if (::bind(fd, addr, len) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int boundPort(int fd) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
  return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
}

}  // namespace

bool Connector::start(std::string* error) {
  auto fail = [&](std::string why) {
    stop();
    if (error) *error = std::move(why);
    return false;
  };
  if (!backend_) return fail("no backend");
  sockaddr_in6 addr6{};
  sockaddr_in addr4{};
  sockaddr* addr = nullptr;
  socklen_t addrLen = 0;
  // Turbo: the library reads and writes a socket as soon as it can instead of waiting for the
  // next readiness round, which saves an epoll round per request.
  unsigned flags = MHD_USE_EPOLL | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG |
                   MHD_USE_NO_LISTEN_SOCKET;
  if (inet_pton(AF_INET, config_.host.c_str(), &addr4.sin_addr) == 1) {
    addr4.sin_family = AF_INET;
    addr4.sin_port = htons(uint16_t(config_.port));
    addr = reinterpret_cast<sockaddr*>(&addr4);
    addrLen = sizeof addr4;
  } else if (inet_pton(AF_INET6, config_.host.c_str(), &addr6.sin6_addr) == 1) {
    addr6.sin6_family = AF_INET6;
    addr6.sin6_port = htons(uint16_t(config_.port));
    addr = reinterpret_cast<sockaddr*>(&addr6);
    addrLen = sizeof addr6;
    flags |= MHD_USE_IPv6;
  } else {
    return fail("not a numeric address: " + config_.host);
  }
  bool tls = !config_.tlsCertificate.empty() && !config_.tlsKey.empty();
  if (tls) {
    tlsCert_ = host::sys::readFile(config_.tlsCertificate).value_or("");
    tlsKey_ = host::sys::readFile(config_.tlsKey).value_or("");
    if (tlsCert_.empty() || tlsKey_.empty()) return fail("cannot read the TLS certificate or key");
    if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
      return fail("this libmicrohttpd has no TLS");
    flags |= MHD_USE_TLS;
  }
  // The memory pool of a connection holds its request line and headers; a request that does not
  // fit is answered with 431 by the library.
  size_t pool = std::max<size_t>(config_.maxHeaderSize, 4096);
  // By default one network thread per core; when the pages run in other processes, which need
  // the cores as much, one per two: each thread then has more connections to serve between
  // waits, and sleeps and wakes less often per request.
  unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 64u);
  int networkThreads = config_.networkThreads > 0 ? std::min(config_.networkThreads, 256)
                       : backend_->isAsync()      ? int((cores + 1) / 2)
                                                  : int(cores);
  stopping_ = false;
  if (!config_.tempDirectory.empty()) removeStaleBodyFiles(config_.tempDirectory);
  backend_->bodyWait = std::chrono::seconds(std::max(1, config_.requestTimeout));
  if (!backend_->runsInline() && !backend_->isAsync())
    for (int i = 0; i < config_.effectivePoolSize(); ++i)
      dispatchers_.emplace_back([this] { dispatchLoop(); });
  listenFd_ = listenOn(addr, addrLen);
  if (listenFd_ < 0)
    return fail("cannot listen on " + config_.host + ":" + std::to_string(config_.port));
  port_ = boundPort(listenFd_);
  for (int i = 0; i < networkThreads; ++i) {
    // Connection counts are kept across threads by admit(); the library's own limit only
    // stands behind it.
    MHD_OptionItem opts[] = {
        {MHD_OPTION_CONNECTION_LIMIT, config_.maxConnections, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, config_.connectionTimeout, nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(pool), nullptr},
        {MHD_OPTION_URI_LOG_CALLBACK, intptr_t(&uriLog), nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&completed), this},
        {MHD_OPTION_NOTIFY_CONNECTION, intptr_t(&notifyConnection), this},
        {tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, 0, const_cast<char*>(tlsCert_.c_str())},
        {tls ? MHD_OPTION_HTTPS_MEM_KEY : MHD_OPTION_END, 0, const_cast<char*>(tlsKey_.c_str())},
        {MHD_OPTION_END, 0, nullptr},
    };
    MHD_Daemon* d = MHD_start_daemon(flags, 0, nullptr, nullptr, &access, this, MHD_OPTION_ARRAY,
                                     opts, MHD_OPTION_END);
    auto loop = std::make_unique<NetworkLoop>();
    if (!d) return fail("cannot serve on " + config_.host + ":" + std::to_string(port_));
    if (!loop->ok() || !loop->setDaemon(d)) {
      MHD_stop_daemon(d);
      return fail("cannot start a network thread");
    }
    // Without it every request of a page the server answers looks for a file first.
    loop->setMissingFiles(std::make_unique<MissingFiles>(documentRoot_, documentRootReal_));
    loops_.push_back(std::move(loop));
  }
  for (auto& loop : loops_) loop->start(backend_.get(), config_.requestTimeout * 1000);
  acceptor_ = std::thread([this] { acceptLoop(); });
  watchStop_ = false;
  watchdog_ = std::thread([this] { watchHeaders(); });
  return true;
}

void Connector::stop() {
  // The loops answer what they wait for (a bounded while), then what is left is ended; the
  // dispatchers finish what is queued and resume those connections before the daemons go,
  // which must find no connection suspended.
  {
    std::lock_guard lock(queueMutex_);
    stopping_ = true;
  }
  if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);  // ends the acceptor's wait
  if (acceptor_.joinable()) acceptor_.join();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  for (auto& loop : loops_) loop->stop();
  for (auto& loop : loops_) loop->join();
  if (backend_) backend_->abandonCalls();
  queued_.notify_all();
  for (auto& t : dispatchers_) t.join();
  dispatchers_.clear();
  for (auto& loop : loops_) {
    if (MHD_Daemon* d = loop->daemon()) MHD_stop_daemon(d);
  }
  loops_.clear();
  {
    std::lock_guard lock(watchMutex_);
    watchStop_ = true;
  }
  watchWake_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
}

}  // namespace connector
