// The header time-out and the minimum data rate: what each connection is waiting for, and the
// watchdog that shuts down those that take too long.
#include <microhttpd.h>
#include <sys/socket.h>

#include <chrono>

#include "connector/client_address.h"
#include "connector/connector.h"

namespace connector {

namespace {
// Times each connection's headers and body, and shuts the socket of one that is too slow. The
// connection callbacks update a HeaderWait record, which watchHeaders inspects from its own thread
// about four times a second. The map owns the records, while the library's socket context holds a
// plain pointer for lookup without the map's lock. Times are steady-clock nanoseconds, so changes
// to the wall clock do not matter.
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
  // Only the first entry needs a wake-up: with others present the watchdog is already polling.
  if (first) watchWake_.notify_one();
}

void Connector::headersComplete(MHD_Connection* c) {
  if (HeaderWait* w = headerWait(c)) w->waiting = false;
}

void Connector::bodyStarted(MHD_Connection* c) {
  if (HeaderWait* w = headerWait(c)) {
    // Count and start time are reset before receiving is set, so the watchdog does not judge this
    // body by the previous one's figures.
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
    // The start time is renewed before waiting is set; the old one could count as expired at once.
    w->since = steadyNow();
    w->waiting = true;
  }
}

void Connector::connectionClosed(MHD_Connection* c) {
  {
    // Erasing destroys the record, so it takes the lock the watchdog holds while walking the map.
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
        // The entry stays until the library closes the connection; clearing the flag prevents a
        // second shutdown next round.
        wait->waiting = false;
        continue;
      }
      if (config_.minDataRate <= 0 || !wait->receiving) continue;
      const int64_t elapsed = now - wait->bodySince;
      if (elapsed < grace) continue;
      // This is an average since the body began: at 1024 bytes per second, 12 seconds in, fewer
      // than 12288 bytes ends the connection.
      if (double(wait->bodyBytes) < double(config_.minDataRate) * double(elapsed) / 1e9) {
        ::shutdown(wait->fd, SHUT_RDWR);
        wait->receiving = false;
      }
    }
  }
}

}  // namespace connector
