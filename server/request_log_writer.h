// The request log's writer: records of every server in this process go to the log table in
// batches, on one thread with its own runtime and connection, so that a busy server pays for a
// queue push per request instead of a write transaction, and many records share one commit.
//
// The writer gathers records for up to kBatchDelayMs after the first one of a batch (or until
// kBatchMax are queued) before it commits: a commit takes the table's write lock, which every
// server process of the start directory shares, so committing each record as it came made the
// processes queue on that lock and wake the writer once per request.
//
// A record is in the table within kBatchDelayMs plus one commit (flush() waits for it at once).
// Records still queued when the process is killed outright are lost: at most those of the last
// kBatchDelayMs. An orderly stop writes them first. A batch that cannot be written (a full disk)
// is tried twice more on a fresh connection and then given up: counted (lostRecords) and said on
// standard error, the log table being what failed; the writer goes on with the next batch.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/core/date.h"
#include "host/data/sql_link_pool.h"

namespace server {

struct LogRecord {
  host::DateTime time;
  std::string query, script, address;
  double seconds = 0;
  std::string memoryInUse;  // empty: the writer's figure, taken once per batch
  bool error = false;
};

inline constexpr int kBatchDelayMs = 20;
inline constexpr size_t kBatchMax = 4096;

class RequestLogWriter {
 public:
  // The one writer of this process for the table (file without extension).
  static RequestLogWriter& forTable(const std::string& tablePath);
  // The one writer of this process for the log table on a database (request_log_sql.h).
  static RequestLogWriter& forDatabase(const host::data::SqlLinkSettings& database);

  void append(LogRecord record);
  // Waits until everything appended so far is written (or failed); false on time-out.
  bool flush(int timeoutMs = 10000);
  // Writes what is queued, closes the table and holds further writes until resume(), so that
  // the table can be opened exclusively (clearing the log).
  void suspend();
  void resume();

  // Records appended and not yet written, over every writer of the process. A worker counts
  // them in a cell the front shares (set before its first record); null: the process's own.
  static void countBacklogIn(std::atomic<int64_t>* cell);
  static int64_t backlog();

  // Stops the writers of the process after writing what they hold; they start again on use.
  static void stopAll();

  // Records given up since the writer started.
  uint64_t lostRecords() const { return lost_.load(); }

  explicit RequestLogWriter(std::string tablePath, host::data::SqlLinkSettings database = {});
  ~RequestLogWriter();

 private:
  void run();

  std::string path_;
  host::data::SqlLinkSettings database_;  // connect string set: the log is there
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<LogRecord> queue_;
  uint64_t appended_ = 0, written_ = 0;
  std::atomic<uint64_t> lost_{0};
  uint64_t flushWanted_ = 0;                     // flush() waits for the records up to this count
  uint64_t closeRequested_ = 0, closeDone_ = 0;  // suspend() tickets and the writer's answers
  bool stop_ = false, suspended_ = false;
  std::thread thread_;
};

}  // namespace server
