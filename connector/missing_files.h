// Paths under the document root known to name no file, so that a page the server answers (no
// file of its name beside it) costs no file-system lookup per request. One per network thread,
// used on that thread only.
//
// A path is remembered only once every directory from the root down to where the path stops
// existing is watched (inotify) and a second look, taken after the watches were in place, still
// finds nothing. Any change in a watched directory (an entry created, removed or renamed; the
// directory itself moved or removed) forgets every path at once, and the loop takes the change
// before the requests of the same round, so a file added to the root is served from the next
// request on. A path whose existing part goes through a symbolic link is never remembered: a
// change at the link's target would not be seen.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace connector {

class MissingFiles {
 public:
  // root and realRoot: the document root as configured (absolute, no trailing separator) and
  // with its links resolved.
  MissingFiles(std::string root, std::string realRoot);
  ~MissingFiles();
  MissingFiles(const MissingFiles&) = delete;
  MissingFiles& operator=(const MissingFiles&) = delete;

  // Readable when a watched directory changed (then call changed); -1 when no watch could be
  // set up, and nothing is ever remembered.
  int fd() const { return fd_; }
  // path: absolute, normalised, inside the root.
  bool known(const std::string& path) const { return missing_.count(path) != 0; }
  // path was just found missing (ENOENT or ENOTDIR); it is remembered when that can be kept
  // true (see above).
  void remember(const std::string& path);
  // Takes the pending changes and forgets every path.
  void changed();

  // Bounds: past kMaxPaths the paths are forgotten and gathered anew; past kMaxWatches no new
  // directory is watched (paths below it are looked up every time).
  static constexpr size_t kMaxPaths = 4096;
  static constexpr size_t kMaxWatches = 256;

 private:
  // Watches dir unless it is watched already; false when it cannot be.
  bool watch(const std::string& dir, int* error);

  std::string root_, realRoot_;
  int fd_ = -1;
  std::unordered_map<std::string, int> watched_;  // directory -> watch descriptor
  std::unordered_set<std::string> missing_;
};

}  // namespace connector
