// qxFileTimer: claiming request files and the polling intervals.
#include "server/file_timer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <tuple>
#include <vector>

#include "host/core/class_builder.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "server/server.h"

namespace server {
namespace {

int unlinkFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

// The directory's entries matching the pattern, the longest waiting first: servers that took
// the first entry of the listing passed a request over for as long as newer ones kept coming,
// until its client gave up, and several idle servers raced for that one entry.
std::vector<std::string> matchesOldestFirst(const std::string& dir, const std::string& pattern) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  struct Entry {
    struct timespec changed;
    std::string name;
  };
  std::vector<Entry> found;
  while (dirent* e = ::readdir(d)) {
    struct stat st;
    if (host::sys::wildcardMatch(pattern, e->d_name) &&
        ::fstatat(::dirfd(d), e->d_name, &st, 0) == 0)
      found.push_back({st.st_mtim, e->d_name});
  }
  ::closedir(d);
  std::sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.changed.tv_sec, a.changed.tv_nsec, a.name) <
           std::tie(b.changed.tv_sec, b.changed.tv_nsec, b.name);
  });
  std::vector<std::string> names;
  for (Entry& e : found) names.push_back(std::move(e.name));
  return names;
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
  for (const std::string& name :
       matchesOldestFirst(server_->cTempFilePath, server_->cFileTemplate + "*.TMP"))
    if (std::optional<std::string> content = claim(dir + name)) return *content;
  return {};
}

std::optional<std::string> qxFileTimer::claim(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {  // someone else holds the claim
    ::close(fd);
    return std::nullopt;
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
    return std::nullopt;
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
  // An empty file was another server's, emptied before it was deleted: the next one may wait.
  if (content.empty()) return std::nullopt;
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
