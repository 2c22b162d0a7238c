// Batched appends to the request log table.
#include "server/request_log_writer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/data_errors.h"
#include "host/sys/path.h"
#include "server/request_log.h"

namespace server {
namespace {

std::mutex gWritersMutex;
std::map<std::string, std::unique_ptr<RequestLogWriter>>& writers() {
  static auto* w = new std::map<std::string, std::unique_ptr<RequestLogWriter>>();
  return *w;
}

// Opens the log table, creating it when missing (another process may be creating it too).
std::unique_ptr<host::data::Cursor> openLog(host::Runtime& rt, const std::string& path, host::Error& err) {
  using host::data::Cursor;
  if (!host::sys::fileExists(Cursor::tableFileName(path))) {
    host::Error ignored;
    Cursor::create(path, RequestLog::fields(), &rt, ignored);
  }
  for (int attempt = 0; attempt < 500; ++attempt) {
    err = host::Error{};
    if (auto c = Cursor::open(path, host::data::OpenOptions{}, &rt, err)) return c;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return nullptr;
}

}  // namespace

RequestLogWriter& RequestLogWriter::forTable(const std::string& tablePath) {
  std::lock_guard lock(gWritersMutex);
  auto& slot = writers()[tablePath];
  if (!slot) slot = std::make_unique<RequestLogWriter>(tablePath);
  return *slot;
}

void RequestLogWriter::stopAll() {
  std::map<std::string, std::unique_ptr<RequestLogWriter>> stopping;
  {
    std::lock_guard lock(gWritersMutex);
    stopping.swap(writers());
  }
  stopping.clear();
}

RequestLogWriter::RequestLogWriter(std::string tablePath) : path_(std::move(tablePath)) {
  thread_ = std::thread([this] { run(); });
}

RequestLogWriter::~RequestLogWriter() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    suspended_ = false;  // what is queued is written before the writer ends
  }
  wake_.notify_all();
  thread_.join();
}

void RequestLogWriter::append(LogRecord record) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(record));
    ++appended_;
    // The writer sleeps until a batch begins, then gathers on its own clock: only the first
    // record and a full batch need to wake it.
    wake = queue_.size() == 1 || queue_.size() == kBatchMax;
  }
  if (wake) wake_.notify_one();
}

bool RequestLogWriter::flush(int timeoutMs) {
  std::unique_lock lock(mutex_);
  uint64_t target = appended_;
  flushWanted_ = std::max(flushWanted_, target);
  wake_.notify_one();
  return done_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return written_ >= target || suspended_; });
}

void RequestLogWriter::suspend() {
  std::unique_lock lock(mutex_);
  suspended_ = true;
  const uint64_t ticket = ++closeRequested_;
  wake_.notify_one();
  done_.wait(lock, [&] { return closeDone_ >= ticket; });
}

void RequestLogWriter::resume() {
  {
    std::lock_guard lock(mutex_);
    suspended_ = false;
  }
  wake_.notify_one();
}

void RequestLogWriter::run() {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  rt.settings().reprocess = 2;
  std::unique_ptr<host::data::Cursor> table;
  std::vector<std::vector<host::Value>> rows;
  std::unique_lock lock(mutex_);
  for (;;) {
    auto closingOrStopping = [&] { return stop_ || closeRequested_ > closeDone_; };
    wake_.wait(lock, [&] { return closingOrStopping() || (!suspended_ && !queue_.empty()); });
    // Gather a batch unless someone waits for it.
    wake_.wait_for(lock, std::chrono::milliseconds(kBatchDelayMs), [&] {
      return closingOrStopping() || suspended_ || queue_.size() >= kBatchMax || flushWanted_ > written_;
    });
    // What is queued goes in before the table is handed over.
    const uint64_t closeTicket = closeRequested_;
    const bool closing = closeRequested_ > closeDone_ || stop_;
    std::deque<LogRecord> batch;
    batch.swap(queue_);
    lock.unlock();
    if (!batch.empty()) {
      rows.clear();
      rows.reserve(batch.size());
      for (auto& r : batch)
        rows.push_back({host::Value(r.time), host::Value::memo(std::move(r.query)),
                        host::Value::memo(std::move(r.script)), host::Value::memo(std::move(r.address)),
                        host::Value(r.seconds, 2), host::Value(r.memoryInUse), host::Value(r.error)});
      host::Error err;
      if (!table) table = openLog(rt, path_, err);
      if (!table || !table->appendRows(rows, err))
        std::fprintf(stderr, "varnex: %zu request log records not written to %s: %s\n", batch.size(),
                     path_.c_str(), err.message.c_str());
    }
    if (closing) table.reset();
    lock.lock();
    written_ += batch.size();
    if (closing) closeDone_ = closeTicket;
    done_.notify_all();
    if (stop_ && queue_.empty()) return;
  }
}

}  // namespace server
