// log: prints the request log of a start directory, as the server keeps it in its table (or on
// the application's database, with cSQLConnectString).
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <thread>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/data/sql_link_pool.h"
#include "host/sys/path.h"
#include "hosting/automation_server.h"
#include "hosting/program.h"
#include "hosting/program_modes.h"
#include "server/request_log.h"
#include "server/request_log_sql.h"
#include "server/server.h"

namespace hosting {
namespace {

// Prints request log records as text lines, read from the log table in the start directory or,
// when the server's log settings hold a connection string, through pooled SQL. Both paths look up
// the same six columns by name, format each record with recordLine and keep a mark of how far they
// have read, so that a repeated pass prints only what is newer. With follow, such a pass runs
// every half second until SIGINT or SIGTERM sets this flag, which is all that the handlers do.
volatile std::sig_atomic_t stopFollowing = 0;

// One record as a line: time, duration, address, query, script, and ERROR when flagged.
std::string recordLine(const host::data::Cursor& log, const int (&at)[6]) {
  static const host::DateSettings kIso{host::DateFormat::Ansi, true, 24, true};
  // The positions in at follow the names arrays of both readers: 0 time, 1 query, 2 script, 3
  // address, 4 duration, 5 error. Reordering one of them alone would print values in the wrong
  // place.
  std::string time = log.field(at[0]).dateTime().text(kIso);
  char duration[32];
  // Padded to six characters so that the columns line up: 0.5 gives "  0.50s".
  std::snprintf(duration, sizeof duration, "%6.2fs", log.field(at[4]).number());
  std::string line = time + " " + duration + "  " +
                     std::string(host::trim(log.field(at[3]).text())) + "  " +
                     std::string(host::trim(log.field(at[1]).text()));
  std::string script = std::string(host::trim(log.field(at[2]).text()));
  if (!script.empty()) line += "  [" + script + "]";
  if (log.field(at[5]).logical()) line += "  ERROR";
  return line;
}

// Counts a record by its flag or by ERROR in its query in either case, so a query such as
// "page=errors" is selected although recordLine marks only flagged ones. The SQL condition in
// logFromDatabase has to select the same records.
bool isError(const host::data::Cursor& log, const int (&at)[6]) {
  return log.field(at[5]).logical() ||
         host::upper(log.field(at[1]).text()).find("ERROR") != std::string::npos;
}

// The log on the application's database (cSQLConnectString): the same lines, read by id.
int logFromDatabase(const char* name, const host::data::SqlLinkSettings& database, int tail,
                    bool errorsOnly, bool follow) {
  auto& session = host::data::dataSession(*host::Runtime::current());
  constexpr int64_t kPage = 10000;
  int64_t seen = 0;  // the last id printed or passed over
  const std::string columns = std::string("id, ") + server::kLogSqlColumns;
  // The error filter is part of the query, so LIMIT counts only matching records: a tail of 5 with
  // errors gives the last five errors, as the table path does.
  const std::string where = std::string(" WHERE id > ?") +
                            (errorsOnly ? " AND (error OR upper(querystr) LIKE '%ERROR%')" : "");
  std::string message;
  // Records past seen in id order; the first time with a tail only the last of them.
  auto printNew = [&](int keep) -> bool {
    for (;;) {
      // The inner query takes the newest ids and the outer one puts them back in ascending order,
      // so the last row printed also leaves the highest id in seen.
      std::string sql =
          keep ? "SELECT * FROM (SELECT " + columns + " FROM qxRequestLog" + where +
                     " ORDER BY id DESC LIMIT ?) newest ORDER BY id"
               : "SELECT " + columns + " FROM qxRequestLog" + where + " ORDER BY id LIMIT ?";
      int64_t rows = 0;
      if (host::data::runPooledSql(database, "request log", sql, "c_log",
                                   {host::Value(seen), host::Value(keep ? keep : kPage)}, rows,
                                   message) != host::data::SqlOutcome::Done)
        return false;
      host::data::Cursor* log = session.find("c_log");
      if (!log) return message = "the log query gave no rows", false;
      const char* names[6] = {"TIME", "QUERYSTR", "SCRIPT", "REMOTEADDR", "DURATION", "ERROR"};
      int at[6];
      for (int i = 0; i < 6; ++i) at[i] = log->fieldIndex(names[i]);
      int idAt = log->fieldIndex("ID");
      host::Error err;
      for (log->goTop(err); !log->eof(); log->skip(1, err)) {
        seen = int64_t(log->field(idAt).number());
        std::printf("%s\n", recordLine(*log, at).c_str());
      }
      // Closed before the next round, which opens its rows under the same name.
      session.close("c_log");
      std::fflush(stdout);
      // A short page is the last one: 25000 records come as 10000, 10000 and 5000. A tail needs
      // just its one query.
      if (keep || rows < kPage) return true;
    }
  };
  if (!printNew(tail)) return std::fprintf(stderr, "%s: %s\n", name, message.c_str()), 1;
  if (!follow) return 0;
  std::signal(SIGINT, [](int) { stopFollowing = 1; });
  std::signal(SIGTERM, [](int) { stopFollowing = 1; });
  while (!stopFollowing) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // A signal during the sleep still lets this pass run before the loop ends. Zero asks for
    // everything new, not for the tail again.
    if (!printNew(0)) return std::fprintf(stderr, "%s: %s\n", name, message.c_str()), 1;
  }
  return 0;
}

}  // namespace

int logCommand(const Application& app, const CommandLine& line) {
  const char* name = app.name.c_str();
  int tail = 0;
  if (!line.number("tail", tail, 1, 100000000)) return 2;
  // The server's own settings say where its log is; automation mode starts no timer.
  auto automation = AutomationServer::open(app, line);
  if (!automation) return 1;
  host::Runtime& runtime = automation->runtime();
  server::qxServer& server = automation->server();
  std::string path = host::sys::addTrailingSeparator(server.cAppStartPath) + server.cLogFile;
  // The path and the database settings are taken before releaseGlobal. The cursor below still uses
  // the runtime, so automation must outlive it.
  const host::data::SqlLinkSettings database = server.requestLog().database();
  automation->releaseGlobal();
  if (!database.connect.empty())
    return logFromDatabase(name, database, tail, line.has("errors"), line.has("follow"));
  if (!host::sys::fileExists(host::data::Cursor::tableFileName(path)))
    return std::fprintf(stderr, "%s: no request log yet at %s\n", name, path.c_str()), 1;

  host::data::OpenOptions options = server::logOpenOptions();
  options.readOnly = true;
  host::Error err;
  auto log = host::data::Cursor::open(path, options, &runtime, err);
  if (!log) return std::fprintf(stderr, "%s: %s\n", name, err.message.c_str()), 1;
  const char* names[6] = {"TIME", "QUERYSTR", "SCRIPT", "REMOTEADDR", "DURATION", "ERROR"};
  int at[6];
  // A table that lacks one of the columns is turned away here, before an index below zero could
  // reach recordLine.
  for (int i = 0; i < 6; ++i)
    if ((at[i] = log->fieldIndex(names[i])) < 0)
      return std::fprintf(stderr, "%s: %s is not a request log\n", name, path.c_str()), 1;

  const bool errorsOnly = line.has("errors");
  int64_t seen = 0;  // the last record number printed or passed over
  // Records past seen, in record order; with a tail only the last of them.
  auto printNew = [&](size_t keep) -> bool {
    // err is shared with the enclosing function and decides the result below, so what an earlier
    // pass left must be cleared.
    err = {};
    std::deque<std::string> lines;
    if (log->recordCount() < seen) seen = 0;      // cleared and packed since: from its start
    if (log->recordCount() <= seen) return true;  // nothing new
    if (!log->goTo(seen + 1, err)) return false;
    for (; !log->eof(); log->skip(1, err)) {
      // Moved on before the filter, so that records passed over are not read again in the next
      // pass.
      seen = log->recno();
      if (errorsOnly && !isError(*log, at)) continue;
      lines.push_back(recordLine(*log, at));
      // Holds no more than keep lines however long the log is: with 3 and ten matching records,
      // seven are dropped and the last three remain.
      if (keep && lines.size() > keep) lines.pop_front();
    }
    for (const std::string& l : lines) std::printf("%s\n", l.c_str());
    std::fflush(stdout);
    return err.number == 0;
  };
  if (!printNew(size_t(tail)))
    return std::fprintf(stderr, "%s: %s\n", name, err.message.c_str()), 1;
  if (!line.has("follow")) return 0;
  std::signal(SIGINT, [](int) { stopFollowing = 1; });
  std::signal(SIGTERM, [](int) { stopFollowing = 1; });
  while (!stopFollowing) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (!printNew(0)) return std::fprintf(stderr, "%s: %s\n", name, err.message.c_str()), 1;
  }
  return 0;
}

}  // namespace hosting
