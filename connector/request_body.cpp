// Request bodies in memory or in temporary files, and their budgets.
#include "connector/request_body.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "host/sys/path.h"
#include "host/sys/unique_name.h"

namespace connector {

// Keeps a request body in memory while it is small and moves it to a temporary file when it passes
// the threshold or the memory budget refuses more. A body starts with begin, grows by append,
// which reserves budget before it stores anything, and ends with reset, which returns the
// reservations and removes the file. The reservations are atomic counters shared between bodies,
// so each body records exactly what it took. Loans are counted apart, under a mutex, and a
// borrower may wait for others to return theirs.
bool BodyBudget::take(std::atomic<size_t>& used, size_t limit, size_t n) {
  size_t now = used.load(std::memory_order_relaxed);
  do {
    // Subtracting from the limit avoids overflow in now + n: with limit 100 and 70 used, 40 is
    // refused because 70 > 60. A failed exchange reloads now, and the check runs again.
    if (n > limit || now > limit - n) return false;
  } while (!used.compare_exchange_weak(now, now + n, std::memory_order_relaxed));
  return true;
}

size_t BodyBudget::borrow(size_t bodySize, std::chrono::milliseconds wait) {
  // Twice the body, kept between 1 and the limit: with limit 100, a body of 30 borrows 60 and one
  // of 60 borrows 100. The minimum of 1 leaves 0 to mean that the wait ran out. The caller gives
  // back this number, not the body's size.
  const size_t n = std::max<size_t>(
      1, std::min(bodySize > memoryLimit_ / 2 ? memoryLimit_ : 2 * bodySize, memoryLimit_));
  std::unique_lock lock(loanMutex_);
  if (!loanReturned_.wait_for(lock, wait, [&] { return loaned_ + n <= memoryLimit_; })) return 0;
  loaned_ += n;
  return n;
}

void BodyBudget::giveBack(size_t n) {
  {
    std::lock_guard lock(loanMutex_);
    loaned_ -= n;
  }
  // Waiters want different amounts, so all of them look again.
  loanReturned_.notify_all();
}

namespace {

// A body file untouched for this long belongs to no request that is still served (another front
// on the same folder may be using the younger ones).
constexpr time_t kStaleAfterSeconds = 3600;

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

}  // namespace

bool RequestBody::begin(BodyBudget& budget, size_t threshold, const std::string& directory,
                        size_t expectedSize, bool sizeKnown) {
  reset();
  budget_ = &budget;
  // Without a folder for files, bodies stay in memory as far as the memory budget reaches.
  threshold_ = directory.empty() ? SIZE_MAX : threshold;
  directory_ = directory;
  // With no announced size nothing is reserved yet; append reserves as the data arrives.
  if (!sizeKnown || expectedSize == 0) return true;
  if (expectedSize <= threshold && budget.takeMemory(expectedSize)) {
    reservedMemory_ = expectedSize;
    memory_.reserve(expectedSize);
    return true;
  }
  return reserve(expectedSize) && moveToFile();
}

// Takes the new total, not an increment: going from 1000 to 1500 charges 500. A refusal leaves the
// earlier reservation as it was.
bool RequestBody::reserve(size_t total) {
  if (total <= reservedFile_) return true;
  if (!budget_->takeFile(total - reservedFile_)) return false;
  reservedFile_ = total;
  return true;
}

bool RequestBody::moveToFile() {
  if (directory_.empty()) return false;
  path_ = host::sys::addTrailingSeparator(directory_) + std::string(kBodyFilePrefix) +
          host::sys::uniqueName() + ".tmp";
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    path_.clear();
    return false;
  }
  if (!memory_.empty() && !writeAll(fd_, memory_.data(), memory_.size())) return false;
  // Swapping with an empty string frees the buffer, which clear() could keep, before its bytes go
  // back to the budget.
  std::string().swap(memory_);
  budget_->giveMemory(reservedMemory_);
  reservedMemory_ = 0;
  return true;
}

bool RequestBody::append(std::string_view data) {
  if (!budget_) return false;
  const size_t total = size_ + data.size();
  // With a threshold of 1000, 800 bytes held and 300 arriving make 1100, so the body moves to a
  // file and the 300 are written there.
  if (!inFile() && total > reservedMemory_) {
    if (total <= threshold_ && budget_->takeMemory(total - reservedMemory_)) {
      reservedMemory_ = total;
    } else if (!reserve(total) || !moveToFile()) {
      return false;
    }
  }
  if (inFile()) {
    if (!reserve(total) || !writeAll(fd_, data.data(), data.size())) return false;
  } else {
    memory_.append(data);
  }
  size_ = total;
  return true;
}

bool RequestBody::readAll(std::string& out) const {
  if (!inFile()) {
    out.assign(memory_);
    return true;
  }
  out.resize(size_);
  size_t done = 0;
  while (done < size_) {
    // pread leaves the file offset at the end, where a later append goes on writing.
    ssize_t n = ::pread(fd_, out.data() + done, size_ - done, off_t(done));
    if (n < 0 && errno == EINTR) continue;
    // End of file before size_ bytes is a failure too.
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

// Clears each field it releases, so a second call gives nothing back twice; begin relies on this
// to reuse the object.
void RequestBody::reset() {
  // Most requests have no body: they leave the shared counters alone.
  if (budget_ && reservedMemory_ > 0) budget_->giveMemory(reservedMemory_);
  if (budget_ && reservedFile_ > 0) budget_->giveFile(reservedFile_);
  reservedMemory_ = reservedFile_ = 0;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
  std::string().swap(memory_);
  size_ = 0;
}

void removeStaleBodyFiles(const std::string& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (!dir) return;
  // The descriptor belongs to dir and is closed with it.
  int fd = ::dirfd(dir);
  const time_t now = ::time(nullptr);
  while (dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name.substr(0, kBodyFilePrefix.size()) != kBodyFilePrefix || !name.ends_with(".tmp"))
      continue;
    struct stat st {};
    // Links are not followed and only regular files are removed. A file that vanished since it was
    // listed fails fstatat and is passed over.
    if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
        st.st_mtime < now - kStaleAfterSeconds)
      ::unlinkat(fd, e->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace connector
