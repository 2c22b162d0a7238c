// The file-mode exchange through the temp directory.
#include "connector/file_backend.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "host/sys/claim_marker.h"
#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "host/sys/unique_name.h"
#include "http/wire.h"

namespace connector {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

bool writeAll(int fd, std::string_view data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= size_t(n);
  }
  return true;
}

// Appends the whole of a body file to fd: copied by the kernel where it can, else through a
// small buffer.
bool copyBody(int fd, const RequestBody& body) {
  loff_t from = 0;
  size_t left = body.size();
  while (left > 0) {
    ssize_t n = ::copy_file_range(body.fd(), &from, fd, nullptr, left, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
      break;
    if (n <= 0) return false;
    left -= size_t(n);
  }
  char buffer[64 * 1024];
  while (left > 0) {
    ssize_t n = ::pread(body.fd(), buffer, std::min(left, sizeof buffer), from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !writeAll(fd, std::string_view(buffer, size_t(n)))) return false;
    from += n;
    left -= size_t(n);
  }
  return true;
}

// The message file: data, then the body file when there is one.
bool writeWhole(const std::string& path, std::string_view data, const RequestBody* bodyFile) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (!writeAll(fd, data) || (bodyFile && !copyBody(fd, *bodyFile))) {
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  return ::close(fd) == 0;
}

bool nonEmptyFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

enum class Progress { Waiting, Answered, Abandoned };

// Where a request stands between the request file and the return signal. A server takes the
// claim marker (.RUN) before it empties and deletes the request file, and signals before it
// removes the marker, so the order of looking (request file, marker, signal) never mistakes a
// request in progress for a lost one.
Progress progressOf(const std::string& base) {
  std::string messageFile = base + ".TMP";
  std::string markerFile = base + ".RUN";
  for (int look = 0; look < 2; ++look) {
    switch (host::sys::markerState(markerFile)) {
      case host::sys::MarkerState::Held:
        return Progress::Waiting;
      case host::sys::MarkerState::Abandoned:
        // Its server ended. Killed before it emptied the request file, it never started on
        // it, and another server takes it; after that the request may have half run.
        if (exists(base + ".RET")) return Progress::Answered;
        return nonEmptyFile(messageFile) ? Progress::Waiting : Progress::Abandoned;
      case host::sys::MarkerState::Absent:
        if (nonEmptyFile(messageFile)) return Progress::Waiting;
        break;  // claimed and finished, or claimed since the first look: look again
    }
  }
  return exists(base + ".RET") ? Progress::Answered : Progress::Abandoned;
}

// What a server that ended mid-request may have left: its marker, the request file it had
// emptied, a renamed output file and output still under its temporary name.
void removeLeftovers(const std::string& base) {
  for (const char* ext : {".RUN", ".TMP", ".OUT"}) ::unlink((base + ext).c_str());
  std::string dir = host::sys::justPath(base);
  host::sys::deleteFiles(host::sys::addTrailingSeparator(dir) + host::sys::justFileName(base) +
                         ".OUT.tmp*");
}

constexpr int kClaimCheckMs = 200;
// Looks at a timed-out request that no server holds before it is taken for unclaimed: a server
// opens the request file a moment before it marks its claim.
constexpr int kUnclaimedLooks = 5;

}  // namespace

// The requests whose clients got the time-out page: each is looked at every kClaimCheckMs until
// its server has answered (its output and signal are removed then), has ended (its leftovers are
// removed), or none holds it.
class LateReplies {
 public:
  explicit LateReplies(ErrorLog* log) : log_(log) {}
  ~LateReplies() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void watch(const std::string& base) {
    std::lock_guard lock(mutex_);
    watched_.emplace(base, 0);
    if (!thread_.joinable()) thread_ = host::sys::startThreadWithoutSignals([this] { run(); });
  }

 private:
  // Whether the request at base needs no more watching (after removing what it left).
  bool settled(const std::string& base, int& unclaimedLooks) {
    if (exists(base + ".RET")) {
      ::unlink((base + ".OUT").c_str());
      ::unlink((base + ".RET").c_str());
      host::sys::removeAbandonedMarker(base + ".RUN");
      if (log_) log_->write("removed the late reply to " + base + ".TMP");
      return true;
    }
    switch (host::sys::markerState(base + ".RUN")) {
      case host::sys::MarkerState::Held:
        unclaimedLooks = 0;
        return false;
      case host::sys::MarkerState::Abandoned:
        if (exists(base + ".RET")) return settled(base, unclaimedLooks);
        removeLeftovers(base);
        return true;
      case host::sys::MarkerState::Absent:
        // Signalled and unmarked since the first look, or never taken.
        if (exists(base + ".RET")) return settled(base, unclaimedLooks);
        return ++unclaimedLooks >= kUnclaimedLooks;
    }
    return true;
  }
  void run() {
    std::unique_lock lock(mutex_);
    while (!stop_) {
      wake_.wait_for(lock, std::chrono::milliseconds(kClaimCheckMs), [&] { return stop_; });
      std::map<std::string, int> looking;
      looking.swap(watched_);
      lock.unlock();
      for (auto it = looking.begin(); it != looking.end();)
        it = settled(it->first, it->second) ? looking.erase(it) : std::next(it);
      lock.lock();
      watched_.merge(looking);
    }
  }

  ErrorLog* log_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<std::string, int> watched_;  // request base -> looks that found it unclaimed
  bool stop_ = false;
  std::thread thread_;
};

bool makePrivateDirectory(const std::string& dir) {
  if (!host::sys::directoryExists(dir) && !host::sys::makeDirectories(dir, 0700)) return false;
  return ::chmod(dir.c_str(), 0700) == 0;
}

FileBackend::FileBackend(std::string tempDirectory, std::string fileTemplate, int timeoutMs,
                         ErrorLog* log)
    : dir_(host::sys::addTrailingSeparator(tempDirectory)),
      template_(std::move(fileTemplate)),
      timeoutMs_(timeoutMs),
      log_(log) {
  ok_ = makePrivateDirectory(tempDirectory);
  late_ = std::make_unique<LateReplies>(log);
}

FileBackend::~FileBackend() = default;

BackendResult FileBackend::handle(http::Request request) {
  std::string body = std::move(request.body);
  return exchange(std::move(request), body, nullptr);
}

BackendResult FileBackend::handleBody(http::Request request, const RequestBody& body) {
  if (!body.inFile()) return exchange(std::move(request), body.memory(), nullptr);
  request.hasForm = true;
  return exchange(std::move(request), {}, &body);
}

BackendResult FileBackend::exchange(http::Request request, std::string_view body,
                                    const RequestBody* bodyFile) {
  std::string base = dir_ + template_ + host::sys::uniqueName().substr(1);
  std::string messageFile = base + ".TMP";
  std::string signalFile = base + ".RET";
  std::string outputFile = base + ".OUT";
  request.add("Output File", outputFile);
  // A body in a file follows the message's head in the message file.
  std::string message = http::buildMessage(request.variables, body, request.hasForm);

  int in = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (in < 0) return {BackendResult::Kind::ServerFailed, {}, "inotify unavailable"};
  // The watch exists before the message does, so the signal cannot slip past it.
  if (::inotify_add_watch(in, dir_.c_str(), IN_CREATE | IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    ::close(in);
    return {BackendResult::Kind::ServerFailed, {}, "cannot watch " + dir_};
  }
  std::string hidden = dir_ + "." + host::sys::uniqueName() + ".part";
  if (!writeWhole(hidden, message, bodyFile) ||
      ::rename(hidden.c_str(), messageFile.c_str()) != 0) {
    ::unlink(hidden.c_str());
    ::close(in);
    if (log_) log_->write("cannot write request file " + messageFile);
    return {BackendResult::Kind::ServerFailed, {}, "cannot write the request file"};
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs_);
  bool signalled = exists(signalFile);
  bool abandoned = false;
  auto nextClaimCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(kClaimCheckMs);
  char events[4096];
  while (!signalled) {
    auto now = std::chrono::steady_clock::now();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    if (left.count() <= 0) break;
    // A killed server signals nothing: its claim marker tells, looked at now and then.
    if (now >= nextClaimCheck) {
      nextClaimCheck = now + std::chrono::milliseconds(kClaimCheckMs);
      Progress progress = progressOf(base);
      signalled = progress == Progress::Answered;
      abandoned = progress == Progress::Abandoned;
      if (signalled || abandoned) break;
    }
    pollfd p{in, POLLIN, 0};
    int r = ::poll(&p, 1, int(std::min<long long>(left.count(), kClaimCheckMs)));
    if (r > 0)
      while (::read(in, events, sizeof events) > 0) {
      }
    signalled = exists(signalFile);
  }
  ::close(in);
  if (abandoned) {
    removeLeftovers(base);
    std::string detail = "the server serving " + messageFile + " ended before it answered";
    if (log_) log_->write(detail);
    return {BackendResult::Kind::ServerFailed, {}, detail};
  }
  if (!signalled) {
    // Unclaimed, it must not be served after its client got the time-out page.
    ::unlink(messageFile.c_str());
    host::sys::removeAbandonedMarker(base + ".RUN");
    // A server that took it may still answer: what it writes then is nobody's to read.
    late_->watch(base);
    std::string detail = "no server answered " + messageFile + " in time";
    if (log_) log_->write(detail);
    return {BackendResult::Kind::TimedOut, {}, detail};
  }
  BackendResult result;
  result.reply = http::decodeReply(host::sys::readFile(outputFile).value_or(std::string()));
  ::unlink(outputFile.c_str());
  ::unlink(signalFile.c_str());
  // A server killed between its signal and the removal of its marker leaves the marker.
  host::sys::removeAbandonedMarker(base + ".RUN");
  return result;
}

}  // namespace connector
