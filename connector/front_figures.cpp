// The front's metrics page and its access log.
#include <microhttpd.h>

#include <ctime>

#include "connector/client_address.h"
#include "connector/connector.h"
#include "connector/pages.h"
#include "connector/request_state.h"
#include "connector/worker_backend.h"

namespace connector {

// Records each answer the front gives and builds the page that shows the totals. The intake calls
// answered once a reply is queued; it adds to the counters and, if an access log is open, writes
// one record. metricsReply later prints those counters along with figures read at that moment from
// the connection count and the backend. openAccessLog puts the log in place that answered and
// reopenAccessLog use; without one, requests are still counted.
void Connector::answered(MHD_Connection* c, Request& r, const char* method, const char* version,
                         int status, unsigned long long bytes) {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - r.began).count();
  // SIZE_MAX marks a request that was answered before it got a route; it is counted under the
  // fixed "none" entry.
  metrics_.count(r.route == SIZE_MAX ? Metrics::kNoRoute : r.route, status, seconds);
  if (!accessLog_) return;
  int port = 0;
  const std::string address = clientAddress(c, &port);
  const char* referrer = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_REFERER);
  const char* agent = MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_USER_AGENT);
  const std::string_view verb = method ? method : "GET";
  // Only a GET's query string is shown: a form posted another way may carry it in the address.
  const std::string target = loggedTarget(r.rawUri, verb == "GET" || verb == "HEAD");
  AccessRecord record;
  record.address = address;
  record.user = r.user;
  record.method = verb;
  record.target = target;
  record.protocol = version ? version : "HTTP/1.1";
  record.referrer = referrer ? referrer : "";
  record.userAgent = agent ? agent : "";
  record.status = status;
  record.bytes = bytes;
  record.time = std::time(nullptr);
  accessLog_->write(record);
}

std::string Connector::metricsReply(bool allowed) {
  if (!allowed)
    return errorReply(403, "Forbidden",
                      "The metrics are shown to this machine or an administrator only.");
  std::string page;
  page.reserve(8192);
  metrics_.write(page);
  int open = 0;
  {
    // The lock covers just the copy of the count, so building the page does not hold up whoever
    // else needs this mutex.
    std::lock_guard lock(admitMutex_);
    open = connections_;
  }
  Metrics::writeGauge(page, "varnex_connections_open", "Client connections open now.", open);
  // Without a backend a default PoolFigures stands in. Unless known is set, the four families are
  // left out of the page.
  if (const PoolFigures pool = backend_ ? backend_->poolFigures() : PoolFigures{}; pool.known) {
    Metrics::writeGauge(page, "varnex_servers_busy", "Servers (workers or threads) serving now.",
                        double(pool.busy));
    Metrics::writeGauge(page, "varnex_servers_idle", "Servers (workers or threads) waiting.",
                        double(pool.idle));
    Metrics::writeCounter(page, "varnex_worker_recycles_total",
                          "Workers replaced after their share of requests or a release.",
                          double(pool.recycles));
    Metrics::writeCounter(page, "varnex_worker_failures_total",
                          "Workers replaced after they ended or hung while serving.",
                          double(pool.failures));
  }
  // An optional source gets the page last, before the HTTP head is put in front, so what it
  // appends lands in the body.
  if (metricsSource_) metricsSource_(page);
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
         "Cache-Control: no-store\r\n\r\n" +
         page;
}

bool Connector::openAccessLog(const std::string& path, std::string* error) {
  auto log = std::make_unique<AccessLog>();
  // The new log is opened before the old one is replaced: when opening fails, the log in use stays
  // as it was.
  if (!log->open(path, error)) return false;
  accessLog_ = std::move(log);
  return true;
}

void Connector::reopenAccessLog() {
  if (accessLog_) accessLog_->reopen();
}

}  // namespace connector
