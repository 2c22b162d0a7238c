// File reads, atomic whole-file writes and pattern deletes.
#include "host/sys/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "host/core/text.h"
#include "host/sys/path.h"

namespace host::sys {

// Reads files whole, replaces or extends them, and deletes directory entries by name and age.
// Paths go through resolvePath, so an existing name is found in another letter case. A replacing
// write fills a temporary file beside the target and renames it over the target. Its temporary
// name carries the process id, which deleteTempFilesOfEndedProcesses parses back to find
// leftovers, so the two must agree on the name format.
std::optional<std::string> readFile(std::string_view path) {
  std::string p = resolvePath(path);
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  // The size is only a hint for the buffer. The loop reads until end of file, so a file that
  // reports 0 or grows meanwhile is still read to its end.
  out.reserve(size_t(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A signal arriving before any byte was read is no error, so the read is repeated.
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, size_t(n));
  }
  ::close(fd);
  return out;
}

namespace {
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may take only part of the data; the loop goes on with the rest.
    data.remove_prefix(size_t(n));
  }
  return true;
}
}  // namespace

bool writeFile(std::string_view path, std::string_view data, bool append) {
  std::string p = resolvePath(path);
  if (append) {
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = writeAll(fd, data);
    // close stands first so that it runs even after a failed write; it can itself report a write
    // error.
    return ::close(fd) == 0 && ok;
  }
  static std::atomic<unsigned> counter{0};
  // The process id separates processes and the counter separates calls within one, so process 812
  // first writes "a.ini" as "a.ini.tmp812_0". The same directory as the target keeps the rename
  // within one file system.
  std::string tmp = p + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Keep the mode of a file being replaced.
  struct stat st;
  if (::stat(p.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
  bool ok = writeAll(fd, data);
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), p.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Remembers the last star and, on a mismatch, goes back to let it swallow one more character. For
// "*ab" and "aab", the star first takes nothing, "b" fails against the second "a", the star then
// takes one "a" and the rest fits.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || asciiUpper(pattern[p]) == asciiUpper(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

int deleteFiles(std::string_view pattern, double minAgeSeconds) {
  std::string norm = normalizeSeparators(pattern);
  std::string dir = justPath(norm);
  std::string mask = justFileName(norm);
  std::string realDir = dir.empty() ? "." : resolvePath(dir);
  DIR* d = ::opendir(realDir.c_str());
  if (!d) return 0;
  int count = 0;
  std::time_t now = std::time(nullptr);
  while (dirent* e = ::readdir(d)) {
    if (!wildcardMatch(mask, e->d_name)) continue;
    std::string full = realDir + "/" + e->d_name;
    struct stat st;
    if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // A file exactly minAgeSeconds old is deleted. With 0, only files dated after the start of the
    // scan are kept back.
    if (std::difftime(now, st.st_mtime) < minAgeSeconds) continue;
    if (::unlink(full.c_str()) == 0) ++count;
  }
  ::closedir(d);
  return count;
}

namespace {

// The process id in a name "NAME.tmp<pid>_<n>", or 0.
pid_t writerOfTempFile(std::string_view name) {
  // The last ".tmp" counts, since the target's own name may contain one too.
  size_t at = name.rfind(".tmp");
  if (at == std::string_view::npos) return 0;
  std::string_view rest = name.substr(at + 4);
  size_t sep = rest.find('_');
  if (sep == 0 || sep == std::string_view::npos || sep + 1 == rest.size()) return 0;
  auto digits = [](std::string_view s) {
    return s.find_first_not_of("0123456789") == std::string_view::npos;
  };
  // At most nine digits are accepted, so the number fits a 32-bit pid_t and stol cannot overflow.
  if (!digits(rest.substr(0, sep)) || !digits(rest.substr(sep + 1)) || sep > 9) return 0;
  return pid_t(std::stol(std::string(rest.substr(0, sep))));
}

// Signal 0 delivers nothing and only tests the target. EPERM means that the process exists but
// belongs to someone else.
bool processExists(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

int deleteTempFilesOfEndedProcesses(std::string_view dir) {
  std::string realDir = dir.empty() ? "." : resolvePath(dir);
  DIR* d = ::opendir(realDir.c_str());
  if (!d) return 0;
  int count = 0;
  while (dirent* e = ::readdir(d)) {
    pid_t pid = writerOfTempFile(e->d_name);
    // 0 marks a name of another form and must not reach kill, where it would address the caller's
    // own process group.
    if (pid <= 0 || processExists(pid)) continue;
    std::string full = realDir + "/" + e->d_name;
    struct stat st;
    // lstat does not follow links, so a symbolic link with a fitting name stays.
    if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(full.c_str()) == 0) ++count;
  }
  ::closedir(d);
  return count;
}

}  // namespace host::sys
