// The side file name.lck of a table and the open-file-description locks taken on it.
//
// Byte 0: every opener holds a shared lock, an exclusive opener the exclusive lock, so an
// exclusive open fails at once while anyone else (another process or another work area of this
// one: each LockFile has its own open file description) has the table open. Byte kRecordBase + n
// is record n's lock. Locks vanish with the descriptor, hence with a process that dies.
//
// Record locks are also claimed in a table of this process (by file and byte) before the file
// lock is tried: a thread waiting for a record that another thread (or work area) of the process
// holds sleeps on a condition and is woken when it is released, instead of polling the file. Only
// a holder in another process is polled: first after tens of microseconds (a save holds a record
// for about that long), then after pauses that grow with the wait up to kRetryInterval.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace host::data {

class WriteGate;

class LockFile {
 public:
  static constexpr int64_t kRecordBase = 16;
  // The unit of a record lock's wait (the reprocess setting counts it) and the longest pause
  // between two tries of a record lock held by another process.
  static constexpr std::chrono::milliseconds kRetryInterval{20};
  // The first pause before a record lock held by another process is tried again.
  static constexpr std::chrono::microseconds kFirstRetryPause{20};

  LockFile() = default;
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Opens (creating when needed) the side file; false with errno-based text in why.
  bool open(const std::string& path, std::string& why);
  void close();
  bool isOpen() const { return fd_ >= 0; }

  // Non-blocking locks; false when another description holds a conflicting lock.
  bool lockShared(int64_t byte);
  bool lockExclusive(int64_t byte);
  void unlock(int64_t byte);

  // A record lock, waited for up to retries * kRetryInterval in all: a holder in this process
  // hands it over the moment it releases; one in another process is tried again after pauses
  // of a quarter of the wait so far (kFirstRetryPause to kRetryInterval), and once more at the
  // end of the wait. No waiting at all for 0 retries.
  bool lockRecord(int64_t byte, int retries);
  void unlockRecord(int64_t byte);

  // The table's write gate (write_gate.h), nullptr when the side file gives none.
  WriteGate* writeGate();

 private:
  bool setLock(int64_t byte, short type);
  int fd_ = -1;
  std::string path_;
  WriteGate* gate_ = nullptr;
  bool gateAsked_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace host::data
