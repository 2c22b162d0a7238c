// Frame reading and writing with time-outs.
#include "connector/frame.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string_view>

namespace connector {
namespace {

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

FrameStatus readAll(int fd, char* data, size_t size, std::chrono::steady_clock::time_point deadline,
                    bool bounded) {
  while (size > 0) {
    // Data that is already there is taken without a poll: the usual case for a reply's body.
    ssize_t ready = ::recv(fd, data, size, MSG_DONTWAIT);
    if (ready > 0) {
      data += ready;
      size -= size_t(ready);
      continue;
    }
    if (ready == 0) return FrameStatus::Closed;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno == ECONNRESET ? FrameStatus::Closed : FrameStatus::Error;
    if (bounded) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return FrameStatus::TimedOut;
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, int(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return FrameStatus::Error;
      if (r == 0) return FrameStatus::TimedOut;
    }
    ssize_t n = ::read(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return FrameStatus::Closed;
    if (n < 0) return errno == ECONNRESET ? FrameStatus::Closed : FrameStatus::Error;
    data += n;
    size -= size_t(n);
  }
  return FrameStatus::Ok;
}

}  // namespace

bool writeFrame(int fd, std::string_view payload) {
  if (payload.size() > kMaxFrame) return false;
  uint32_t n = uint32_t(payload.size());
  unsigned char head[4] = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  // Head and payload in one call, so the peer wakes once per frame.
  iovec parts[2] = {{head, 4}, {const_cast<char*>(payload.data()), payload.size()}};
  msghdr msg{};
  msg.msg_iov = parts;
  msg.msg_iovlen = 2;
  ssize_t sent;
  do {
    sent = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent < 0) return false;
  size_t done = size_t(sent);
  if (done < 4) {
    if (!writeAll(fd, reinterpret_cast<const char*>(head) + done, 4 - done)) return false;
    done = 4;
  }
  return writeAll(fd, payload.data() + (done - 4), payload.size() - (done - 4));
}

FrameStatus readFrame(int fd, std::string& payload, int timeoutMs, size_t limit) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  bool bounded = timeoutMs >= 0;
  unsigned char head[4];
  FrameStatus s = readAll(fd, reinterpret_cast<char*>(head), 4, deadline, bounded);
  if (s != FrameStatus::Ok) return s;
  size_t n = (size_t(head[0]) << 24) | (size_t(head[1]) << 16) | (size_t(head[2]) << 8) | size_t(head[3]);
  if (n > limit) return FrameStatus::TooLarge;
  payload.resize(n);
  return readAll(fd, payload.data(), n, deadline, bounded);
}

}  // namespace connector
