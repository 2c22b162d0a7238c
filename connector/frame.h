// Length-prefixed frames on a stream socket: four bytes of length (big-endian), then the
// payload. A message and its reply cross the worker socket this way.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace connector {

inline constexpr size_t kMaxFrame = size_t(1) << 30;

// Writes one frame; false when the peer is gone.
bool writeFrame(int fd, std::string_view payload);

enum class FrameStatus { Ok, Closed, TimedOut, TooLarge, Error };

// Reads one frame, waiting at most timeoutMs for it to complete (negative: no limit).
FrameStatus readFrame(int fd, std::string& payload, int timeoutMs = -1, size_t limit = kMaxFrame);

enum class FrameParse { Complete, Incomplete, TooLarge };

// Takes the frame at the front of data when it is all there; used tells how many bytes it took.
FrameParse takeFrame(std::string_view data, size_t& used, std::string& payload,
                     size_t limit = kMaxFrame);

// Bytes read from a socket and not yet taken. Room for a read is made without clearing it:
// a reply is read into memory that is kept from one frame to the next.
class ReadBuffer {
 public:
  // At least n bytes of room after the data.
  char* room(size_t n);
  void added(size_t n) { end_ += n; }
  std::string_view data() const { return {bytes_.get() + begin_, end_ - begin_}; }
  void consume(size_t n);
  void clear() { begin_ = end_ = 0; }
  // Lets go of a large buffer once it is empty.
  void shrink();

 private:
  std::unique_ptr<char[]> bytes_;
  size_t capacity_ = 0, begin_ = 0, end_ = 0;
};

// Reads frames from a blocking socket through a buffer, so that a frame usually costs one read
// call, and frames that arrive together are taken in turn without another.
class FrameReader {
 public:
  explicit FrameReader(int fd, size_t limit = kMaxFrame) : fd_(fd), limit_(limit) {}
  FrameStatus next(std::string& payload);

 private:
  int fd_;
  size_t limit_;
  ReadBuffer buffer_;
};

// How much to read at once from a frame socket.
inline constexpr size_t kReadChunk = 64 * 1024;

}  // namespace connector
