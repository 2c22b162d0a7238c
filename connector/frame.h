// Length-prefixed frames on a stream socket: four bytes of length (big-endian), then the
// payload. A message and its reply cross the worker socket this way.
#pragma once

#include <cstddef>
#include <string>

namespace connector {

inline constexpr size_t kMaxFrame = size_t(1) << 30;

// Writes one frame; false when the peer is gone.
bool writeFrame(int fd, std::string_view payload);

enum class FrameStatus { Ok, Closed, TimedOut, TooLarge, Error };

// Reads one frame, waiting at most timeoutMs for it to complete (negative: no limit).
FrameStatus readFrame(int fd, std::string& payload, int timeoutMs = -1, size_t limit = kMaxFrame);

}  // namespace connector
