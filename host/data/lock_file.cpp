// OFD locks on a table's side file, and the claims of record locks within this process.
#include "host/data/lock_file.h"

#include "host/data/write_gate.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

namespace host::data {
namespace {

// Who in this process holds which record lock: the file (device and inode, so that every path
// to it meets) and the byte.
struct Claims {
  using Key = std::tuple<dev_t, ino_t, int64_t>;
  std::mutex mu;
  std::condition_variable released;
  std::map<Key, const LockFile*> holders;
};

// A forked child starts with no claims (its parent's threads are not there to release them).
std::atomic<Claims*> claims{new Claims};
std::once_flag forkHandler;

Claims& currentClaims() {
  std::call_once(forkHandler, [] {
    pthread_atfork(nullptr, nullptr, [] { claims.store(new Claims, std::memory_order_release); });
  });
  return *claims.load(std::memory_order_acquire);
}

}  // namespace

LockFile::~LockFile() { close(); }

bool LockFile::open(const std::string& path, std::string& why) {
  close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    why = std::strerror(errno);
    close();
    return false;
  }
  device_ = st.st_dev;
  inode_ = st.st_ino;
  path_ = path;
  return true;
}

void LockFile::close() {
  if (fd_ < 0) return;
  // Claims of this description end with it, as its file locks do.
  Claims& c = currentClaims();
  {
    std::lock_guard lock(c.mu);
    std::erase_if(c.holders, [&](const auto& entry) { return entry.second == this; });
  }
  c.released.notify_all();
  ::close(fd_);
  fd_ = -1;
  gate_ = nullptr;
  gateAsked_ = false;
}

WriteGate* LockFile::writeGate() {
  if (!gateAsked_ && fd_ >= 0) {
    gate_ = WriteGate::of(path_, device_, inode_);
    gateAsked_ = true;
  }
  return gate_;
}

bool LockFile::setLock(int64_t byte, short type) {
  if (fd_ < 0) return false;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  fl.l_pid = 0;  // required by OFD locks
  return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
}

bool LockFile::lockShared(int64_t byte) { return setLock(byte, F_RDLCK); }
bool LockFile::lockExclusive(int64_t byte) { return setLock(byte, F_WRLCK); }
void LockFile::unlock(int64_t byte) { setLock(byte, F_UNLCK); }

bool LockFile::lockRecord(int64_t byte, int retries) {
  if (fd_ < 0) return false;
  auto deadline = std::chrono::steady_clock::now() + kRetryInterval * (retries > 0 ? retries : 0);
  Claims& c = currentClaims();
  Claims::Key key{device_, inode_, byte};
  {
    std::unique_lock lock(c.mu);
    auto free = [&] { return c.holders.find(key) == c.holders.end(); };
    if (!c.released.wait_until(lock, deadline, free)) return false;
    c.holders.emplace(key, this);
  }
  // A holder in another process: most hold a record for a save's read-modify-write, so it is
  // tried again soon, and less often the longer it stays held: each pause is a quarter of the
  // wait so far (from kFirstRetryPause up to kRetryInterval), so a waiter takes the lock at most
  // about a quarter later than it was released.
  if (lockExclusive(byte)) return true;
  auto started = std::chrono::steady_clock::now();
  for (auto now = started; now < deadline; now = std::chrono::steady_clock::now()) {
    std::chrono::nanoseconds pause =
        std::clamp<std::chrono::nanoseconds>((now - started) / 4, kFirstRetryPause, kRetryInterval);
    std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(pause, deadline - now));
    if (lockExclusive(byte)) return true;
  }
  {
    std::lock_guard lock(c.mu);
    c.holders.erase(key);
  }
  c.released.notify_all();
  return false;
}

void LockFile::unlockRecord(int64_t byte) {
  unlock(byte);
  Claims& c = currentClaims();
  {
    std::lock_guard lock(c.mu);
    auto it = c.holders.find({device_, inode_, byte});
    if (it == c.holders.end() || it->second != this) return;
    c.holders.erase(it);
  }
  c.released.notify_all();
}

}  // namespace host::data
