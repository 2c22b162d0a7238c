// The per-thread cache of whole files, checked against the file's identity, size and times.
#include "host/sys/file_cache.h"

#include <sys/stat.h>

#include <ctime>
#include <unordered_map>

#include "host/sys/file_io.h"
#include "host/sys/path.h"

namespace host::sys {
namespace {

// A file changed this recently may change again without its stamp moving.
constexpr time_t kSettledSeconds = 2;
constexpr size_t kMaxEntries = 64;
constexpr off_t kMaxKeptBytes = 1 << 20;

struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{}, changed{};

  bool operator==(const Stamp& o) const {
    return device == o.device && inode == o.inode && size == o.size &&
           modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

struct Entry {
  Stamp stamp;
  std::shared_ptr<const std::string> content;
};

bool stampOf(const std::string& path, Stamp& out) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
  return true;
}

bool settled(const Stamp& s) {
  const time_t now = ::time(nullptr);
  return now - s.modified.tv_sec >= kSettledSeconds && now - s.changed.tv_sec >= kSettledSeconds;
}

}  // namespace

std::shared_ptr<const std::string> readFileCached(std::string_view path) {
  thread_local std::unordered_map<std::string, Entry> cache;
  std::string key(path);
  Stamp stamp;
  std::string resolved = key;
  if (!stampOf(resolved, stamp)) {
    resolved = resolvePath(path);
    if (!stampOf(resolved, stamp)) {
      cache.erase(key);
      auto content = readFile(path);  // whatever readFile makes of what is not a plain file
      return content ? std::make_shared<const std::string>(std::move(*content)) : nullptr;
    }
  }
  if (auto hit = cache.find(key); hit != cache.end() && hit->second.stamp == stamp)
    return hit->second.content;
  auto content = readFile(resolved);
  if (!content) {
    cache.erase(key);
    return nullptr;
  }
  auto shared = std::make_shared<const std::string>(std::move(*content));
  // The stamp taken before the read: a change during the read leaves another one behind it.
  Stamp after;
  if (settled(stamp) && stamp.size <= kMaxKeptBytes && stampOf(resolved, after) && after == stamp) {
    if (cache.size() >= kMaxEntries) cache.clear();
    cache[key] = {stamp, shared};
  } else {
    cache.erase(key);
  }
  return shared;
}

}  // namespace host::sys
