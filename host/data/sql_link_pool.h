// The process's pool of SQL connections: every business object, session and log writer of a
// process that names the same database shares a few connections, each lent for one statement,
// instead of holding one of its own (N nodes x W workers x objects would soon pass what a
// database server admits).
//
// A connection found broken under a statement (the server restarted) is dropped together with
// every idle one to the same database, which broke with it, and the statement is tried once more
// on a new connection. A server that cannot be reached fails within connectSeconds, and for a
// second after that every statement to it fails at once with the same reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/value.h"

namespace host::data {

struct SqlLinkSettings {
  std::string connect;
  int connectSeconds = 5;    // the wait for the server when connecting (0: the driver's own)
  int statementSeconds = 0;  // a statement running longer is cancelled (0: no limit)
  // Commits need not wait for the database's disk (PostgreSQL's synchronous_commit off): for
  // writes a server crash may lose the last fraction of a second of, as session touches and log
  // records (a server that stops in order writes them all). Such connections are kept apart.
  bool relaxedCommit = false;

  bool operator==(const SqlLinkSettings&) const = default;
};

enum class SqlOutcome {
  Done,
  Failed,       // the statement failed; message says why
  Unreachable,  // no connection could be made, or it broke twice; message says why
};

// Runs one statement with `?` parameters on a connection of the pool (rows into cursor, as
// SqlLink::execute). who names the caller in the log lines of a broken or unreachable database.
SqlOutcome runPooledSql(const SqlLinkSettings& settings, std::string_view who,
                        const std::string& sql, const std::string& cursor,
                        const std::vector<Value>& params, int64_t& affected, std::string& message);

// Idle connections the pool holds for settings (for tests and the figures in the docs).
size_t idleSqlLinks(const SqlLinkSettings& settings);

// Closes every idle connection of the process (before it exits).
void closeIdleSqlLinks();

}  // namespace host::data
