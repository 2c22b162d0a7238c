// The batch writer of session touches.
#include "process/session_touches.h"

#include <pthread.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "host/core/value.h"
#include "host/data/lock_file.h"
#include "host/data/wal_checkpointer.h"
#include "host/sys/diagnostics.h"
#include "host/sys/system.h"

namespace process {
namespace {

// A touch that cannot be written (table busy for seconds, file gone) is tried with the next
// batches this many times in all before it is given up; one whose record another writer holds,
// for about a second.
constexpr int kWriteAttempts = 3;
constexpr int kBusyAttempts = 50;

// A forked child starts with no thread and nothing queued: it makes a writer of its own.
std::atomic<SessionTouches*> current{nullptr};
std::once_flag setUp;

// The thread's connection to one session table, opened again when the file is replaced.
struct Connection {
  sqlite3* db = nullptr;
  sqlite3_stmt* update = nullptr;
  host::sys::FileId file;
  host::data::LockFile locks;

  ~Connection() {
    sqlite3_finalize(update);
    sqlite3_close_v2(db);
  }
};

bool sameFile(const std::string& path, const Connection& c) {
  return host::sys::fileId(path) == c.file;
}

std::unique_ptr<Connection> connect(const SessionTableInfo& t) {
  auto c = std::make_unique<Connection>();
  auto file = host::sys::fileId(t.path);
  std::string why;
  if (!file || !c->locks.open(t.lockPath, why)) return nullptr;
  c->file = *file;
  if (sqlite3_open_v2(t.path.c_str(), &c->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK)
    return nullptr;
  sqlite3_busy_timeout(c->db, 10000);
  sqlite3_exec(c->db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  host::data::attachWalCheckpointer(c->db);
  std::string laston = host::data::quoteName(t.lastOnField.name);
  std::string hits = host::data::quoteName("HITS");
  // The hits count whatever became of the session since; the laston moves only while it is
  // valid, so that an ended session stays ended.
  std::string sql = "UPDATE " + t.sqlTable + " SET " + laston + " = CASE WHEN " + laston +
                    " > ?5 THEN MAX(" + laston + ", ?1) ELSE " + laston + " END, " + hits +
                    " = MAX(-2147483648, MIN(2147483647, COALESCE(" + hits +
                    ", 0) + ?2)) WHERE _recno = ?3 AND _deleted = 0 AND " +
                    host::data::quoteName(t.idField.name) + " = ?4";
  if (sqlite3_prepare_v3(c->db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &c->update, nullptr) !=
      SQLITE_OK)
    return nullptr;
  return c;
}

}  // namespace

SessionTouches& SessionTouches::forProcess() {
  std::call_once(setUp, [] {
    current.store(new SessionTouches, std::memory_order_release);
    pthread_atfork(nullptr, nullptr,
                   [] { current.store(new SessionTouches, std::memory_order_release); });
    // An orderly end of the process writes what is still queued.
    std::atexit([] { current.load(std::memory_order_acquire)->stop(); });
  });
  return *current.load(std::memory_order_acquire);
}

SessionTouches::~SessionTouches() { stop(); }

void SessionTouches::add(const std::string& path, const std::function<SessionTableInfo()>& describe,
                         int64_t recno, const std::string& storedId, host::DateTime lastOn,
                         int32_t hits, int timeoutSeconds) {
  bool wake;
  {
    std::lock_guard lock(mutex_);
    if (!tables_.count(path)) tables_.emplace(path, describe());
    // The writer sleeps until a batch begins, then gathers on its own clock: only the first
    // touch of a batch wakes it (waking it while it gathers costs a futex call and a context
    // switch per request for nothing).
    wake = queued_.empty();
    Pending& p = queued_[Key{path, recno, storedId}];
    if (p.lastOn.empty() || lastOn > p.lastOn) p.lastOn = lastOn;
    p.hits += hits;
    p.timeoutSeconds = timeoutSeconds;
    if (!thread_.joinable()) {
      stop_ = false;
      thread_ = host::sys::startThreadWithoutSignals([this] { run(); });
    }
  }
  if (wake) wake_.notify_one();
}

void SessionTouches::applyPending(const std::string& path, int64_t recno,
                                  const std::string& storedId, host::DateTime& lastOn,
                                  int32_t& hits) {
  std::lock_guard lock(mutex_);
  if (queued_.empty() && writing_.empty()) return;
  Key key{path, recno, storedId};
  for (auto* m : {&writing_, &queued_}) {
    auto it = m->find(key);
    if (it == m->end()) continue;
    if (lastOn.empty() || it->second.lastOn > lastOn) lastOn = it->second.lastOn;
    int64_t sum = int64_t(hits) + it->second.hits;
    hits = int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  }
}

bool SessionTouches::flush(int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (queued_.empty() && writing_.empty()) return true;
  flushing_ = true;
  wake_.notify_all();
  bool ok = done_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return queued_.empty() && writing_.empty(); });
  flushing_ = false;
  return ok;
}

void SessionTouches::stop() {
  std::thread ending;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    ending.swap(thread_);
  }
  wake_.notify_all();
  if (ending.joinable()) ending.join();
}

void SessionTouches::run() {
  std::map<std::string, std::unique_ptr<Connection>> connections;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stop_ || !queued_.empty(); });
    if (queued_.empty()) break;
    // Gathers on its own clock: one wake-up and one commit per batch, not per request.
    wake_.wait_for(lock, std::chrono::milliseconds(kTouchDelayMs),
                   [&] { return stop_ || flushing_; });
    writing_.swap(queued_);
    std::map<Key, Pending> batch = writing_;
    std::map<std::string, SessionTableInfo> tables = tables_;
    lock.unlock();

    // By table: one transaction each, holding the touched records' locks until its commit.
    std::map<Key, Pending> retry;
    size_t givenUp = 0;
    // Tried again with the next batch while attempts are left, else given up (and counted).
    auto again = [&](std::map<Key, Pending>::iterator it, int& attempts, int limit) {
      if (++attempts < limit)
        retry.insert(*it);
      else
        ++givenUp;
    };
    for (auto from = batch.begin(); from != batch.end();) {
      const std::string& path = std::get<0>(from->first);
      auto to = from;
      while (to != batch.end() && std::get<0>(to->first) == path) ++to;
      auto& conn = connections[path];
      if (conn && !sameFile(path, *conn)) conn.reset();
      if (!conn) conn = connect(tables.at(path));
      // The table is used as any opener uses it: not while another holds it exclusively.
      if (conn && !conn->locks.lockShared(0)) {
        for (auto it = from; it != to; ++it) again(it, it->second.busy, kBusyAttempts);
        from = to;
        continue;
      }
      std::vector<int64_t> locked;
      bool ok =
          conn && sqlite3_exec(conn->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
      for (auto it = from; ok && it != to; ++it) {
        const auto& [key, p] = *it;
        int64_t recno = std::get<1>(key);
        // A record another writer holds is touched with the next batch.
        if (!conn->locks.lockRecord(host::data::LockFile::kRecordBase + recno, 0)) {
          again(it, it->second.busy, kBusyAttempts);
          continue;
        }
        locked.push_back(recno);
        const SessionTableInfo& t = tables.at(path);
        sqlite3_stmt* st = conn->update;
        host::DateTime cutoff = host::DateTime::now().addSeconds(-int64_t(p.timeoutSeconds));
        host::data::bindStored(st, 1, t.lastOnField, host::Value(p.lastOn));
        sqlite3_bind_int64(st, 2, p.hits);
        sqlite3_bind_int64(st, 3, recno);
        host::data::bindStored(st, 4, t.idField, host::Value(std::get<2>(key)));
        host::data::bindStored(st, 5, t.lastOnField, host::Value(cutoff));
        ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_reset(st);
      }
      if (ok) ok = sqlite3_exec(conn->db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
      if (!ok && conn) {
        host::sys::logDiagnostic("session touches of " + path, sqlite3_errmsg(conn->db));
        sqlite3_exec(conn->db, "ROLLBACK", nullptr, nullptr, nullptr);
        conn.reset();
      }
      if (conn) {
        for (int64_t n : locked) conn->locks.unlockRecord(host::data::LockFile::kRecordBase + n);
        conn->locks.unlock(0);
      }
      if (!ok)
        for (auto it = from; it != to; ++it) again(it, it->second.failures, kWriteAttempts);
      from = to;
    }
    if (givenUp) {
      const uint64_t lost = lost_.fetch_add(givenUp) + givenUp;
      host::sys::logDiagnostic("varnex", std::to_string(givenUp) + " session touches given up (" +
                                             std::to_string(lost) + " since the start)");
    }

    lock.lock();
    writing_.clear();
    for (auto& [key, p] : retry) {
      Pending& q = queued_[key];
      if (q.lastOn.empty() || p.lastOn > q.lastOn) q.lastOn = p.lastOn;
      q.hits += p.hits;
      q.timeoutSeconds = p.timeoutSeconds;
      q.failures = std::max(q.failures, p.failures);
      q.busy = std::max(q.busy, p.busy);
    }
    done_.notify_all();
    // Records held by others are not asked for again at once.
    if (!retry.empty() && !stop_)
      wake_.wait_for(lock, std::chrono::milliseconds(kTouchDelayMs), [&] { return stop_; });
  }
  done_.notify_all();
}

}  // namespace process
