// The combined-format access log and its writer thread.
#include "connector/access_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "host/sys/path.h"
#include "http/url_coding.h"

namespace connector {
namespace {

// run() is woken early once this many bytes are pending; below it, lines wait at most for the next
// kFlushEvery timeout before they are picked up.
constexpr size_t kFlushAt = 64 * 1024;
constexpr auto kFlushEvery = std::chrono::milliseconds(200);

// The name is decoded and lowercased first, so %70assword is seen as password. The words match
// anywhere in the name, which also masks a harmless one such as monkey (it contains key); sid must
// be the whole name, since as a part it would catch words like inside.
bool isSecretName(std::string_view name) {
  std::string n = http::toLower(http::urlDecode(name));
  for (const char* word : {"pass", "pwd", "token", "secret", "session", "sessid", "auth", "key"})
    if (n.find(word) != std::string::npos) return true;
  return n == "sid";
}

// Quotes, backslashes and control characters as \xHH, so a field never ends early.
void appendEscaped(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  // The unsigned type matters: as a signed char, a UTF-8 byte of 0x80 or above would be negative,
  // pass the c < 0x20 test and index hex out of range. Such bytes go out unchanged.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7f) {
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += char(c);
    }
  }
}

void appendField(std::string& out, std::string_view text) {
  if (text.empty())
    out += '-';
  else
    appendEscaped(out, text);
}

std::string timeText(std::time_t t) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm tm{};
  localtime_r(&t, &tm);
  // The sign is taken off before the split into hours and minutes, or both parts would print their
  // own minus. An offset of -12600 seconds gives -210 minutes, then '-', 210 / 60 = 3 and 210 % 60
  // = 30: -0330.
  long offset = tm.tm_gmtoff / 60;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d/%s/%04d:%02d:%02d:%02d %c%02ld%02ld", tm.tm_mday,
                months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec, sign,
                offset / 60, offset % 60);
  return buf;
}

}  // namespace

std::string loggedTarget(std::string_view target, bool keepQuery) {
  size_t q = target.find('?');
  if (q == std::string_view::npos) return std::string(target);
  std::string out(target.substr(0, q));
  if (!keepQuery) return out;
  out += '?';
  std::string_view query = target.substr(q + 1);
  // The bound is <= so that the empty part after a trailing & gets its turn. For "a=1&" the second
  // round starts at 4, the size, appends nothing and ends the loop.
  for (size_t start = 0; start <= query.size();) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view part = query.substr(start, end - start);
    size_t eq = part.find('=');
    if (eq != std::string_view::npos && isSecretName(part.substr(0, eq)))
      out.append(part.substr(0, eq)).append("=***");
    else
      out.append(part);
    if (end < query.size()) out += '&';
    start = end + 1;
  }
  return out;
}

// The target is only escaped here; a caller that wants its parameters masked passes it through
// loggedTarget first. The referrer is masked below.
std::string combinedLogLine(const AccessRecord& r) {
  std::string out;
  out.reserve(160 + r.target.size() + r.referrer.size() + r.userAgent.size());
  appendField(out, r.address);
  out += " - ";
  // The user is a field of its own between blanks: a blank in a name is escaped too.
  std::string user;
  appendField(user, r.user);
  for (size_t at = user.find(' '); at != std::string::npos; at = user.find(' ', at))
    user.replace(at, 1, "\\x20");
  out += user;
  out += " [" + timeText(r.time) + "] \"";
  appendEscaped(out, r.method);
  out += ' ';
  appendEscaped(out, r.target);
  out += ' ';
  appendEscaped(out, r.protocol);
  out += "\" " + std::to_string(r.status) + ' ';
  out += r.bytes ? std::to_string(r.bytes) : std::string("-");
  out += " \"";
  appendField(out, loggedTarget(r.referrer, true));
  out += "\" \"";
  appendField(out, r.userAgent);
  out += "\"\n";
  return out;
}

bool AccessLog::open(const std::string& path, std::string* error) {
  path_ = path;
  std::string folder = host::sys::justPath(path);
  // mkdir makes one level only, so a path with two missing folders fails. EEXIST is accepted
  // because another process may make the folder between the check and the call.
  if (!folder.empty() && !host::sys::directoryExists(folder) &&
      ::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    if (error) *error = "cannot make the folder " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!openFile(error)) return false;
  // Started last, so a failed open leaves no thread behind and run() can count on a valid fd_.
  thread_ = std::thread([this] { run(); });
  return true;
}

bool AccessLog::openFile(std::string* error) {
  // With O_NOFOLLOW the open fails when the path itself is a symbolic link.
  int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    if (error) *error = "cannot open the access log " + path_ + ": " + std::strerror(errno);
    return false;
  }
  // The old descriptor is closed only after the new one is open, so a failed reopen leaves the
  // writer on the file it had.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

AccessLog::~AccessLog() {
  if (thread_.joinable()) {
    {
      std::lock_guard lock(mutex_);
      // Set under the mutex, or the writer could test its condition, miss the flag and the
      // notification, and sleep on until its timeout. The join then lets it write the last lines
      // before fd_ is closed.
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  if (fd_ >= 0) ::close(fd_);
}

void AccessLog::write(const AccessRecord& record) {
  // Formatted before the lock is taken, so concurrent requests hold each other up only for the
  // append.
  std::string line = combinedLogLine(record);
  bool full;
  {
    std::lock_guard lock(mutex_);
    pending_ += line;
    ++queued_;
    full = pending_.size() >= kFlushAt;
  }
  if (full) wake_.notify_one();
}

void AccessLog::reopen() {
  {
    std::lock_guard lock(mutex_);
    reopenWanted_ = true;
  }
  wake_.notify_one();
}

void AccessLog::flush() {
  std::unique_lock lock(mutex_);
  // Only the records queued up to now are waited for, so steady traffic cannot keep the caller
  // here. run() advances done_ even after a failed write, and the wait ends after five seconds in
  // any case.
  unsigned long long target = queued_;
  flushWanted_ = true;
  wake_.notify_one();
  written_.wait_for(lock, std::chrono::seconds(5), [&] { return done_ >= target || stop_; });
}

void AccessLog::reopenIfMoved() {
  struct stat open {
  }, named{};
  if (::fstat(fd_, &open) != 0) return;
  // An inode number is unique only within one device, so both are compared. A failing stat means
  // the name is gone, and openFile then creates the file anew.
  if (::stat(path_.c_str(), &named) != 0 || named.st_ino != open.st_ino ||
      named.st_dev != open.st_dev)
    openFile(nullptr);
}

void AccessLog::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait_for(lock, kFlushEvery, [&] {
      return stop_ || reopenWanted_ || flushWanted_ || pending_.size() >= kFlushAt;
    });
    flushWanted_ = false;
    bool reopen = reopenWanted_;
    reopenWanted_ = false;
    std::string batch;
    // The batch, its count and the flags are taken under one lock, and the file work runs without
    // it, so a slow disk does not block write().
    batch.swap(pending_);
    unsigned long long upTo = queued_;
    bool stopping = stop_;
    lock.unlock();
    if (reopen)
      openFile(nullptr);
    else if (!batch.empty())
      reopenIfMoved();
    for (size_t at = 0; at < batch.size();) {
      ssize_t n = ::write(fd_, batch.data() + at, batch.size() - at);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;  // a full disk loses these lines, not the requests
      at += size_t(n);
    }
    lock.lock();
    done_ = upTo;
    written_.notify_all();
    // Lines added during the last write get another round: stop_ stays set, so the next wait
    // returns at once.
    if (stopping && pending_.empty()) return;
  }
}

}  // namespace connector
