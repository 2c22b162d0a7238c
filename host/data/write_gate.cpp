// The write gate: a robust process-shared mutex mapped from a table's side file of locks.
#include "host/data/write_gate.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace host::data {

namespace {
constexpr int kSlots = 64;
}

// Tickets are drawn after the amount is added, and a taker reads the ticket count before it
// takes: every addition whose ticket it has seen is in what it takes.
struct WriteGate::Area {
  std::atomic<uint32_t> ready;  // kReady once the mutex is made
  uint32_t reserved;
  pthread_mutex_t mutex;
  std::atomic<uint64_t> tickets, written;
  // Rounds ended (a futex word: writers waiting for their addition sleep on it) and how many
  // sleep there.
  std::atomic<uint32_t> ends, sleepers;
  std::atomic<uint32_t> combining;  // the holder writes rounds
  struct Slot {
    std::atomic<uint64_t> key;  // recno << 8 | field + 1; 0: free
    std::atomic<int64_t> amount;
  } slots[kSlots];
};

namespace {

constexpr uint32_t kReady = 0x47415434;  // the layout's mark; another means not made yet
constexpr off_t kAreaSize = 4096;
// The byte of the side file whose lock makes the gate's first maker the only one.
constexpr off_t kMakerByte = 1;

bool lockByte(int fd, short type) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMakerByte;
  fl.l_len = 1;
  // A maker holds it for a truncate and a mutex initialisation: waiting in the kernel is short.
  while (::fcntl(fd, F_OFD_SETLKW, &fl) != 0)
    if (errno != EINTR) return false;
  return true;
}

bool makeMutex(pthread_mutex_t* m) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  // Error-checking: a thread that is inside already is told so instead of waiting for itself.
  bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK) == 0 &&
            pthread_mutex_init(m, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  return ok;
}

}  // namespace

WriteGate* WriteGate::of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return nullptr;
  return of(path, st.st_dev, st.st_ino);
}

WriteGate* WriteGate::of(const std::string& path, dev_t device, ino_t inode) {
  // One mapping per file and process, kept for the process's life (a page per table file); a
  // forked child shares its parent's, as it shares the file. Every table opened after the first
  // finds it here without touching the file.
  static std::mutex mu;
  static std::map<std::pair<dev_t, ino_t>, WriteGate*> gates;
  std::lock_guard lock(mu);
  const auto key = std::make_pair(device, inode);
  if (auto it = gates.find(key); it != gates.end()) return it->second;

  // A descriptor of its own: a mapping keeps its open file description, and with it any lock
  // on it, for as long as it lasts, so the opener's locks would outlive the opener's close.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_dev != device || st.st_ino != inode) {
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  if (!lockByte(fd, F_WRLCK)) return nullptr;
  Area* area = nullptr;
  if ((::fstat(fd, &st) == 0 && st.st_size >= kAreaSize) || ::ftruncate(fd, kAreaSize) == 0) {
    void* p = ::mmap(nullptr, size_t(kAreaSize), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p != MAP_FAILED) {
      area = static_cast<Area*>(p);
      if (area->ready.load(std::memory_order_acquire) != kReady) {
        static_assert(sizeof(Area) <= size_t(kAreaSize));
        area->tickets = 0;
        area->written = 0;
        area->ends = 0;
        area->sleepers = 0;
        area->combining = 0;
        for (auto& slot : area->slots) slot.key = 0, slot.amount = 0;
        if (makeMutex(&area->mutex)) {
          area->ready.store(kReady, std::memory_order_release);
        } else {
          ::munmap(p, size_t(kAreaSize));
          area = nullptr;
        }
      }
    }
  }
  lockByte(fd, F_UNLCK);
  if (!area) return nullptr;
  auto* gate = new WriteGate(area);
  gates.emplace(key, gate);
  return gate;
}

namespace {

// Its holder died inside: the gate guards no data of its own, so it is simply open again.
bool locked(pthread_mutex_t* m, int rc) {
  if (rc == EOWNERDEAD) rc = pthread_mutex_consistent(m);
  return rc == 0;
}

}  // namespace

int64_t WriteGate::nowMicros() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool WriteGate::enter() {
  const int64_t until = nowMicros() + int64_t(kWait.count()) * 1000000;
  timespec at{time_t(until / 1000000), long(until % 1000000) * 1000};
  return locked(&area_->mutex, pthread_mutex_clocklock(&area_->mutex, CLOCK_MONOTONIC, &at));
}

bool WriteGate::tryEnter() { return locked(&area_->mutex, pthread_mutex_trylock(&area_->mutex)); }

void WriteGate::leave() {
  pthread_mutex_unlock(&area_->mutex);
  area_->ends.fetch_add(1);
  if (area_->sleepers.load() > 0)
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&area_->ends), FUTEX_WAKE, INT32_MAX, nullptr,
              nullptr, 0);
}

bool WriteGate::waitForLeave(int64_t untilMicros) {
  const uint32_t ends = area_->ends.load();
  const int64_t left = untilMicros - nowMicros();
  if (left <= 0) return false;
  timespec pause{0, long(std::min<int64_t>(left, 1000)) * 1000};
  area_->sleepers.fetch_add(1);
  // The holder counts its leaving before it looks for sleepers: one of the two sees the other.
  if (area_->ends.load() == ends)
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&area_->ends), FUTEX_WAIT, ends, &pause,
              nullptr, 0);
  area_->sleepers.fetch_sub(1);
  return true;
}

void WriteGate::setCombining(bool on) { area_->combining.store(on ? 1 : 0); }
bool WriteGate::combining() const { return area_->combining.load() != 0; }
uint64_t WriteGate::lastTicket() const { return area_->tickets.load(); }

bool WriteGate::queue(int64_t recno, int field, int64_t amount, uint64_t& ticket) {
  if (recno < 1 || recno > (int64_t(1) << 54) || field < 0 || field > 254) return false;
  const uint64_t key = uint64_t(recno) << 8 | uint64_t(field + 1);
  for (int i = 0; i < kSlots; ++i) {
    auto& slot = area_->slots[(key + uint64_t(i)) % kSlots];
    uint64_t held = slot.key.load();
    if (held == 0 && slot.key.compare_exchange_strong(held, key)) held = key;
    if (held != key) continue;
    slot.amount.fetch_add(amount);
    ticket = area_->tickets.fetch_add(1) + 1;
    return true;
  }
  return false;
}

bool WriteGate::written(uint64_t ticket) const { return area_->written.load() >= ticket; }

std::vector<WriteGate::Addition> WriteGate::take(uint64_t& upTo) {
  upTo = area_->tickets.load();
  std::vector<Addition> taken;
  for (auto& slot : area_->slots) {
    const uint64_t key = slot.key.load();
    if (key == 0) continue;
    if (int64_t amount = slot.amount.exchange(0))
      taken.push_back({int64_t(key >> 8), int(key & 0xff) - 1, amount});
  }
  return taken;
}

void WriteGate::putBack(const Addition& a) {
  uint64_t ignored;
  // Its slot is there still: slots are freed only by clear().
  queue(a.recno, a.field, a.amount, ignored);
}

void WriteGate::markWritten(uint64_t upTo) {
  uint64_t was = area_->written.load();
  while (was < upTo && !area_->written.compare_exchange_weak(was, upTo)) {
  }
}

void WriteGate::clear() {
  for (auto& slot : area_->slots) slot.amount = 0, slot.key = 0;
  area_->written.store(area_->tickets.load());
}

WriteGate::Pass::Pass(WriteGate* gate) {
  if (gate && gate->enter()) held_ = gate;
}

WriteGate::Pass::~Pass() {
  if (held_) held_->leave();
}

}  // namespace host::data
