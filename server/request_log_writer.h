// The request log's writer: records of every server in this process go to the log table in
// batches, on one thread with its own runtime and connection, so that a busy server pays for a
// queue push per request instead of a write transaction, and many records share one commit.
//
// A record is in the table within a few milliseconds (flush() waits for it). Records still
// queued when the process is killed outright are lost; an orderly stop writes them first.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/core/date.h"

namespace server {

struct LogRecord {
  host::DateTime time;
  std::string query, script, address;
  double seconds = 0;
  std::string memoryInUse;
  bool error = false;
};

class RequestLogWriter {
 public:
  // The one writer of this process for the table (file without extension).
  static RequestLogWriter& forTable(const std::string& tablePath);

  void append(LogRecord record);
  // Waits until everything appended so far is written (or failed); false on time-out.
  bool flush(int timeoutMs = 10000);
  // Writes what is queued, closes the table and holds further writes until resume(), so that
  // the table can be opened exclusively (clearing the log).
  void suspend();
  void resume();

  // Stops the writers of the process after writing what they hold; they start again on use.
  static void stopAll();

  explicit RequestLogWriter(std::string tablePath);
  ~RequestLogWriter();

 private:
  void run();

  std::string path_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<LogRecord> queue_;
  uint64_t appended_ = 0, written_ = 0;
  uint64_t closeRequested_ = 0, closeDone_ = 0;  // suspend() tickets and the writer's answers
  bool stop_ = false, suspended_ = false;
  std::thread thread_;
};

}  // namespace server
