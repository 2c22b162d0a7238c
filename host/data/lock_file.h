// The side file name.lck of a table and the open-file-description locks taken on it.
//
// Byte 0: every opener holds a shared lock, an exclusive opener the exclusive lock, so an
// exclusive open fails at once while anyone else (another process or another work area of this
// one: each LockFile has its own open file description) has the table open. Byte kRecordBase + n
// is record n's lock. Locks vanish with the descriptor, hence with a process that dies.
#pragma once

#include <cstdint>
#include <string>

namespace host::data {

class LockFile {
 public:
  static constexpr int64_t kRecordBase = 16;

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

 private:
  bool setLock(int64_t byte, short type);
  int fd_ = -1;
};

}  // namespace host::data
