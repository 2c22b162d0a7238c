// OFD locks on a table's side file.
#include "host/data/lock_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace host::data {

LockFile::~LockFile() { close(); }

bool LockFile::open(const std::string& path, std::string& why) {
  close();
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    why = std::strerror(errno);
    return false;
  }
  return true;
}

void LockFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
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

}  // namespace host::data
