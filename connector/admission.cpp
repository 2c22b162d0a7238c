// Admission: one thread accepts, counts connections in all and per client address, and makes
// room for a newcomer by closing a busy client's idle connection.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "connector/client_address.h"
#include "connector/connector.h"

namespace connector {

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

}  // namespace connector
