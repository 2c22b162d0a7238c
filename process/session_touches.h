// Sessions' last-access times and hit counts, written in batches by a thread of the process.
//
// Every request of a session moves its laston on and counts a hit. Written by each request,
// those writes take the session's record in turn, one commit each, so the requests of one
// session (a browser's parallel fetches, a load on one cookie) queue behind each other on it.
// Here a request queues its touch instead, and a thread of the process writes what has gathered
// for up to kTouchDelayMs in one transaction: hits added to what the session's record holds, a
// later laston only while the session is still valid (an ended session stays ended), so touches
// of other processes and writes of session variables are kept.
//
// Touches still queued when the process is killed outright are lost: at most those of the last
// kTouchDelayMs. An orderly stop writes them first. A touch that cannot be written (a full disk)
// is tried with the next batches and then given up, counted and logged: the session stays valid
// as far as its stored laston reaches. Lookups in this process see their own
// queued touches (applyPending).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "host/core/date.h"
#include "host/data/field.h"

namespace process {

inline constexpr int kTouchDelayMs = 20;

// Where a session table's touches go: its file, its side file of record locks, the data table's
// SQL name and the stored forms of the id and the laston.
struct SessionTableInfo {
  std::string path, lockPath, sqlTable;
  host::data::FieldDef idField, lastOnField;
};

class SessionTouches {
 public:
  static SessionTouches& forProcess();

  // Queues a touch of record recno of the session table at path, the session storedId: laston
  // no earlier than lastOn (while the stored one is within timeoutSeconds of the write), hits
  // more. describe tells the table's particulars; it is asked only the first time for a path.
  void add(const std::string& path, const std::function<SessionTableInfo()>& describe,
           int64_t recno, const std::string& storedId, host::DateTime lastOn, int32_t hits,
           int timeoutSeconds);
  // Adds what is queued here for the record to a laston and hit count read from the table.
  void applyPending(const std::string& path, int64_t recno, const std::string& storedId,
                    host::DateTime& lastOn, int32_t& hits);
  // Waits until everything queued so far is written (or given up); false on time-out.
  bool flush(int timeoutMs = 10000);
  // Writes what is queued and ends the thread (it starts again on use).
  void stop();
  // Touches given up since the start: not written after kWriteAttempts batches failed (a full
  // disk) or their record was held by another for about a second. Each is also logged.
  uint64_t lostTouches() const { return lost_.load(); }

  SessionTouches() = default;
  ~SessionTouches();

 private:
  struct Pending {
    host::DateTime lastOn;
    int64_t hits = 0;
    int timeoutSeconds = 0;
    int failures = 0, busy = 0;  // batches that failed, and that found the record held
  };
  using Key = std::tuple<std::string, int64_t, std::string>;  // path, recno, stored id

  void run();

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::map<std::string, SessionTableInfo> tables_;
  std::map<Key, Pending> queued_, writing_;
  bool stop_ = false, flushing_ = false;
  std::atomic<uint64_t> lost_{0};
  std::thread thread_;
};

}  // namespace process
