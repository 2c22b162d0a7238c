// The shared table of failed log-ins and the process's hashing slots.
#include "process/login_throttle.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "host/core/text.h"
#include "host/sys/path.h"

namespace process {
namespace {

// Hashing slots taken now, counted across all HashSlot objects of this process; other processes
// have their own count.
std::atomic<int> gHashing{0};

constexpr int kMaxWaitSeconds = 60;
constexpr int kBusyTimeoutMs = 2000;

// Wall-clock time, since the values are stored in the table and compared later by other processes,
// which a steady clock would not allow.
double nowSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The fallback stands when there is no configuration, no such property or a value that is not a
// number. Negative numbers become 0, which switches off the delay, a lock or the slot bound where
// it is given for delayAfter, lockAfter, addressLockAfter or hashSlots.
int configNumber(const host::Ref<host::Object>& config, const char* name, int fallback) {
  host::Value v;
  if (config && config->getProperty(name, v) && v.isNumber()) return std::max(0, int(v.number()));
  return fallback;
}

// One connection for one check or update; log-ins are rare enough not to keep one open.
class AttemptTable {
 public:
  explicit AttemptTable(const std::string& file) {
    // Asked before the open, which creates the file; only a new file gets its mode set.
    bool existed = host::sys::fileExists(file);
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      // SQLite can hand back a handle even when the open fails, and it still has to be closed.
      // Closing also clears db_, which is how ok() reports the failure.
      close();
      return;
    }
    if (!existed) ::chmod(file.c_str(), 0600);
    // A statement that meets another connection's lock retries for up to 2000 ms before it fails.
    sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    if (!exec(
            "CREATE TABLE IF NOT EXISTS attempts (key TEXT PRIMARY KEY, failures INTEGER NOT NULL, "
            "last_failure REAL NOT NULL, locked_until REAL NOT NULL)"))
      close();
  }
  ~AttemptTable() { close(); }
  bool ok() const { return db_ != nullptr; }

  // The defaults stand for a key without a row: no failures, the last one long ago, no lock.
  struct Row {
    int failures = 0;
    double lastFailure = 0;
    double lockedUntil = 0;
  };
  Row read(const std::string& key) {
    Row row;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
            db_, "SELECT failures, last_failure, locked_until FROM attempts WHERE key = ?", -1, &st,
            nullptr) != SQLITE_OK)
      return row;
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW) {
      row.failures = sqlite3_column_int(st, 0);
      row.lastFailure = sqlite3_column_double(st, 1);
      row.lockedUntil = sqlite3_column_double(st, 2);
    }
    sqlite3_finalize(st);
    return row;
  }
  // The key is the primary key, so a second write replaces the row and there is one row per key.
  // All columns are written, so callers pass a row they have read and changed.
  void write(const std::string& key, const Row& row) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO attempts VALUES (?, ?, ?, ?)", -1, &st,
                           nullptr) != SQLITE_OK)
      return;
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 2, row.failures);
    sqlite3_bind_double(st, 3, row.lastFailure);
    sqlite3_bind_double(st, 4, row.lockedUntil);
    sqlite3_step(st);
    sqlite3_finalize(st);
  }
  void remove(const std::string& key) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "DELETE FROM attempts WHERE key = ?", -1, &st, nullptr) !=
        SQLITE_OK)
      return;
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_step(st);
    sqlite3_finalize(st);
  }
  bool exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
  }

 private:
  // May run twice, after a failed constructor step and again in the destructor; the cleared
  // pointer makes the second call do nothing.
  void close() {
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
  }
  sqlite3* db_ = nullptr;
};

// Trimming and upper case make " bob" and "BOB" share one count. The prefixes keep a user id that
// reads like an address from sharing that address's row.
std::string userKey(const std::string& userId) { return "user:" + host::upper(host::trim(userId)); }
std::string addressKey(const std::string& address) { return "address:" + address; }

}  // namespace

LoginPolicy LoginPolicy::of(server::qxServer& server) {
  LoginPolicy p;
  const auto& c = server.oConfig;
  p.delayAfter = configNumber(c, "nLoginDelayAfter", p.delayAfter);
  p.delaySeconds = configNumber(c, "nLoginDelaySeconds", p.delaySeconds);
  p.lockAfter = configNumber(c, "nLoginLockAfter", p.lockAfter);
  p.addressLockAfter = configNumber(c, "nLoginAddressLockAfter", p.addressLockAfter);
  p.lockSeconds = configNumber(c, "nLoginLockSeconds", p.lockSeconds);
  p.hashSlots = configNumber(c, "nLoginHashSlots", p.hashSlots);
  return p;
}

LoginThrottle::LoginThrottle(std::string dataPath, LoginPolicy policy)
    : file_(host::sys::addTrailingSeparator(dataPath) + kTableFile), policy_(policy) {}

// Only reads; counting is left to recordFailure and recordSuccess. The user id and the address are
// judged separately, either can refuse, and the longer wait is reported.
LoginThrottle::Verdict LoginThrottle::check(const std::string& userId, const std::string& address) {
  Verdict verdict;
  AttemptTable table(file_);
  if (!table.ok()) return verdict;
  const double now = nowSeconds();
  auto judge = [&](const AttemptTable::Row& row) {
    if (row.lockedUntil > now) {
      verdict.allowed = false;
      verdict.locked = true;
      // The fraction is cut and one second added, so the caller is not told to return too early:
      // 12.4 seconds left are reported as 13.
      verdict.waitSeconds = std::max(verdict.waitSeconds, int(row.lockedUntil - now) + 1);
      return;
    }
    // A count older than a lock is forgotten.
    if (policy_.delayAfter <= 0 || row.failures < policy_.delayAfter ||
        now - row.lastFailure > policy_.lockSeconds)
      return;
    // The delay doubles with each failure past the threshold. With delayAfter 3 and delaySeconds
    // 2, the third failure gives 2 seconds and the fifth 2 << 2 = 8; from the ninth on, 2 << 6 =
    // 128 is cut to 60.
    int doublings = std::min(row.failures - policy_.delayAfter, 6);
    int wait = std::min(kMaxWaitSeconds, policy_.delaySeconds << doublings);
    if (now < row.lastFailure + wait) {
      verdict.allowed = false;
      verdict.waitSeconds = std::max(verdict.waitSeconds, int(row.lastFailure + wait - now) + 1);
    }
  };
  if (!userId.empty()) judge(table.read(userKey(userId)));
  if (!address.empty()) judge(table.read(addressKey(address)));
  return verdict;
}

// Returns one message for each lock this failure set, at most one for the user id and one for the
// address, and an empty list otherwise.
std::vector<std::string> LoginThrottle::recordFailure(const std::string& userId,
                                                      const std::string& address) {
  std::vector<std::string> locks;
  AttemptTable table(file_);
  if (!table.ok()) return locks;
  // One time serves both counts, so the user's row and the address's row carry the same last
  // failure.
  const double now = nowSeconds();
  // The read and the write of both counts are one step for every process.
  if (!table.exec("BEGIN IMMEDIATE")) return locks;
  auto count = [&](const std::string& key, int lockAfter, const std::string& what) {
    AttemptTable::Row row = table.read(key);
    // Failures further apart than lockSeconds do not add up: the count starts again at 1. A key
    // without a row also passes here, harmlessly.
    if (now - row.lastFailure > policy_.lockSeconds) row.failures = 0;
    ++row.failures;
    row.lastFailure = now;
    if (lockAfter > 0 && row.failures >= lockAfter) {
      row.lockedUntil = now + policy_.lockSeconds;
      // The lock replaces the count, so when it ends the user or address starts from zero and
      // needs lockAfter new failures to be locked again.
      row.failures = 0;
      locks.push_back("log-in locked for " + std::to_string(policy_.lockSeconds) +
                      " seconds after " + std::to_string(lockAfter) + " failed log-ins: " + what);
    }
    table.write(key, row);
  };
  if (!userId.empty())
    count(userKey(userId), policy_.lockAfter, "user id " + host::upper(host::trim(userId)));
  if (!address.empty()) count(addressKey(address), policy_.addressLockAfter, "address " + address);
  // Both rows become visible to other processes together; closing the connection without this
  // would roll them back.
  table.exec("COMMIT");
  return locks;
}

// Clears the user's count and lock only. The address keeps its count, so one good log-in does not
// wipe out failures made from there with other user ids.
void LoginThrottle::recordSuccess(const std::string& userId) {
  if (userId.empty()) return;
  AttemptTable table(file_);
  if (table.ok()) table.remove(userKey(userId));
}

// Never waits: if all slots are taken, the object is built without one and held_ is not set, which
// the caller has to check.
LoginThrottle::HashSlot::HashSlot(int slots) {
  if (slots <= 0) {  // no bound
    held_ = true;
    return;
  }
  int busy = gHashing.load();
  // A failed exchange loads the current count into busy, so each round tests the bound against a
  // fresh value. Testing and adding in separate steps could let two threads take the last slot.
  while (busy < slots)
    if (gHashing.compare_exchange_weak(busy, busy + 1)) {
      held_ = counted_ = true;
      return;
    }
}

LoginThrottle::HashSlot::~HashSlot() {
  // An unbounded slot is held but was never counted, so giving it back would push the count below
  // the true number.
  if (counted_) gHashing.fetch_sub(1);
}

}  // namespace process
