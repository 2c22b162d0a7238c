// The HTTP front: a libmicrohttpd server that serves static files from the document root and
// hands script-mapped requests (every VX* extension, drav, hcb, qxsoap, and paths ending in
// vx.dll) to a backend as request messages, then turns the server's reply into the HTTP response.
//
// Limits: header size (431), body size (413), idle connections (closed after the connection
// time-out), headers that take too long (closed after the header time-out), bodies slower than
// the minimum data rate (closed), room for bodies in memory and in temporary files (503),
// connections in all and per client address (refused). When every place is taken, a newcomer
// from an address that holds fewer connections than the busiest one takes the place of one of
// that address's connections that waits for a request, so clients that hold many slow
// connections cannot shut others out. Every limit is set explicitly; none falls back to the
// library's unlimited defaults.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "connector/access_log.h"
#include "connector/auth_gate.h"
#include "connector/backend.h"
#include "connector/basic_auth.h"
#include "connector/config.h"
#include "connector/error_log.h"
#include "connector/metrics.h"
#include "connector/network_loop.h"
#include "connector/request_body.h"

struct MHD_Daemon;
struct MHD_Connection;
namespace http {
class MessageBuilder;
}

namespace connector {

struct VariableSink;

inline constexpr const char* kConnectorVersion = "Varnex connector 0.1";

class Connector {
 public:
  explicit Connector(Config config);
  ~Connector();
  Connector(const Connector&) = delete;
  Connector& operator=(const Connector&) = delete;

  // The backend must be set before start.
  void setBackend(std::unique_ptr<Backend> backend);
  Backend* backend() const { return backend_.get(); }
  ErrorLog& errorLog() { return errorLog_; }
  const Config& config() const { return config_; }

  // Figures the metrics page adds to the front's own (sessions, the request log's backlog):
  // called on a network thread while the page is written.
  void setMetricsSource(std::function<void(std::string&)> source) {
    metricsSource_ = std::move(source);
  }
  // The access log (config().accessLog, resolved by the caller); false with a reason.
  bool openAccessLog(const std::string& path, std::string* error);
  void reopenAccessLog();
  const Metrics& metrics() const { return metrics_; }

  // Binds and starts serving; false with a reason when it cannot.
  bool start(std::string* error);
  void stop();
  // The bound port (the chosen one when the configured port was 0).
  int port() const { return port_; }

  // One request as the access handler sees it; public for the handler's trampoline.
  struct Request;
  int handle(MHD_Connection* c, Request& r, const char* url, const char* method,
             const char* version);
  // A reply was queued for r: it is counted and logged.
  void answered(MHD_Connection* c, Request& r, const char* method, const char* version, int status,
                unsigned long long bytes);
  // Queues the reply of a request whose backend call has finished.
  int answer(MHD_Connection* c, Request& r);
  // Connections in all and per client address, counted across every network thread: false
  // refuses the new connection. connectionClosed gives the place back.
  bool admit(const std::string& address);
  // The header time-out's bookkeeping: a connection opened, sent complete headers, got its
  // reply (and waits for the next request's headers), closed.
  void connectionStarted(MHD_Connection* c, void** socketContext);
  void headersComplete(MHD_Connection* c);
  // The minimum data rate's bookkeeping: a body began to arrive, bytes of it came, it is whole.
  void bodyStarted(MHD_Connection* c);
  void bodyReceived(MHD_Connection* c, size_t bytes);
  void bodyComplete(MHD_Connection* c);
  BodyBudget& bodyBudget() { return bodyBudget_; }
  void requestCompleted(MHD_Connection* c);
  void connectionClosed(MHD_Connection* c);

 private:
  // Calls of a synchronous backend that may wait long (file mode) run on dispatcher threads
  // while the connection is suspended, so a slow server never holds up the other connections
  // of a network thread. Asynchronous backends answer on the network thread's own loop.
  void dispatchLoop();
  std::string maintenance(std::string_view command, bool allowed);
  std::string metricsReply(bool allowed);
  // The steps of handle: each either answers the request itself (the library's result) or lets
  // it go on (none). authenticate checks credentials through the gate (auth_gate.h) for the
  // client's address.
  std::optional<int> authenticate(MHD_Connection* c, const std::string& address, std::string& user);
  std::optional<int> serveStatic(MHD_Connection* c, const std::string& path,
                                 const std::string& physical, const std::string& ext,
                                 const char* method);
  // What handle learned of a request, for its server variables.
  struct RequestFacts {
    const std::string& path;
    const std::string& query;
    const std::string& physical;
    const char* method;
    const char* version;
    const std::string& address;
    int clientPort;
    const std::string& user;
  };
  void addServerVariables(MHD_Connection* c, const Request& r, const VariableSink& sink,
                          const RequestFacts& facts);
  // Hands the request to the backend: inline, on the network loop, or to the dispatchers.
  int dispatch(MHD_Connection* c, Request& r, http::MessageBuilder& text);
  bool isAdmin(const std::string& user, const std::string& address);

  Config config_;
  std::mutex configMutex_;
  std::atomic<bool> requireAuth_{false};  // config_.requireAuth, read on every request
  BodyBudget bodyBudget_;
  std::unique_ptr<Backend> backend_;
  ErrorLog errorLog_;
  UserFile users_;
  AuthGate authGate_;
  std::string documentRoot_;  // absolute, no trailing separator
  std::string documentRootReal_;
  std::string executablePath_;
  // One loop per network thread, each with its own daemon; one thread accepts for them all.
  void acceptLoop();
  void release(const std::string& address);  // a connection admitted by admit() is gone
  // With admitMutex_ held, every place taken: closes a connection waiting for a request of an
  // address that holds more than held + 1 connections (the busiest such first, then its oldest
  // wait); false when there is none.
  bool makeRoomFor(int held);
  std::vector<std::unique_ptr<NetworkLoop>> loops_;
  int listenFd_ = -1;
  std::thread acceptor_;
  std::mutex admitMutex_;
  int connections_ = 0;
  std::unordered_map<std::string, int> perClient_;
  std::mutex queueMutex_;
  std::condition_variable queued_;
  std::deque<Request*> queue_;
  std::vector<std::thread> dispatchers_;
  std::atomic<bool> stopping_{false};

  // Connections whose headers have not arrived yet; a watchdog shuts down those that take
  // longer than the header time-out (a client that trickles bytes never goes idle), and those
  // whose body arrives slower than the minimum data rate.
  // The network threads mark their connections without a lock (the connection's socket
  // context points at its entry); the map is locked only as connections come and go.
  struct HeaderWait {
    int fd = -1;
    std::string address;
    std::atomic<int64_t> since{0};  // steady clock, nanoseconds
    std::atomic<bool> waiting{true};
    // A body on its way: since when, and how much of it has come.
    std::atomic<int64_t> bodySince{0};
    std::atomic<uint64_t> bodyBytes{0};
    std::atomic<bool> receiving{false};
  };
  static HeaderWait* headerWait(MHD_Connection* c);
  void watchHeaders();
  std::mutex watchMutex_;
  std::condition_variable watchWake_;
  std::unordered_map<MHD_Connection*, std::unique_ptr<HeaderWait>> headerWaits_;
  std::thread watchdog_;
  bool watchStop_ = false;
  int port_ = 0;
  std::string tlsCert_, tlsKey_;
  Metrics metrics_;
  std::function<void(std::string&)> metricsSource_;
  std::unique_ptr<AccessLog> accessLog_;
};

}  // namespace connector
