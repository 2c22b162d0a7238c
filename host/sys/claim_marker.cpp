// ClaimMarker: open-file-description locks on marker files.
#include "host/sys/claim_marker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/sys/file_io.h"
#include "host/sys/path.h"

namespace host::sys {
namespace {

struct flock wholeFileWriteLock() {
  // The zeroed start and length cover the file to its end, however far it grows, and
  // open-file-description locks require the zeroed l_pid.
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return lock;
}

// Compares device and inode, which tell whether the name still leads to the opened file or to a
// new one created after an unlink.
bool sameFile(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

}  // namespace

bool ClaimMarker::take(const std::string& path) {
  // One object holds at most one marker: an earlier claim is given up even if the new one then
  // fails.
  release();
  // A stale marker may be removed by its watcher while this process opens it: the lock must end
  // up on the file that the name still names.
  for (int attempt = 0; attempt < 3; ++attempt) {
    // O_CLOEXEC matters for the lock too: a program started by exec would otherwise inherit the
    // descriptor and keep the lock alive after this process ended.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct flock lock = wholeFileWriteLock();
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      ::close(fd);
      return false;
    }
    if (sameFile(fd, path)) {
      fd_ = fd;
      path_ = path;
      return true;
    }
    ::close(fd);
  }
  return false;
}

void ClaimMarker::release() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  path_.clear();
}

MarkerState markerState(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MarkerState::Absent;
  struct flock lock = wholeFileWriteLock();
  bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
  ::close(fd);
  return held ? MarkerState::Held : MarkerState::Abandoned;
}

bool removeAbandonedMarker(const std::string& path) {
  // Opened for writing because a write lock can only be set on a writable descriptor.
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock lock = wholeFileWriteLock();
  // The order counts: lock, check that the name still means this file, then unlink. Without the
  // check, a marker newly created under the same name could be deleted.
  bool removed =
      ::fcntl(fd, F_OFD_SETLK, &lock) == 0 && sameFile(fd, path) && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

int removeAbandonedMarkers(const std::string& dir, const std::string& pattern) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return 0;
  std::string prefix = addTrailingSeparator(dir);
  int count = 0;
  while (dirent* e = ::readdir(d))
    if (wildcardMatch(pattern, e->d_name) && removeAbandonedMarker(prefix + e->d_name)) ++count;
  ::closedir(d);
  return count;
}

}  // namespace host::sys
