// Private file modes over POSIX.
#include "host/sys/private_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace host::sys {
namespace {

constexpr mode_t kOthers = S_IRWXG | S_IRWXO;

// Entries are opened by descriptor relative to their folder, without following links, so a
// link swapped in while the walk runs cannot lead it outside the tree.
bool tighten(int parent, const char* name, bool recursive, int depth) {
  struct stat st {};
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISLNK(st.st_mode) || st.st_uid != ::geteuid()) return true;
  if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return true;
  bool ok = true;
  if ((st.st_mode & kOthers) != 0)
    ok = ::fchmodat(parent, name, st.st_mode & 07777 & ~kOthers, 0) == 0 || errno == ENOENT;
  if (!recursive || !S_ISDIR(st.st_mode) || depth > 64) return ok;
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return ok;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return ok;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    ok = tighten(fd, e->d_name, true, depth + 1) && ok;
  }
  ::closedir(dir);
  return ok;
}

}  // namespace

void usePrivateFileMode() { ::umask(kOthers); }

bool makePrivate(const std::string& path, bool recursive) {
  if (path.empty()) return true;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return tighten(AT_FDCWD, p.c_str(), recursive, 0);
}

}  // namespace host::sys
