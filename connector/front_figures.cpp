// The front's metrics page and its access log.
#include "connector/connector.h"
#include "connector/pages.h"
#include "connector/worker_backend.h"

namespace connector {

std::string Connector::metricsReply(bool allowed) {
  if (!allowed)
    return errorReply(403, "Forbidden",
                      "The metrics are shown to this machine or an administrator only.");
  std::string page;
  page.reserve(8192);
  metrics_.write(page);
  int open = 0;
  {
    std::lock_guard lock(admitMutex_);
    open = connections_;
  }
  Metrics::writeGauge(page, "varnex_connections_open", "Client connections open now.", open);
  if (backend_) {
    const PoolFigures pool = backend_->poolFigures();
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
  if (metricsSource_) metricsSource_(page);
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; version=0.0.4; charset=utf-8\r\n"
         "Cache-Control: no-store\r\n\r\n" +
         page;
}

bool Connector::openAccessLog(const std::string& path, std::string* error) {
  auto log = std::make_unique<AccessLog>();
  if (!log->open(path, error)) return false;
  accessLog_ = std::move(log);
  return true;
}

void Connector::reopenAccessLog() {
  if (accessLog_) accessLog_->reopen();
}

}  // namespace connector
