// The libmicrohttpd front: request intake, limits, routing, the message and the reply.
#include "connector/connector.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "connector/content_types.h"
#include "connector/pages.h"
#include "connector/reply.h"
#include "connector/worker_backend.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "http/url_coding.h"
#include "http/wire.h"

namespace connector {

struct Connector::Request {
  std::string rawUri;
  RequestBody body;
  bool started = false;
  bool answered = false;  // a response was queued before the body arrived
  // Set while the request waits for its backend call (the connection is suspended).
  MHD_Connection* connection = nullptr;
  NetworkLoop* loop = nullptr;  // the connection's, woken when a dispatcher has answered it
  http::Request request;
  bool dispatched = false;
  BackendResult result;
};

namespace {

// Every VX* extension is the server's (pages, templates); the others are its entry points.
constexpr std::string_view kScriptExtensions[] = {"drav", "hcb", "qxsoap"};

// ext in lower case, as are the lists.
bool isScriptMapped(std::string_view e, const std::vector<std::string>& more) {
  if (e.rfind("vx", 0) == 0) return true;
  for (auto s : kScriptExtensions)
    if (e == s) return true;
  for (const auto& s : more)
    if (e == s) return true;
  return false;
}

// The code a page script leaves beside its page and the compile listing are the page's source:
// never served, and not handed on either (a template expansion would echo them).
bool isPageSource(std::string_view e) {  // e in lower case
  return e == "vxt" || e == "err";
}

bool endsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && http::toLower(s.substr(s.size() - suffix.size())) == suffix;
}

// The connector's own pages, written as reply text; every reply gets the safety headers.
MHD_Result queueText(MHD_Connection* c, std::string replyText, bool secureTransport = false) {
  Reply r = http::decodeReply(std::move(replyText));
  addSafetyHeaders(r, secureTransport);
  return queueReply(c, std::move(r));
}

MHD_Result queueError(MHD_Connection* c, int status, const char* reason, std::string_view message,
                      std::string_view extra = {}) {
  return queueText(c, errorReply(status, reason, message, extra));
}

// Collects the server variables into the request value, or, for a backend that sends them
// across a process boundary, straight into their text form.
struct VariableSink {
  http::Request* request = nullptr;
  http::MessageBuilder* text = nullptr;
  void add(std::string_view name, std::string_view value) const {
    if (text)
      text->add(name, value);
    else
      request->add(name, value);
  }
};

struct HeaderCollector {
  VariableSink sink;
  std::string allHttp;
  std::string name;  // reused for every header
};

MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, size_t keySize,
                         const char* value, size_t valueSize) {
  auto* h = static_cast<HeaderCollector*>(cls);
  if (!key) return MHD_YES;
  std::string& name = h->name;
  name.assign("HTTP_");
  for (size_t i = 0; i < keySize; ++i) {
    char ch = key[i];
    name += (ch == '-') ? '_' : (ch >= 'a' && ch <= 'z') ? char(ch - 'a' + 'A') : ch;
  }
  // Credentials never reach the application: REMOTE_USER says who was verified.
  if (name == "HTTP_AUTHORIZATION" || name == "HTTP_PROXY_AUTHORIZATION") return MHD_YES;
  std::string_view v = value ? std::string_view(value, valueSize) : std::string_view();
  if (!h->allHttp.empty()) h->allHttp += '\n';
  h->allHttp.append(name).append(1, ':').append(v);
  h->sink.add(name, v);
  return MHD_YES;
}

void* uriLog(void*, const char* uri, MHD_Connection*) {
  auto* r = new Connector::Request;
  r->rawUri = uri ? uri : "";
  return r;
}

void completed(void* cls, MHD_Connection* c, void** conCls, MHD_RequestTerminationCode) {
  delete static_cast<Connector::Request*>(*conCls);
  *conCls = nullptr;
  static_cast<Connector*>(cls)->requestCompleted(c);
}

void notifyConnection(void* cls, MHD_Connection* c, void** socketContext,
                      MHD_ConnectionNotificationCode code) {
  auto* self = static_cast<Connector*>(cls);
  if (code == MHD_CONNECTION_NOTIFY_STARTED)
    self->connectionStarted(c, socketContext);
  else
    self->connectionClosed(c);
}

MHD_Result access(void* cls, MHD_Connection* c, const char* url, const char* method,
                  const char* version, const char* uploadData, size_t* uploadSize, void** conCls) {
  auto* self = static_cast<Connector*>(cls);
  auto* r = static_cast<Connector::Request*>(*conCls);
  if (!r) return MHD_NO;
  if (!r->started) {
    r->started = true;
    self->headersComplete(c);
    const char* cl =
        MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    size_t expected = 0;
    // Without a length a body comes in chunks, and its size is known only at its end.
    bool sizeKnown = MHD_lookup_connection_value(c, MHD_HEADER_KIND,
                                                 MHD_HTTP_HEADER_TRANSFER_ENCODING) == nullptr;
    if (cl) {
      char* end = nullptr;
      unsigned long long n = std::strtoull(cl, &end, 10);
      if (!end || *end != '\0' || n > self->config().maxBodySize) {
        r->answered = true;
        return queueError(c, 413, "Payload Too Large",
                          "The request body is larger than this server accepts (" +
                              std::to_string(self->config().maxBodySize) + " bytes).");
      }
      expected = size_t(n);
      sizeKnown = true;
    }
    if (!r->body.begin(self->bodyBudget(), self->config().bodyFileThreshold,
                       self->config().tempDirectory, expected, sizeKnown)) {
      r->answered = true;
      return queueError(c, 503, "Service Unavailable",
                        "The server has no room for this request body now. Please try again.",
                        "Retry-After: 5\r\n");
    }
    if (expected > 0 || !sizeKnown) self->bodyStarted(c);
    return MHD_YES;
  }
  if (*uploadSize > 0) {
    if (r->answered) {
      *uploadSize = 0;
      return MHD_YES;
    }
    if (r->body.size() + *uploadSize > self->config().maxBodySize)
      return MHD_NO;  // chunked overflow: close
    // No room left for a body that grew in chunks: the connection closes.
    if (!r->body.append(std::string_view(uploadData, *uploadSize))) return MHD_NO;
    self->bodyReceived(c, *uploadSize);
    *uploadSize = 0;
    return MHD_YES;
  }
  if (r->answered) return MHD_YES;
  if (r->dispatched) return self->answer(c, *r) ? MHD_YES : MHD_NO;
  self->bodyComplete(c);
  return self->handle(c, *r, url, method, version) ? MHD_YES : MHD_NO;
}

// The text form of a client's address; the same for its admission and its release.
std::string addressText(const sockaddr* sa, int* port = nullptr) {
  char buf[INET6_ADDRSTRLEN] = {};
  int p = 0;
  if (sa->sa_family == AF_INET) {
    auto* in = reinterpret_cast<const sockaddr_in*>(sa);
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    p = ntohs(in->sin_port);
  } else if (sa->sa_family == AF_INET6) {
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
    inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
    p = ntohs(in6->sin6_port);
  }
  if (port) *port = p;
  return buf;
}

std::string clientAddress(MHD_Connection* c, int* port) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  *port = 0;
  return info && info->client_addr ? addressText(info->client_addr, port) : std::string();
}

bool isLoopback(const std::string& address) {
  return address.rfind("127.", 0) == 0 || address == "::1" || address.rfind("::ffff:127.", 0) == 0;
}

std::string realPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

}  // namespace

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

void Connector::release(const std::string& address) {
  std::lock_guard lock(admitMutex_);
  if (auto it = perClient_.find(address); it != perClient_.end() && --it->second <= 0)
    perClient_.erase(it);
  --connections_;
}

void Connector::acceptLoop() {
  // One thread accepts, so connections are admitted in the order they came; they go to the
  // network threads in turn.
  size_t next = 0;
  while (!stopping_) {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    int fd =
        ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&a), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) break;
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // Sleeps until a client connects; the stop's shutdown of the socket ends the wait.
        pollfd p{listenFd_, POLLIN, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      // Out of descriptors or memory: let a moment pass instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    std::string address = addressText(reinterpret_cast<const sockaddr*>(&a));
    if (!admit(address)) {
      ::close(fd);
      continue;
    }
    NetworkLoop& loop = *loops_[next++ % loops_.size()];
    loop.adopt(fd, a, len, [this, address] { release(address); });
  }
}

bool Connector::admit(const std::string& address) {
  std::lock_guard lock(admitMutex_);
  int& mine = perClient_[address];
  if (mine >= int(config_.maxConnectionsPerClient) ||
      (connections_ >= int(config_.maxConnections) && !makeRoomFor(mine))) {
    if (mine == 0) perClient_.erase(address);
    return false;
  }
  ++connections_;
  ++mine;
  return true;
}

bool Connector::makeRoomFor(int held) {
  std::lock_guard lock(watchMutex_);
  HeaderWait* victim = nullptr;
  int victimCount = held + 1;
  for (auto& [connection, wait] : headerWaits_) {
    if (!wait->waiting) continue;
    auto it = perClient_.find(wait->address);
    int count = it == perClient_.end() ? 0 : it->second;
    if (count > victimCount || (victim && count == victimCount && wait->since < victim->since)) {
      victim = wait.get();
      victimCount = count;
    }
  }
  if (!victim) return false;
  // Its place is given back when the library has closed it; until then the count runs one over.
  ::shutdown(victim->fd, SHUT_RDWR);
  victim->waiting = false;
  return true;
}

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

namespace {
int64_t steadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

Connector::HeaderWait* Connector::headerWait(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<HeaderWait*>(info->socket_context) : nullptr;
}

void Connector::connectionStarted(MHD_Connection* c, void** socketContext) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (!info) return;
  auto wait = std::make_unique<HeaderWait>();
  wait->fd = int(info->connect_fd);
  int port = 0;
  wait->address = clientAddress(c, &port);
  wait->since = steadyNow();
  *socketContext = wait.get();
  std::lock_guard lock(watchMutex_);
  const bool first = headerWaits_.empty();
  headerWaits_[c] = std::move(wait);
  if (first) watchWake_.notify_one();
}

void Connector::headersComplete(MHD_Connection* c) {
  if (HeaderWait* w = headerWait(c)) w->waiting = false;
}

void Connector::bodyStarted(MHD_Connection* c) {
  if (HeaderWait* w = headerWait(c)) {
    w->bodyBytes = 0;
    w->bodySince = steadyNow();
    w->receiving = true;
  }
}

void Connector::bodyReceived(MHD_Connection* c, size_t bytes) {
  if (HeaderWait* w = headerWait(c)) w->bodyBytes.fetch_add(bytes, std::memory_order_relaxed);
}

void Connector::bodyComplete(MHD_Connection* c) {
  if (HeaderWait* w = headerWait(c)) w->receiving = false;
}

void Connector::requestCompleted(MHD_Connection* c) {
  if (HeaderWait* w = headerWait(c)) {
    w->since = steadyNow();
    w->waiting = true;
  }
}

void Connector::connectionClosed(MHD_Connection* c) {
  {
    std::lock_guard lock(watchMutex_);
    headerWaits_.erase(c);
  }
  int port = 0;
  release(clientAddress(c, &port));
}

void Connector::watchHeaders() {
  std::unique_lock lock(watchMutex_);
  while (!watchStop_) {
    // With no connection there is nothing to time: the first one wakes the watch.
    if (headerWaits_.empty())
      watchWake_.wait(lock, [&] { return watchStop_ || !headerWaits_.empty(); });
    else
      watchWake_.wait_for(lock, std::chrono::milliseconds(250));
    const int64_t now = steadyNow();
    const int64_t limit = now - int64_t(config_.headerTimeout) * 1000000000;
    const int64_t grace = int64_t(config_.minDataRateGrace) * 1000000000;
    for (auto& [connection, wait] : headerWaits_) {
      if (wait->waiting && wait->since <= limit) {
        // The library notices the shut socket and closes the connection in its own thread.
        ::shutdown(wait->fd, SHUT_RDWR);
        wait->waiting = false;
        continue;
      }
      if (config_.minDataRate <= 0 || !wait->receiving) continue;
      const int64_t elapsed = now - wait->bodySince;
      if (elapsed < grace) continue;
      if (double(wait->bodyBytes) < double(config_.minDataRate) * double(elapsed) / 1e9) {
        ::shutdown(wait->fd, SHUT_RDWR);
        wait->receiving = false;
      }
    }
  }
}

void Connector::dispatchLoop() {
  while (true) {
    Request* r = nullptr;
    {
      std::unique_lock lock(queueMutex_);
      queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      r = queue_.front();
      queue_.pop_front();
    }
    r->result = backend_->handleBody(std::move(r->request), r->body);
    NetworkLoop* loop = r->loop;
    MHD_resume_connection(r->connection);
    // The loop may sleep without a time-out: it answers once woken.
    if (loop) loop->wake();
  }
}

bool Connector::isAdmin(const std::string& user, const std::string& address) {
  if (isLoopback(address)) return true;
  if (user.empty()) return false;
  std::string accounts;
  {
    std::lock_guard lock(configMutex_);
    accounts = config_.adminAccount;
  }
  // Account names compared one by one, without regard to case or blanks.
  std::string wanted = http::toLower(user);
  std::string list = http::toLower(accounts);
  list.erase(std::remove(list.begin(), list.end(), ' '), list.end());
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (std::string_view(list).substr(start, end - start) == wanted) return true;
    start = end + 1;
  }
  return false;
}

std::string Connector::maintenance(std::string_view command, bool allowed) {
  if (!allowed)
    return errorReply(
        403, "Forbidden",
        "Maintenance commands are accepted from this machine or an administrator only.");
  std::string cmd = http::toLower(command);
  if (cmd == "release") {
    backend_->release();
    return "HTTP/1.1 200 OK\r\nContent-type: text/html\r\n\r\n<html><body>The servers were "
           "released.</body></html>\r\n";
  }
  if (cmd == "readsetupini") {
    std::lock_guard lock(configMutex_);
    Config next = config_;
    if (!config_.iniFile.empty() && next.load(config_.iniFile)) {
      // Only the keys that can change while serving are taken over.
      config_.adminAccount = next.adminAccount;
      config_.adminPage = next.adminPage;
      config_.exeFile = next.exeFile;
      config_.updateFile = next.updateFile;
      config_.requireAuth = next.requireAuth;
      requireAuth_ = next.requireAuth;
      config_.userFile = next.userFile;
      if (!config_.userFile.empty()) users_.load(config_.userFile);
    }
    return "HTTP/1.1 200 OK\r\nContent-type: text/html\r\n\r\n<html><body>The connector settings "
           "were read again.</body></html>\r\n";
  }
  return errorReply(400, "Bad Request", "Unknown maintenance command.");
}

int Connector::handle(MHD_Connection* c, Request& r, const char* url, const char* method,
                      const char* version) {
  std::string path = url ? url : "/";
  // The path arrives URL-decoded as a C string: an encoded NUL would cut it short, so the
  // request would be judged by a different name than the client sent.
  if (r.rawUri.find("%00") != std::string::npos && r.rawUri.find("%00") < r.rawUri.find('?'))
    return queueError(c, 400, "Bad Request", "The path holds a NUL byte.");
  // A load balancer's health check, before authentication: it carries no credentials and
  // learns only whether this node takes requests (no longer once it stops: it drains).
  if (path == "/_health") {
    if (backend_ && !stopping_)
      return queueText(
          c, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nCache-Control: no-store\r\n\r\nok\n");
    return queueText(c,
                     "HTTP/1.1 503 Service Unavailable\r\nContent-Type: "
                     "text/plain\r\nCache-Control: no-store\r\n\r\ndraining\n");
  }
  std::string query;
  if (size_t q = r.rawUri.find('?'); q != std::string::npos) query = r.rawUri.substr(q + 1);
  int clientPort = 0;
  std::string address = clientAddress(c, &clientPort);

  // Authentication: a verified user, or none; a wrong password is never passed on.
  std::string user;
  bool requireAuth = requireAuth_;
  const char* auth = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_AUTHORIZATION);
  std::string challenge = "WWW-Authenticate: Basic realm=\"" + config_.realm + "\"\r\n";
  if (auth) {
    auto verified = users_.verify(auth);
    if (!verified)
      return queueError(c, 401, "Unauthorized", "The user name or password is not correct.",
                        challenge);
    user = *verified;
  } else if (requireAuth) {
    return queueError(c, 401, "Unauthorized", "This server needs a user name and password.",
                      challenge);
  }

  bool viaDll = endsWithNoCase(path, "vx.dll");
  if (viaDll && http::toLower(query).rfind("_maintain~", 0) == 0)
    return queueText(c, maintenance(std::string_view(query).substr(10), isAdmin(user, address)));

  std::string physical = host::sys::fullPath(documentRoot_ + path);
  if (!host::sys::isInside(documentRoot_, physical))
    return queueError(c, 403, "Forbidden", "The path is outside the document root.");
  const std::string ext = http::toLower(host::sys::justExtension(path));
  if (isPageSource(ext)) return queueError(c, 403, "Forbidden", "This file is not served.");
  bool scripted = viaDll || isScriptMapped(ext, config_.serverExtensions);

  if (!scripted) {
    struct stat st;
    std::string file = physical;
    bool found = ::stat(file.c_str(), &st) == 0;
    const bool isDirectory = found && S_ISDIR(st.st_mode);
    if (isDirectory) {
      found = false;
      for (const char* index : {"index.htm", "index.html", "default.htm"}) {
        std::string candidate = host::sys::addTrailingSeparator(file) + index;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
          file = candidate;
          found = true;
          break;
        }
      }
      // A relative target, so the redirect stays on the host and scheme the client used.
      if (!found && path == "/" && !config_.homePage.empty() && method == std::string_view("GET")) {
        std::string target = config_.homePage;
        std::erase_if(target, [](char ch) { return ch == '\r' || ch == '\n'; });
        return queueText(
            c, "HTTP/1.1 302 Found\r\nLocation: " + target + "\r\nContent-Length: 0\r\n\r\n");
      }
    }
    if (found && S_ISREG(st.st_mode)) {
      // Symbolic links must not lead out of the document root either.
      std::string real = realPath(file);
      if (real.empty() || !host::sys::isInside(documentRootReal_, real))
        return queueError(c, 403, "Forbidden", "The path is outside the document root.");
      if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0)
        return queueError(c, 405, "Method Not Allowed", "Static files answer GET and HEAD only.",
                          "Allow: GET, HEAD\r\n");
      std::string_view type = contentTypeFor(host::sys::justExtension(file));
      http::Reply reply;
      reply.headers.emplace_back(
          MHD_HTTP_HEADER_CONTENT_TYPE,
          type.empty() ? std::string("application/octet-stream") : std::string(type));
      for (const auto& [name, value] : safetyHeaders()) reply.headers.emplace_back(name, value);
      reply.bodyFile = real;
      return queueReply(c, std::move(reply));
    }
    // A missing file of a static type is simply not there; anything else is the server's to
    // answer (its routing knows every other kind of request).
    if (!contentTypeFor(ext).empty() || isDirectory)
      return queueError(c, 404, "Not Found", "The requested file was not found.");
  }

  http::Request& request = r.request;
  const bool asText = backend_->isAsync();
  http::MessageBuilder text(asText ? 2048 : 0);
  if (!asText) request.variables.reserve(48);
  const VariableSink sink{&request, asText ? &text : nullptr};
  auto add = [&](std::string_view name, std::string_view value) { sink.add(name, value); };
  add("QUERY_STRING", query);
  add("REQUEST_METHOD", method ? method : "GET");
  add("SCRIPT_NAME", path);
  add("PATH_INFO", path);
  add("PHYSICAL_PATH", physical);
  add("PATH_TRANSLATED", physical);
  add("DOCUMENT_ROOT", documentRoot_);  // the server checks the files a request names against it
  add("SERVER_PROTOCOL", version ? version : "HTTP/1.1");
  add("SERVER_SOFTWARE", kConnectorVersion);
  add("GATEWAY_INTERFACE", "CGI/1.1");
  const char* host = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_HOST);
  std::string serverName = host ? host : config_.host;
  if (size_t colon = serverName.rfind(':');
      colon != std::string::npos && serverName.find(']') == std::string::npos)
    serverName.resize(colon);
  add("SERVER_NAME", serverName);
  add("SERVER_PORT", std::to_string(port_));
  add("HTTPS", config_.tlsCertificate.empty() ? "off" : "on");
  add("REMOTE_ADDR", address);
  add("REMOTE_HOST", address);
  add("REMOTE_PORT", std::to_string(clientPort));
  add("REMOTE_USER", user);
  add("AUTH_TYPE", user.empty() ? "" : "Basic");
  const char* ctype = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_TYPE);
  add("CONTENT_TYPE", ctype ? ctype : "");
  add("CONTENT_LENGTH", std::to_string(r.body.size()));
  add("CERT_SUBJECT", "");
  HeaderCollector headers{sink, {}, {}};
  headers.allHttp.reserve(512);
  MHD_get_connection_values_n(c, MHD_HEADER_KIND, &collectHeader, &headers);
  add("ALL_HTTP", headers.allHttp);
  add("Executable Path", executablePath_);
  add("vxConfig", config_.iniFile);
  add("DLLVersion", kConnectorVersion);

  request.hasForm = r.body.size() > 0 || std::strcmp(method, "POST") == 0;
  if (backend_->runsInline()) {
    r.result = backend_->handleBody(std::move(request), r.body);
    return answer(c, r);
  }
  if (backend_->isAsync()) {
    NetworkLoop* loop = NetworkLoop::current();
    if (!loop || stopping_)
      return queueError(c, 503, "Service Unavailable", "The server is shutting down.");
    auto call = std::make_unique<PendingCall>();
    if (r.body.inFile()) {
      // The worker reads the body from its file; the file goes when the request does.
      call->message =
          bodyFileMessage(std::move(text).finish({}, true), r.body.path(), r.body.size());
    } else {
      call->message = std::move(text).finish(r.body.memory(), request.hasForm);
      r.body.reset();  // the message holds it now
    }
    Request* req = &r;
    // A reply may be read by another loop (the one whose worker took the call); the
    // connection's own loop must then be woken to answer it.
    call->done = [req, loop](BackendResult result) {
      req->result = std::move(result);
      MHD_resume_connection(req->connection);
      if (NetworkLoop::current() != loop) loop->wake();
    };
    r.connection = c;
    r.dispatched = true;
    MHD_suspend_connection(c);
    backend_->submit(*loop, std::move(call));
    return MHD_YES;
  }
  r.connection = c;
  r.loop = NetworkLoop::current();
  {
    std::lock_guard lock(queueMutex_);
    if (stopping_) return queueError(c, 503, "Service Unavailable", "The server is shutting down.");
    r.dispatched = true;
    MHD_suspend_connection(c);
    queue_.push_back(&r);
  }
  queued_.notify_one();
  return MHD_YES;
}

int Connector::answer(MHD_Connection* c, Request& r) {
  r.dispatched = false;
  r.answered = true;
  const BackendResult& result = r.result;
  switch (result.kind) {
    case BackendResult::Kind::Ok: {
      Reply reply = std::move(r.result.reply);
      addSafetyHeaders(reply, !config_.tlsCertificate.empty());
      return queueReply(c, std::move(reply));
    }
    case BackendResult::Kind::ServerFailed:
      return queueError(
          c, 502, "Bad Gateway",
          "The application server ended while serving this request. Please try again.");
    case BackendResult::Kind::TimedOut:
      return queueError(c, 504, "Gateway Timeout",
                        "The application server did not answer in time.");
    case BackendResult::Kind::Unavailable:
      errorLog_.write(result.detail);
      return queueError(c, 503, "Service Unavailable",
                        "Every application server is busy. Please try again.",
                        "Retry-After: 1\r\n");
  }
  return MHD_NO;
}

}  // namespace connector
