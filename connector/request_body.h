// A request body as the front holds it until a server takes the request: in memory while it is
// small, in a temporary file of the private temp folder once it passes a threshold. What all
// bodies hold together is counted against two budgets, one for memory and one for the files, so
// that many large uploads at once never grow the front without bound: a body that finds no room
// in memory goes to a file, and one that finds no room there either is refused (503).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace connector {

class BodyBudget {
 public:
  BodyBudget(size_t memoryLimit, size_t fileLimit)
      : memoryLimit_(memoryLimit), fileLimit_(fileLimit) {}
  // Takes n bytes of room; false (and nothing taken) when that would pass the limit.
  bool takeMemory(size_t n) { return take(memory_, memoryLimit_, n); }
  void giveMemory(size_t n) { memory_ -= n; }
  bool takeFile(size_t n) { return take(file_, fileLimit_, n); }
  void giveFile(size_t n) { file_ -= n; }
  size_t memoryInUse() const { return memory_; }
  size_t fileInUse() const { return file_; }

  // Room for a body read back from its file into memory for a server that takes it whole, held
  // while that server runs: twice the body (the body and the message made of it), at most the
  // memory limit. It is counted apart from the bodies still arriving, which never wait for it.
  // Waits up to wait for the room; the bytes taken, 0 when there was none in time.
  size_t borrow(size_t bodySize, std::chrono::milliseconds wait);
  void giveBack(size_t n);

 private:
  static bool take(std::atomic<size_t>& used, size_t limit, size_t n);
  std::atomic<size_t> memory_{0}, file_{0};
  size_t memoryLimit_, fileLimit_;
  std::mutex loanMutex_;
  std::condition_variable loanReturned_;
  size_t loaned_ = 0;
};

// The names of body files begin with this, hidden, so that no file-mode server takes one for a
// request message; what a crash left behind is removed at the next start.
inline constexpr std::string_view kBodyFilePrefix = ".body";

class RequestBody {
 public:
  RequestBody() = default;
  ~RequestBody() { reset(); }
  RequestBody(const RequestBody&) = delete;
  RequestBody& operator=(const RequestBody&) = delete;

  // Prepares for a body of expectedSize bytes (0 with unknown: a chunked body) and takes its
  // room from budget; bodies past threshold go to a file in directory (with no directory, all
  // stay in memory as far as the budget allows). False when there is no room for it in either
  // budget, or the file cannot be made.
  bool begin(BodyBudget& budget, size_t threshold, const std::string& directory,
             size_t expectedSize, bool sizeKnown);
  // Adds bytes that arrived; a body that grows past what it reserved takes more room (and may
  // move to a file). False when there is no room or the file cannot be written.
  bool append(std::string_view data);

  size_t size() const { return size_; }
  bool inFile() const { return fd_ >= 0; }
  // The body when it is held in memory.
  std::string_view memory() const { return memory_; }
  // The body file's path and an open descriptor, when it is in a file.
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }
  // The whole body as text (read from the file when it is in one); false when it cannot be read.
  bool readAll(std::string& out) const;
  // The budget's borrow for this body (0 without a budget).
  size_t borrowMemory(std::chrono::milliseconds wait) const {
    return budget_ ? budget_->borrow(size_, wait) : 0;
  }
  void giveBackMemory(size_t n) const {
    if (budget_) budget_->giveBack(n);
  }

  // Gives the room back and removes the file.
  void reset();

 private:
  bool moveToFile();
  bool reserve(size_t total);

  BodyBudget* budget_ = nullptr;
  size_t threshold_ = 0;
  std::string directory_;
  std::string memory_;
  size_t size_ = 0;
  size_t reservedMemory_ = 0, reservedFile_ = 0;
  std::string path_;
  int fd_ = -1;
};

// Removes body files a previous run left in directory (those untouched for an hour).
void removeStaleBodyFiles(const std::string& directory);

}  // namespace connector
