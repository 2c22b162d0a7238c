// The document root's missing paths and the directory watches that keep them true.
#include "connector/missing_files.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "connector/client_address.h"

namespace connector {
namespace {

// Whatever can make a name in the directory appear, or the directory stop being where it was.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool nothingThere(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

}  // namespace

MissingFiles::MissingFiles(std::string root, std::string realRoot)
    : root_(std::move(root)), realRoot_(std::move(realRoot)) {
  if (!root_.empty() && !realRoot_.empty()) fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

MissingFiles::~MissingFiles() {
  if (fd_ >= 0) ::close(fd_);
}

bool MissingFiles::watch(const std::string& dir, int* error) {
  if (watched_.count(dir)) return true;
  if (watched_.size() >= kMaxWatches) {
    *error = ENOSPC;
    return false;
  }
  int wd = ::inotify_add_watch(fd_, dir.c_str(), kWatchMask);
  if (wd < 0) {
    *error = errno;
    return false;
  }
  watched_.emplace(dir, wd);
  return true;
}

void MissingFiles::remember(const std::string& path) {
  if (fd_ < 0 || path.size() <= root_.size() + 1 || path.compare(0, root_.size(), root_) != 0 ||
      path[root_.size()] != '/')
    return;
  int error = 0;
  if (!watch(root_, &error)) return;
  // Down from the root as far as the directories exist; the first name that is no directory
  // is created (or replaced) in one that is watched.
  std::string deepest = root_;
  for (size_t next = path.find('/', root_.size() + 1); next != std::string::npos;
       next = path.find('/', next + 1)) {
    std::string dir = path.substr(0, next);
    if (watch(dir, &error)) {
      deepest = std::move(dir);
      continue;
    }
    if (error != ENOENT && error != ENOTDIR) return;
    struct stat st;
    if (::lstat(dir.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return;
    break;
  }
  // The second look, now that every change is seen: a file made since the first one counts.
  if (!nothingThere(path)) return;
  if (realPath(deepest) != realRoot_ + deepest.substr(root_.size())) return;
  if (missing_.size() >= kMaxPaths) missing_.clear();
  missing_.insert(path);
}

void MissingFiles::changed() {
  alignas(inotify_event) char buffer[8192];
  while (true) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += ssize_t(sizeof(inotify_event) + event->len);
      if (!(event->mask & IN_IGNORED)) continue;
      // The watch is gone with its directory: a later miss below it watches anew.
      std::erase_if(watched_, [&](const auto& entry) { return entry.second == event->wd; });
    }
  }
  missing_.clear();
}

}  // namespace connector
