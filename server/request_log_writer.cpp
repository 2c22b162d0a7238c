// Batched appends to the request log table.
#include "server/request_log_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>

#include <sqlite3.h>

#include "host/core/runtime.h"
#include "host/core/value.h"
#include "host/data/cursor.h"
#include "host/data/data_errors.h"
#include "host/data/data_session.h"
#include "host/data/field.h"
#include "host/sys/diagnostics.h"
#include "host/sys/path.h"
#include "server/request_log.h"
#include "server/request_log_sql.h"

namespace server {
namespace {

std::atomic<int64_t> processBacklog{0};
std::atomic<std::atomic<int64_t>*> backlogCell{&processBacklog};

std::mutex gWritersMutex;
std::map<std::string, std::unique_ptr<RequestLogWriter>>& writers() {
  static auto* w = new std::map<std::string, std::unique_ptr<RequestLogWriter>>();
  return *w;
}

// Opens the log table, creating it when missing (another process may be creating it too).
std::unique_ptr<host::data::Cursor> openLog(host::Runtime& rt, const std::string& path,
                                            host::Error& err) {
  using host::data::Cursor;
  if (!host::sys::fileExists(Cursor::tableFileName(path))) {
    host::Error ignored;
    Cursor::create(path, RequestLog::fields(), &rt, ignored);
  }
  // Its creator holds it exclusively for a moment; any other failure (a full disk) is the
  // batch's, at once, so that the writer goes on with the next one.
  constexpr int kRetryMs = 10;
  for (int waited = 0;; waited += kRetryMs) {
    err = host::Error{};
    if (auto c = Cursor::open(path, logOpenOptions(), &rt, err)) return c;
    if (err.number != host::data::kErrFileInUse ||
        waited >= host::data::DataSession::kSharedOpenWaitMs)
      return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
  }
}

}  // namespace

RequestLogWriter& RequestLogWriter::forTable(const std::string& tablePath) {
  std::lock_guard lock(gWritersMutex);
  auto& slot = writers()[tablePath];
  if (!slot) slot = std::make_unique<RequestLogWriter>(tablePath);
  return *slot;
}

RequestLogWriter& RequestLogWriter::forDatabase(const host::data::SqlLinkSettings& database) {
  std::lock_guard lock(gWritersMutex);
  // Keyed apart from table paths, which never hold a NUL.
  auto& slot = writers()[std::string("\0sql", 4) + database.connect];
  if (!slot) slot = std::make_unique<RequestLogWriter>(std::string(), database);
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

RequestLogWriter::RequestLogWriter(std::string tablePath, host::data::SqlLinkSettings database)
    : path_(std::move(tablePath)), database_(std::move(database)) {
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

void RequestLogWriter::countBacklogIn(std::atomic<int64_t>* cell) {
  backlogCell.store(cell ? cell : &processBacklog);
}

int64_t RequestLogWriter::backlog() { return backlogCell.load()->load(std::memory_order_relaxed); }

void RequestLogWriter::append(LogRecord record) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(record));
    ++appended_;
    backlogCell.load(std::memory_order_relaxed)->fetch_add(1, std::memory_order_relaxed);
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

namespace {

bool failed(sqlite3* db, host::Error& err, const char* what) {
  err = host::Error{};
  err.message = std::string(what) + " failed: " + sqlite3_errmsg(db);
  return false;
}

// All records in one transaction, or none, through the table's kept insert statement. Values are
// bound in the stored forms the table engine gives them (see host/data/field.h): date-time as its
// text, the memory figure padded to its width.
bool writeBatch(host::data::Cursor& table, const std::deque<LogRecord>& batch, host::Error& err) {
  const host::data::FieldList& fields = RequestLog::fields();
  std::string sql = "INSERT INTO " + table.sqlTable() + " (_deleted", params = "0";
  size_t memUsedWidth = 0;
  for (size_t n = 0; n < fields.size(); ++n) {
    sql += ", " + host::data::quoteName(fields[n].name);
    params += ", ?" + std::to_string(n + 1);
    if (fields[n].name == "MEMUSED") memUsedWidth = size_t(fields[n].width);
  }
  sql += ") VALUES (" + params + ")";
  sqlite3* db = table.db();
  sqlite3_stmt* insert = table.keptStatement(sql, err);
  if (!insert) return err.number ? false : failed(db, err, "prepare");
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
    return failed(db, err, "begin");
  std::string memUsed, time;
  std::optional<host::DateTime>
      timeOf;  // the stored form has whole seconds: most records share one
  for (const LogRecord& r : batch) {
    if (timeOf != r.time) {
      time = host::data::dateTimeText(r.time);
      timeOf = r.time;
    }
    memUsed.assign(r.memoryInUse, 0, memUsedWidth);
    memUsed.resize(memUsedWidth, ' ');
    sqlite3_bind_text(insert, 1, time.data(), int(time.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, r.query.data(), int(r.query.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, r.script.data(), int(r.script.size()), SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, r.address.data(), int(r.address.size()), SQLITE_STATIC);
    sqlite3_bind_double(insert, 5, r.seconds);  // bounded and rounded by logRequest
    sqlite3_bind_text(insert, 6, memUsed.data(), int(memUsed.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 7, r.error ? 1 : 0);
    int rc = sqlite3_step(insert);
    sqlite3_reset(insert);
    if (rc != SQLITE_DONE) {
      failed(db, err, "append");
      sqlite3_clear_bindings(insert);
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      return false;
    }
  }
  sqlite3_clear_bindings(insert);
  if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    failed(db, err, "commit");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  return true;
}

}  // namespace

void RequestLogWriter::run() {
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  rt.settings().reprocess = 2;
  std::unique_ptr<host::data::Cursor> table;
  std::unique_lock lock(mutex_);
  for (;;) {
    auto closingOrStopping = [&] { return stop_ || closeRequested_ > closeDone_; };
    wake_.wait(lock, [&] { return closingOrStopping() || (!suspended_ && !queue_.empty()); });
    // Gather a batch unless someone waits for it.
    wake_.wait_for(lock, std::chrono::milliseconds(kBatchDelayMs), [&] {
      return closingOrStopping() || suspended_ || queue_.size() >= kBatchMax ||
             flushWanted_ > written_;
    });
    // What is queued goes in before the table is handed over.
    const uint64_t closeTicket = closeRequested_;
    const bool closing = closeRequested_ > closeDone_ || stop_;
    std::deque<LogRecord> batch;
    batch.swap(queue_);
    lock.unlock();
    if (!batch.empty()) {
      // One sum of the allocator's arenas per batch, here rather than on the request's thread.
      const std::string memUsed = RequestLog::memoryInUse();
      for (auto& r : batch)
        if (r.memoryInUse.empty()) r.memoryInUse = memUsed;
      host::Error err;
      bool written = false;
      // A failed batch is tried again on a fresh connection before its records are given up.
      // A database gets longer (about 15 seconds): a server restarting is back within a few.
      const int attempts = database_.connect.empty() ? 3 : 10;
      for (int attempt = 0; attempt < attempts && !written; ++attempt) {
        if (attempt > 0) {
          table.reset();
          int pauseMs = database_.connect.empty() ? 50 : std::min(2000, 100 * attempt * attempt);
          std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
        if (!database_.connect.empty()) {
          written = writeLogBatchToDatabase(database_, batch, err);
          continue;
        }
        if (!table) table = openLog(rt, path_, err);
        written = table && writeBatch(*table, batch, err);
      }
      if (!written) {
        const uint64_t lost = lost_.fetch_add(batch.size()) + batch.size();
        host::sys::logDiagnostic(
            "varnex", std::to_string(batch.size()) + " request log records not written to " +
                          (database_.connect.empty() ? path_ : "the database") + " (" +
                          std::to_string(lost) + " lost since the start): " + err.message);
      }
    }
    if (closing) table.reset();
    lock.lock();
    written_ += batch.size();
    backlogCell.load(std::memory_order_relaxed)
        ->fetch_sub(int64_t(batch.size()), std::memory_order_relaxed);
    if (closing) closeDone_ = closeTicket;
    done_.notify_all();
    if (stop_ && queue_.empty()) return;
  }
}

}  // namespace server
