// Frame reading and writing with time-outs.
#include "connector/frame.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace connector {
namespace {

// A frame's payload length: its first four bytes, most significant first.
size_t frameLength(const char* head) {
  // Each byte goes through unsigned char so that 0x80 and above is not sign-extended, and is
  // widened to size_t before the shift so that the top byte cannot overflow an int. The bytes 0,
  // 0, 1, 4 give 260.
  auto byte = [&](int i) { return size_t(static_cast<unsigned char>(head[i])); };
  return (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
}

// Loops because a stream socket may take part of the data. MSG_NOSIGNAL turns a peer that is gone
// into a false return instead of a SIGPIPE. A size of 0 succeeds without a call, which writeFrame
// relies on when sendmsg took everything.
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

// Fills data with exactly size bytes or tells why it could not. On a status other than Ok some
// bytes may already be off the socket, so the caller cannot simply start again at a frame
// boundary.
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
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return errno == ECONNRESET ? FrameStatus::Closed : FrameStatus::Error;
    if (bounded) {
      // The time left is worked out anew in each round, so a peer that trickles bytes cannot
      // stretch the deadline. Less than a whole millisecond left rounds to 0 and counts as timed
      // out.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return FrameStatus::TimedOut;
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, int(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return FrameStatus::Error;
      if (r == 0) return FrameStatus::TimedOut;
    }
    // Without a bound this read is where the thread waits; with one, poll has just reported the
    // socket ready.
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
  // Refused before a byte is sent, so the stream stays in step and the socket can still carry
  // other frames.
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
  // A short send can end inside the head. With 2 bytes sent, the other 2 go first and done becomes
  // 4, so the payload goes out from its start; with 10 sent, 6 payload bytes are gone and the rest
  // starts at offset 6.
  if (done < 4) {
    if (!writeAll(fd, reinterpret_cast<const char*>(head) + done, 4 - done)) return false;
    done = 4;
  }
  return writeAll(fd, payload.data() + (done - 4), payload.size() - (done - 4));
}

FrameStatus readFrame(int fd, std::string& payload, int timeoutMs, size_t limit) {
  // One deadline covers the head and the payload together, not each read by itself.
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  bool bounded = timeoutMs >= 0;
  unsigned char head[4];
  FrameStatus s = readAll(fd, reinterpret_cast<char*>(head), 4, deadline, bounded);
  if (s != FrameStatus::Ok) return s;
  size_t n = frameLength(reinterpret_cast<const char*>(head));
  // The payload stays unread on the socket, so a further readFrame would take its first bytes for
  // a length.
  if (n > limit) return FrameStatus::TooLarge;
  payload.resize(n);
  return readAll(fd, payload.data(), n, deadline, bounded);
}

FrameParse takeFrame(std::string_view data, size_t& used, std::string& payload, size_t limit) {
  if (data.size() < 4) return FrameParse::Incomplete;
  size_t n = frameLength(data.data());
  if (n > limit) return FrameParse::TooLarge;
  // The size is at least 4 here, so the subtraction cannot wrap. used and payload are set for a
  // complete frame alone.
  if (data.size() - 4 < n) return FrameParse::Incomplete;
  payload.assign(data.data() + 4, n);
  used = 4 + n;
  return FrameParse::Complete;
}

// Uses the gap behind the data, else slides the data to the front, else moves to a block at least
// twice as large. With capacity 100, data at 60 to 90 and n = 50, the gap is 10, but 70 bytes are
// free in total, so the 30 bytes slide to the front. The pointer holds until the next room or
// shrink, and the caller reports what it wrote through added.
char* ReadBuffer::room(size_t n) {
  if (capacity_ - end_ >= n) return bytes_.get() + end_;
  size_t size = end_ - begin_;
  if (begin_ > 0 && capacity_ - size >= n) {
    std::memmove(bytes_.get(), bytes_.get() + begin_, size);
  } else {
    size_t capacity = std::max(capacity_ * 2, size + n);
    std::unique_ptr<char[]> bigger(new char[capacity]);
    if (size > 0) std::memcpy(bigger.get(), bytes_.get() + begin_, size);
    bytes_ = std::move(bigger);
    capacity_ = capacity;
  }
  begin_ = 0;
  end_ = size;
  return bytes_.get() + end_;
}

void ReadBuffer::consume(size_t n) {
  begin_ += n;
  if (begin_ == end_) begin_ = end_ = 0;
}

void ReadBuffer::shrink() {
  if (begin_ == end_ && capacity_ > 4 * kReadChunk) {
    bytes_.reset();
    capacity_ = begin_ = end_ = 0;
  }
}

// Looks in the buffer before touching the socket, so frames that came together are handed out
// without a system call. A frame over the limit is not consumed: each later call answers TooLarge
// again.
FrameStatus FrameReader::next(std::string& payload) {
  while (true) {
    size_t used = 0;
    switch (takeFrame(buffer_.data(), used, payload, limit_)) {
      case FrameParse::Complete:
        buffer_.consume(used);
        buffer_.shrink();
        return FrameStatus::Ok;
      case FrameParse::TooLarge:
        return FrameStatus::TooLarge;
      case FrameParse::Incomplete:
        break;
    }
    std::string_view have = buffer_.data();
    size_t want = kReadChunk;
    if (have.size() >= 4) {
      // The rest of a large frame in one read.
      want = std::max(want, frameLength(have.data()) + 4 - have.size());
    }
    // Wait in poll rather than in a blocking read: a reader blocked in read is also woken each
    // time the peer takes a frame off the socket (room to write wakes every waiter), while poll
    // wakes for input only. When a frame is there already, poll returns at once.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, -1) < 0) {
      if (errno == EINTR) continue;
      return FrameStatus::Error;
    }
    ssize_t got = ::recv(fd_, buffer_.room(want), want, MSG_DONTWAIT);
    if (got > 0) {
      buffer_.added(size_t(got));
      continue;
    }
    if (got == 0) return FrameStatus::Closed;
    // Poll can report input that is gone by the time of recv; the loop then goes back to waiting.
    if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
    return errno == ECONNRESET ? FrameStatus::Closed : FrameStatus::Error;
  }
}

}  // namespace connector
