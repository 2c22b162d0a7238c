// Unique names and random ids.
#include "host/sys/unique_name.h"

#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace host::sys {
namespace {

constexpr uint64_t kBase = 62;
constexpr uint64_t kPidSpace = uint64_t(1) << 22;  // Linux's pid_max limit
// 62^9 / 2^22 rounded down: the room left for the sequence.
constexpr uint64_t kSequenceSpace = 3'214'000'000ull;

uint64_t clockTicks() {
  using namespace std::chrono;
  // Ten-millisecond ticks; the sequence wraps after about a year.
  return uint64_t(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() / 10);
}

std::atomic<uint64_t> gLast{0};

}  // namespace

std::string uniqueName() {
  uint64_t now = clockTicks();
  uint64_t last = gLast.load();
  uint64_t next;
  do {
    next = last + 1 > now ? last + 1 : now;
  } while (!gLast.compare_exchange_weak(last, next));
  uint64_t pid = uint64_t(::getpid()) % kPidSpace;
  uint64_t n = (next % kSequenceSpace) * kPidSpace + pid;
  std::string out(10, '0');
  out[0] = '_';
  for (int i = 9; i >= 1; --i) {
    out[size_t(i)] = kIdAlphabet[n % kBase];
    n /= kBase;
  }
  return out;
}

std::string randomId(size_t length) {
  std::string out;
  out.reserve(length);
  unsigned char buf[64];
  while (out.size() < length) {
    ssize_t got = ::getrandom(buf, sizeof buf, 0);
    if (got <= 0) return {};
    for (ssize_t i = 0; i < got && out.size() < length; ++i) {
      // 248 = 4 * 62: reject the top bytes so every character is equally likely.
      if (buf[i] >= 248) continue;
      out += kIdAlphabet[buf[i] % kBase];
    }
  }
  return out;
}

}  // namespace host::sys
