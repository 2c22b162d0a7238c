// Process and system services over POSIX.
#include "host/sys/system.h"

#include <malloc.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/sys/path.h"

// Small wrappers over POSIX calls, most of them independent of each other. The involved one is
// startDetached, where a middle process reports the pid through a pipe and exits while its child
// becomes the program. fileId, startDetached and makeDirectories report failure through their
// return value; computerName and tempDirectory fall back to a fixed text instead.
extern char** environ;

namespace host::sys {

void keepFreedHeap() {
  mallopt(M_TRIM_THRESHOLD, 32 << 20);
  // Blocks from 4 MB up are normally mapped on their own and go back to the system when freed;
  // smaller ones come from the heap that the 32 MB limit governs.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
}

std::thread startThreadWithoutSignals(std::function<void()> body) {
  sigset_t all, previous;
  sigfillset(&all);
  // Signals are blocked before the thread exists, because blocking them inside body would leave a
  // moment in which one could still be delivered there. The creator's own mask is put back
  // afterwards.
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  std::thread t(std::move(body));  // a new thread starts with the creator's mask
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return t;
}

std::optional<FileId> fileId(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{uint64_t(st.st_dev), uint64_t(st.st_ino)};
}

int processId() { return int(::getpid()); }

uint64_t threadId() { return uint64_t(::syscall(SYS_gettid)); }

std::string computerName() {
  char buf[256] = {};
  // A truncated name may come back without its terminating NUL; the zeroed byte held back here
  // ends it.
  if (::gethostname(buf, sizeof buf - 1) != 0) return "localhost";
  return buf;
}

std::string tempDirectory() {
  const char* t = std::getenv("TMPDIR");
  if (t && *t && directoryExists(t)) {
    std::string dir = t;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
  }
  return "/tmp";
}

void sleepMilliseconds(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int lastErrorCode() { return errno; }

int startDetached(const std::string& program, const std::vector<std::string>& args,
                  std::string* error) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // Fork twice so the program is adopted by init and never lingers as our zombie; the pipe
  // carries the grandchild's pid, or the exec error, back.
  int fds[2];
  // Close-on-exec is how success shows: a successful exec closes the last write end, so the second
  // read below gets end of file and the pid stands.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    if (error) *error = std::string("cannot start ") + program + ": " + std::strerror(errno);
    return -1;
  }
  pid_t child = ::fork();
  if (child < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    if (error) *error = std::string("cannot start ") + program + ": " + std::strerror(errno);
    return -1;
  }
  if (child == 0) {
    ::setsid();
    // The middle process leads the new session after setsid; its child does not, so it cannot gain
    // a controlling terminal by opening one.
    pid_t grandchild = ::fork();
    if (grandchild != 0) {
      // The middle process reports the fork's result and leaves by _exit, which neither runs the
      // caller's exit handlers nor flushes its copied stdio buffers.
      int64_t msg[2] = {grandchild, 0};
      if (grandchild < 0) msg[1] = errno;
      (void)!::write(fds[1], msg, sizeof msg);
      ::_exit(0);
    }
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execvp(program.c_str(), argv.data());
    // Reached only when exec failed, since a successful exec does not return.
    int64_t msg[2] = {-1, errno};
    (void)!::write(fds[1], msg, sizeof msg);
    ::_exit(127);
  }
  ::close(fds[1]);
  // Reaps the middle process, which exits right after its report, so the wait is short.
  int status = 0;
  ::waitpid(child, &status, 0);
  int64_t msg[2] = {-1, 0};
  int64_t pid = -1;
  ssize_t n = ::read(fds[0], msg, sizeof msg);
  if (n == sizeof msg) {
    pid = msg[0];
    // A second message means the exec failed.
    int64_t failed[2];
    if (::read(fds[0], failed, sizeof failed) == sizeof failed) {
      pid = -1;
      msg[1] = failed[1];
    }
  }
  ::close(fds[0]);
  if (pid < 0) {
    if (error) *error = std::string("cannot start ") + program + ": " + std::strerror(int(msg[1]));
    return -1;
  }
  return int(pid);
}

bool makeDirectories(const std::string& dir, unsigned mode) {
  if (dir.empty() || directoryExists(dir)) return true;
  std::string parent = justPath(dir);
  // For a/b/c this creates a, then a/b, before the directory itself; a bare name has an empty
  // parent, which ends the recursion.
  if (!parent.empty() && parent != dir && !makeDirectories(parent, mode)) return false;
  // EEXIST counts as success, so another process creating the directory in the meantime does no
  // harm. The umask still applies to mode.
  return ::mkdir(dir.c_str(), mode) == 0 || errno == EEXIST;
}

}  // namespace host::sys
