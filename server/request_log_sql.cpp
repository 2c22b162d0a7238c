// The request log's table on a SQL database.
#include "server/request_log_sql.h"

#include <algorithm>
#include <vector>

#include "host/core/value.h"

namespace server {

namespace {

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS qxRequestLog ("
    " id bigserial PRIMARY KEY,"
    " time timestamp NOT NULL,"
    " querystr text NOT NULL DEFAULT '',"
    " script text NOT NULL DEFAULT '',"
    " remoteaddr text NOT NULL DEFAULT '',"
    " duration numeric(5,2) NOT NULL DEFAULT 0,"
    " memused char(8) NOT NULL DEFAULT '',"
    " error boolean NOT NULL DEFAULT false)",
    // The hits of a period (the log read by time, old records purged by time).
    "CREATE INDEX IF NOT EXISTS qxrequestlog_time ON qxRequestLog (time)",
};

// Rows per statement: seven parameters each, well below the protocol's 65535.
constexpr size_t kRowsPerStatement = 1000;

}  // namespace

bool installRequestLogSchema(host::sql::qxSQLConnection& connection, std::string& message) {
  for (const char* statement : kSchema) {
    host::Value r = connection.Execute(statement);
    if (!(r.isNumber() && r.number() == 1)) {
      message = r.isText() ? r.str() : connection.cErrorMsg;
      return false;
    }
  }
  return true;
}

bool writeLogBatchToDatabase(const host::data::SqlLinkSettings& database,
                             const std::deque<LogRecord>& batch, host::Error& err) {
  // A batch past one statement's rows goes in as several statements, each all or none; the
  // usual batch is far smaller.
  // Records a crash of the database server may lose, as a killed process loses its queue.
  host::data::SqlLinkSettings settings = database;
  settings.relaxedCommit = true;
  for (size_t from = 0; from < batch.size(); from += kRowsPerStatement) {
    size_t to = std::min(batch.size(), from + kRowsPerStatement);
    std::string sql = "INSERT INTO qxRequestLog (" + std::string(kLogSqlColumns) + ") VALUES ";
    std::vector<host::Value> params;
    params.reserve((to - from) * 7);
    for (size_t i = from; i < to; ++i) {
      const LogRecord& r = batch[i];
      sql += i == from ? "(?, ?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?, ?)";
      params.emplace_back(r.time);
      params.emplace_back(r.query);
      params.emplace_back(r.script);
      params.emplace_back(r.address);
      params.emplace_back(r.seconds, 2);
      params.emplace_back(r.memoryInUse.substr(0, 8));
      params.emplace_back(r.error);
    }
    int64_t rows = 0;
    std::string message;
    if (host::data::runPooledSql(settings, "request log", sql, "", params, rows, message) !=
        host::data::SqlOutcome::Done) {
      err = host::Error{};
      err.message = message;
      return false;
    }
  }
  return true;
}

}  // namespace server
