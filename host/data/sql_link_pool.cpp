// The process's pool of SQL connections.
#include "host/data/sql_link_pool.h"

#include <chrono>
#include <memory>
#include <mutex>

#include "host/data/sql_link.h"
#include "host/sys/diagnostics.h"

namespace host::data {
namespace {

// Idle connections kept per database; a busier moment makes more and closes them when returned.
constexpr size_t kIdleMax = 8;
// After a connection could not be made, statements fail at once for this long with the same
// reason: a request makes several, and each would wait the whole connect time again.
constexpr auto kUnreachablePause = std::chrono::milliseconds(1000);

struct Pool {
  std::mutex mutex;
  struct Entry {
    SqlLinkSettings settings;
    std::vector<std::unique_ptr<SqlLink>> idle;
    std::chrono::steady_clock::time_point unreachableUntil{};
    std::string unreachableBecause;
  };
  std::vector<Entry> entries;

  Entry& entryFor(const SqlLinkSettings& s) {
    for (auto& e : entries)
      if (e.settings == s) return e;
    entries.push_back({s, {}});
    return entries.back();
  }
};

Pool& pool() {
  static Pool* p = new Pool;  // never destroyed: workers' threads may still return links at exit
  return *p;
}

std::unique_ptr<SqlLink> take(const SqlLinkSettings& s, std::string& message) {
  {
    std::lock_guard lock(pool().mutex);
    auto& idle = pool().entryFor(s).idle;
    while (!idle.empty()) {
      std::unique_ptr<SqlLink> link = std::move(idle.back());
      idle.pop_back();
      if (link->connected()) return link;
    }
    auto& entry = pool().entryFor(s);
    if (std::chrono::steady_clock::now() < entry.unreachableUntil) {
      message = entry.unreachableBecause;
      return nullptr;
    }
  }
  auto link = connectSqlLink(s.connect, s.connectSeconds, s.statementSeconds, message);
  if (link && s.relaxedCommit) {
    // A database without the setting (SQLite) commits as it does.
    int64_t ignoredRows = 0;
    std::string ignored;
    link->execute("SET synchronous_commit = off", "", {}, ignoredRows, ignored);
  }
  if (!link) {
    std::lock_guard lock(pool().mutex);
    auto& entry = pool().entryFor(s);
    entry.unreachableUntil = std::chrono::steady_clock::now() + kUnreachablePause;
    entry.unreachableBecause = message;
  }
  return link;
}

void giveBack(const SqlLinkSettings& s, std::unique_ptr<SqlLink> link) {
  if (!link || !link->connected()) return;
  std::lock_guard lock(pool().mutex);
  auto& idle = pool().entryFor(s).idle;
  if (idle.size() < kIdleMax) idle.push_back(std::move(link));
}

void dropIdle(const SqlLinkSettings& s) {
  std::vector<std::unique_ptr<SqlLink>> dropped;
  std::lock_guard lock(pool().mutex);
  dropped.swap(pool().entryFor(s).idle);
}

}  // namespace

SqlOutcome runPooledSql(const SqlLinkSettings& s, std::string_view who, const std::string& sql,
                        const std::string& cursor, const std::vector<Value>& params,
                        int64_t& affected, std::string& message) {
  const std::string name(who);
  for (int attempt = 0;; ++attempt) {
    message.clear();
    std::unique_ptr<SqlLink> link = take(s, message);
    if (!link) {
      sys::logDiagnostic("varnex", name + ": the database cannot be reached: " + message);
      return SqlOutcome::Unreachable;
    }
    int64_t rows = 0;
    if (link->execute(sql, cursor, params, rows, message)) {
      affected = rows;
      giveBack(s, std::move(link));
      return SqlOutcome::Done;
    }
    if (link->connected()) {
      giveBack(s, std::move(link));
      return SqlOutcome::Failed;
    }
    // The connection broke under the statement: the server restarted, or stopped answering
    // (the statement's time ran out). The idle ones broke with it.
    link.reset();
    dropIdle(s);
    if (attempt == 0) {
      sys::logDiagnostic("varnex",
                         name + ": the database connection broke, connecting again: " + message);
      continue;
    }
    sys::logDiagnostic("varnex", name + ": the database cannot be reached: " + message);
    return SqlOutcome::Unreachable;
  }
}

size_t idleSqlLinks(const SqlLinkSettings& s) {
  std::lock_guard lock(pool().mutex);
  return pool().entryFor(s).idle.size();
}

void closeIdleSqlLinks() {
  std::vector<Pool::Entry> dropped;
  std::lock_guard lock(pool().mutex);
  dropped.swap(pool().entries);
}

}  // namespace host::data
