// The request log: one record per request served and per error caught, in the table
// qxRequestLog (alias CGILOG) that every server process of a start directory appends to.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/field.h"
#include "host/data/sql_link_pool.h"

namespace server {

// The duration field holds at most this many seconds; longer requests are stored as this value
// (the true time would not fit the field, and a failed write would lose the record).
inline constexpr double kMaxLoggedSeconds = 99.99;
inline constexpr const char* kLogAlias = "CGILOG";
// Every new server process opens the log, which only grows: past this size an open checks the
// table's description and its first and last records instead of every page (a log of a few
// million records would hold up each start by a second or more). A foreign file, or one damaged
// where appends go, is still refused; damage in between shows when a view reads it.
inline constexpr uint64_t kLogWholeCheckUpTo = 4u << 20;

// How the log is opened: shared, with the partial check past kLogWholeCheckUpTo.
host::data::OpenOptions logOpenOptions();

// The log of one server's runtime. The table is opened shared in the runtime's data session;
// "the current table" is left as it was, so logging never disturbs a handler's work area.
class RequestLog {
 public:
  // tablePath: the table's file without extension (start directory + cLogFile). With a
  // database's connect string the log is its table qxRequestLog instead (request_log_sql.h);
  // the views then read the newest kDatabaseViewRows records of it into CGILOG.
  RequestLog(host::Runtime& rt, std::string tablePath, host::data::SqlLinkSettings database = {});
  static constexpr int kDatabaseViewRows = 10000;
  bool onDatabase() const { return !database_.connect.empty(); }
  const host::data::SqlLinkSettings& database() const { return database_; }
  ~RequestLog();  // waits until this process's records are written

  static host::data::FieldList fields();

  // On: creates the table when missing and opens it as CGILOG. Off: closes CGILOG.
  bool setLogging(bool on, host::Error& err);
  bool isOpen() const;
  // Whether the table's file is there (whether the log has ever been written); on a database,
  // always (sql-install makes the table).
  bool tableExists() const;

  // Appends one record: it is queued for the process's log writer, which writes batches of
  // records in one transaction each (see request_log_writer.h). An empty address is "Unknown";
  // seconds are capped at kMaxLoggedSeconds; script is the connector's file name. Opens the log
  // when it is closed.
  bool logRequest(std::string_view query, std::string_view address, double seconds, bool error,
                  std::string_view script, host::Error& err);

  // Waits until the records appended so far are in the table.
  bool flush();

  // Removes every record; needs exclusive use. Returns the transient message to show:
  // "Request Log cleared..." or "Unable to open Request Log file exclusively...". Logging is on
  // afterwards when loggingAfter is.
  std::string clear(bool loggingAfter);

  // Removes the records written before the given time for good (deleted, then packed); needs
  // exclusive use: false, and nothing removed, while another process has the log open. The log
  // is open again afterwards.
  bool purgeBefore(host::DateTime before);

  // The log as CGILOG in the runtime's data session for pages that query it: the table itself,
  // or on a database its newest kDatabaseViewRows records (read again on each call).
  bool openView(host::Error& err);
  // Records written at or after since (all with none); -1 when they cannot be counted.
  int64_t countSince(const host::DateTime* since = nullptr) const;

  // Log browser data: "All Hits" (errorsOnly false) or "Errors" (query text contains ERROR in
  // any case, whatever the error flag says).
  bool setErrorFilter(bool errorsOnly, host::Error& err);
  // "1,234 Total Records".
  std::string recordCountText() const;

  // The runtime's memory in use, as the memused field holds it (kilobytes, at most 8 digits).
  static std::string memoryInUse();

 private:
  class RequestLogWriter& writer() const;
  // The newest records (errorsOnly: those whose query says ERROR) into CGILOG, oldest first.
  bool viewDatabase(bool errorsOnly, host::Error& err);

  host::Runtime& rt_;
  std::string path_;
  host::data::SqlLinkSettings database_;
  bool logging_ = false;  // on a database: whether records are written
};

}  // namespace server
