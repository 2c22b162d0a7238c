// The request log on a SQL database (with cSQLConnectString): the table qxRequestLog there, one
// row per record with an increasing id, written in batches as the table file is, so that the log
// of every node is in one place.
#pragma once

#include <deque>
#include <string>

#include "host/core/error.h"
#include "host/data/sql_link_pool.h"
#include "host/sql/sql_connection.h"
#include "server/request_log_writer.h"

namespace server {

// The columns a query of the log gives, in the table file's field order.
inline constexpr const char* kLogSqlColumns =
    "time, querystr, script, remoteaddr, duration, memused, error";

// Creates the table and its index when missing (sql-install); running it again changes nothing.
bool installRequestLogSchema(host::sql::qxSQLConnection& connection, std::string& message);

// The batch in one statement (all its rows, or none).
bool writeLogBatchToDatabase(const host::data::SqlLinkSettings& database,
                             const std::deque<LogRecord>& batch, host::Error& err);

}  // namespace server
