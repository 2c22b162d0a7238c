// qxFileTimer: claiming request files and the polling intervals.
#include "server/file_timer.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/core/class_builder.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "server/server.h"

namespace server {
namespace {

int unlinkFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

// The first directory entry matching the pattern, or empty.
std::string firstMatch(const std::string& dir, const std::string& pattern) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    if (host::sys::wildcardMatch(pattern, e->d_name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

void qxFileTimer::attach(qxServer* server, host::sys::EventLoop* loop) {
  detach();
  server_ = server;
  loop_ = loop;
  if (loop_) timerId_ = loop_->addTimer(0, [this] { Timer(); });
  sync();
}

void qxFileTimer::detach() {
  if (loop_ && timerId_) loop_->removeTimer(timerId_);
  loop_ = nullptr;
  timerId_ = 0;
  server_ = nullptr;
  claim_.release();
}

void qxFileTimer::setInterval(int ms) {
  Interval = ms;
  sync();
}

void qxFileTimer::setEnabled(bool on) {
  Enabled = on;
  sync();
}

void qxFileTimer::sync() {
  if (loop_ && timerId_) loop_->setInterval(timerId_, Enabled ? Interval : 0);
}

std::string qxFileTimer::CheckForMessageFile() {
  if (!server_) return {};
  claim_.release();  // the previous request is over
  std::string dir = host::sys::addTrailingSeparator(server_->cTempFilePath);
  std::string name = firstMatch(server_->cTempFilePath, server_->cFileTemplate + "*.TMP");
  if (name.empty()) return {};
  std::string path = dir + name;

  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return {};
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {  // someone else holds the claim
    ::close(fd);
    return {};
  }
  std::string content;
  char block[kBlockSize];
  while (true) {
    ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    content.append(block, size_t(n));
  }
  if (!content.empty() && !claim_.take(host::sys::forceExtension(path, "RUN"))) {
    ::close(fd);  // unclaimed: the lock goes with the descriptor, the file stays to be served
    return {};
  }
  server_->cTempMessageFile = path;
  server_->cTempMessageRetFile = host::sys::forceExtension(path, "RET");
  if (::ftruncate(fd, 0) != 0) {
    // Left with its content, the file would be served again by the next opener.
    content.clear();
    claim_.release();
  }
  ::close(fd);

  Unlinker del = unlink_ ? unlink_ : Unlinker(unlinkFile);
  deleteAttempts_ = 1;
  int err = del(path);
  for (int retry = 0; err == EACCES && retry < kDeleteRetries; ++retry) {
    ++deleteAttempts_;
    err = del(path);
  }
  return content;
}

void qxFileTimer::Timer() {
  if (!server_) return;
  std::string content = CheckForMessageFile();
  if (!content.empty()) {
    setEnabled(false);
    setInterval(0);
    server_->ProcessHit(content);
    claim_.release();  // after the return signal
    setInterval(kRetryInterval);
    setEnabled(true);
  } else if (Interval == kRetryInterval) {
    setInterval(server_->nTimerInterval);
  }
}

HOST_DEFINE_CLASS(qxFileTimer, "qxFileTimer")
void qxFileTimer::describe(host::ClassBuilder<qxFileTimer>& c) {
  c.property(
       "Interval", [](const qxFileTimer& t) { return host::Value(t.Interval); },
       [](qxFileTimer& t, const host::Value& v, host::Error&) {
         t.setInterval(v.isNumber() ? int(v.number()) : 0);
         return true;
       })
      .property(
          "Enabled", [](const qxFileTimer& t) { return host::Value(t.Enabled); },
          [](qxFileTimer& t, const host::Value& v, host::Error&) {
            t.setEnabled(v.isLogical() && v.logical());
            return true;
          })
      .method("CheckForMessageFile", &qxFileTimer::CheckForMessageFile)
      .method("Timer", &qxFileTimer::Timer);
}

}  // namespace server
