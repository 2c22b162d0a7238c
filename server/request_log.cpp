// Request log records in the shared qxRequestLog table.
#include "server/request_log.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>

#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/sys/path.h"
#include "server/request_log_sql.h"
#include "server/request_log_writer.h"

namespace server {
namespace {

using host::Error;
using host::Type;
using host::Value;
using host::data::Cursor;
using host::data::FieldDef;

std::string withThousands(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in when the digits still to come, this one included, are a multiple of three:
    // "1234" gets it at i = 1, where 4 - 1 = 3, giving "1,234".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

}  // namespace

host::data::OpenOptions logOpenOptions() {
  host::data::OpenOptions o;
  o.wholeCheckUpTo = kLogWholeCheckUpTo;
  return o;
}

RequestLog::RequestLog(host::Runtime& rt, std::string tablePath,
                       host::data::SqlLinkSettings database)
    : rt_(rt), path_(std::move(tablePath)), database_(std::move(database)) {}

RequestLogWriter& RequestLog::writer() const {
  return onDatabase() ? RequestLogWriter::forDatabase(database_)
                      : RequestLogWriter::forTable(path_);
}

bool RequestLog::viewDatabase(bool errorsOnly, Error& err) {
  // Records still queued in this process must reach the database first, or the view would lack the
  // newest ones.
  writer().flush();
  auto& session = host::data::dataSession(rt_);
  host::data::KeepSelection keep(session);
  session.close(kLogAlias);
  // The inner query takes the newest rows by descending id and the outer one puts them back in
  // ascending order: of ids 1 to 10003 without gaps, 4 to 10003 are shown. The error condition
  // sits inside, so the limit counts matching records.
  std::string sql = "SELECT " + std::string(kLogSqlColumns) + " FROM (SELECT id, " +
                    kLogSqlColumns + " FROM qxRequestLog" +
                    (errorsOnly ? " WHERE upper(querystr) LIKE '%ERROR%'" : "") +
                    " ORDER BY id DESC LIMIT ?) newest ORDER BY id";
  int64_t rows = 0;
  std::string message;
  if (host::data::runPooledSql(database_, "request log", sql, kLogAlias, {Value(kDatabaseViewRows)},
                               rows, message) != host::data::SqlOutcome::Done) {
    // A fresh Error keeps a number from an earlier failure from being paired with this message.
    err = Error{};
    err.message = message;
    return false;
  }
  return true;
}

host::data::FieldList RequestLog::fields() {
  return {
      FieldDef{"TIME", Type::DateTime, 8, 0, false},
      FieldDef{"QUERYSTR", Type::Memo, 4, 0, false},
      FieldDef{"SCRIPT", Type::Memo, 4, 0, false},
      FieldDef{"REMOTEADDR", Type::Memo, 4, 0, false},
      FieldDef{"DURATION", Type::Numeric, 5, 2, false},
      FieldDef{"MEMUSED", Type::Character, 8, 0, false},
      FieldDef{"ERROR", Type::Logical, 1, 0, false},
  };
}

bool RequestLog::isOpen() const {
  // On a database CGILOG is just a view read on demand, so its presence says nothing about
  // logging; the flag does.
  if (onDatabase()) return logging_;
  return host::data::dataSession(rt_).find(kLogAlias) != nullptr;
}

bool RequestLog::tableExists() const {
  // The database's table is made by sql-install.
  return onDatabase() || host::sys::fileExists(Cursor::tableFileName(path_));
}

bool RequestLog::setLogging(bool on, Error& err) {
  // The comma expression stores the flag and then yields true, so switching logging off succeeds
  // as well. No connection is tried here.
  if (onDatabase()) return logging_ = on, true;
  auto& session = host::data::dataSession(rt_);
  if (!on) {
    session.close(kLogAlias);
    return true;
  }
  // An open CGILOG is left alone, with its record position and any filter.
  if (session.find(kLogAlias)) return true;
  host::data::KeepSelection keep(session);
  std::string file = Cursor::tableFileName(path_);
  if (!host::sys::fileExists(file)) {
    // Another process may create it at the same moment; then we open the one it made.
    Error createErr;
    // The new table is released at once, since the shared open below is the one that counts. A
    // failure to create is not reported from here: that open reports through err whether a usable
    // table is there.
    if (auto created = Cursor::create(path_, fields(), &rt_, createErr)) created.reset();
  }
  return session.useShared(path_, kLogAlias, err, logOpenOptions()) != 0;
}

bool RequestLog::logRequest(std::string_view query, std::string_view address, double seconds,
                            bool error, std::string_view script, Error& err) {
  if (!isOpen() && !setLogging(true, err)) return false;
  // A time that is no number (a clock fault) is logged as 0 rather than failing the batch.
  if (!(seconds >= 0)) seconds = 0;
  // Infinity passes the test above and is cut to 99.99 here, as 150 would be.
  if (seconds > kMaxLoggedSeconds) seconds = kMaxLoggedSeconds;
  LogRecord r;
  r.time = host::DateTime::now();
  r.query = std::string(query);
  r.script = host::sys::justFileName(script);
  r.address = address.empty() ? std::string("Unknown") : std::string(address);
  // Two decimals are what the DURATION field holds; 0.125 becomes 0.13.
  r.seconds = host::roundHalfAway(seconds, 2);
  // memoryInUse is left empty: the writer samples it once per batch, off this thread.
  r.error = error;
  // True from here on means queued, not written; a caller that must see the record in the table
  // calls flush() afterwards.
  writer().append(std::move(r));
  return true;
}

bool RequestLog::flush() { return writer().flush(); }

RequestLog::~RequestLog() {
  if (!path_.empty()) flush();
}

std::string RequestLog::clear(bool loggingAfter) {
  Error err;
  if (onDatabase()) {
    // Flushing first puts the queued records where the DELETE removes them too, instead of letting
    // them arrive after it.
    writer().flush();
    int64_t rows = 0;
    std::string message;
    bool cleared = host::data::runPooledSql(database_, "request log", "DELETE FROM qxRequestLog",
                                            "", {}, rows, message) == host::data::SqlOutcome::Done;
    setLogging(loggingAfter, err);
    return cleared ? "Request Log cleared..." : "Unable to open Request Log file exclusively...";
  }
  // Opening the log creates a missing table, so the exclusive open below has a file to work on.
  // CGILOG is then closed again because this process's own shared use would stand in the way.
  setLogging(true, err);
  auto& session = host::data::dataSession(rt_);
  session.close(kLogAlias);
  // This process's writer lets go of the table while it is cleared.
  RequestLogWriter& writer = RequestLogWriter::forTable(path_);
  // Each suspend() needs its resume(), so nothing between the two returns early; failures are
  // carried in message instead.
  writer.suspend();
  std::string message;
  {
    host::data::KeepSelection keep(session);
    host::data::OpenOptions exclusive = logOpenOptions();
    exclusive.exclusive = true;
    Error openErr;
    if (session.use(path_, exclusive, kLogAlias, openErr) == 0) {
      message = "Unable to open Request Log file exclusively...";
    } else {
      Error zapErr;
      // A failed zap gives the same text as a failed exclusive open; zapErr goes no further.
      message = session.find(kLogAlias)->zap(zapErr)
                    ? "Request Log cleared..."
                    : "Unable to open Request Log file exclusively...";
      session.close(kLogAlias);
    }
  }
  writer.resume();
  // This runs after failures too, so logging ends up as the caller asked whether or not anything
  // was removed.
  setLogging(loggingAfter, err);
  return message;
}

bool RequestLog::openView(Error& err) {
  // On a database each call turns logging on and reads the rows again without the error filter. A
  // table that is already open is used as it stands.
  if (onDatabase()) return setLogging(true, err) && viewDatabase(false, err);
  return isOpen() || setLogging(true, err);
}

int64_t RequestLog::countSince(const host::DateTime* since) const {
  writer().flush();
  auto& session = host::data::dataSession(rt_);
  if (!onDatabase()) {
    Cursor* log = session.find(kLogAlias);
    if (!log) return -1;
    if (!since) return log->recordCount();
    int64_t n = 0;
    const int time = log->fieldIndex("TIME");
    Error err;
    // The table has no query to ask, so its records are walked one by one, which moves CGILOG's
    // record position. A record counts when its TIME is a date and not earlier than since, the
    // same bound as the >= in the database query.
    for (log->goTop(err); !log->eof(); log->skip(1, err))
      if (log->field(time).isDateTime() && !(log->field(time).dateTime() < *since)) ++n;
    // An error makes the result -1 rather than a partial count.
    return err.number ? -1 : n;
  }
  host::data::KeepSelection keep(session);
  int64_t rows = 0, count = -1;
  std::string message;
  std::vector<Value> params;
  // The parameter is bound under the same condition that adds the "?" to the statement; the two
  // must change together.
  if (since) params.emplace_back(*since);
  if (host::data::runPooledSql(
          database_, "request log",
          std::string("SELECT count(*) FROM qxRequestLog") + (since ? " WHERE time >= ?" : ""),
          "c_logcount", params, rows, message) == host::data::SqlOutcome::Done)
    if (Cursor* c = session.find("c_logcount")) {
      Error err;
      if (c->goTop(err) && !c->eof()) count = int64_t(c->field(0).number());
      // The one-row result is a cursor in the runtime's session and is closed here so that it does
      // not stay behind. count is still -1 if it could not be read.
      session.close("c_logcount");
    }
  return count;
}

bool RequestLog::purgeBefore(host::DateTime before) {
  Error err;
  if (onDatabase()) {
    writer().flush();
    int64_t rows = 0;
    std::string message;
    bool purged = host::data::runPooledSql(
                      database_, "request log", "DELETE FROM qxRequestLog WHERE time < ?", "",
                      {Value(before)}, rows, message) == host::data::SqlOutcome::Done;
    setLogging(true, err);
    return purged;
  }
  setLogging(true, err);
  auto& session = host::data::dataSession(rt_);
  session.close(kLogAlias);
  RequestLogWriter& writer = RequestLogWriter::forTable(path_);
  // As in clear(), the writer must let go of the table before the exclusive open, and resume() has
  // to be reached on every path.
  writer.suspend();
  bool purged = false;
  {
    host::data::KeepSelection keep(session);
    host::data::OpenOptions exclusive = logOpenOptions();
    exclusive.exclusive = true;
    Error openErr;
    if (session.use(path_, exclusive, kLogAlias, openErr) != 0) {
      Cursor* log = session.find(kLogAlias);
      const int time = log->fieldIndex("TIME");
      Error e;
      purged = log->goTop(e);
      while (purged && !log->eof()) {
        const Value& v = log->field(time);
        // The comparison is strict, like the database's "time < ?": a record written exactly at
        // before stays. v refers to the cursor's field, so it is used before skip moves on.
        if (v.isDateTime() && v.dateTime() < before && !log->deleteRecord(e)) purged = false;
        if (purged && !log->skip(1, e)) purged = false;
      }
      // Packing waits until the whole walk has succeeded; the first failed step ends the loop and
      // skips it.
      if (purged) purged = log->pack(e);
      session.close(kLogAlias);
    }
  }
  writer.resume();
  setLogging(true, err);
  return purged;
}

bool RequestLog::setErrorFilter(bool errorsOnly, Error& err) {
  if (onDatabase()) return viewDatabase(errorsOnly, err);
  flush();
  auto& session = host::data::dataSession(rt_);
  if (!session.find(kLogAlias) && !setLogging(true, err)) return false;
  Cursor* log = session.find(kLogAlias);
  if (!errorsOnly) {
    // An empty function takes the filter off.
    log->setFilter({});
  } else {
    int field = log->fieldIndex("QUERYSTR");
    // The field index is captured once, so the name is not looked up again for each record tested.
    log->setFilter([field](Cursor& c) {
      const Value& v = c.field(field);
      return v.isText() && host::ifind(v.str(), "ERROR") != std::string_view::npos;
    });
  }
  // Moving to the top after the change puts the cursor on a record that the new filter lets
  // through.
  return log->goTop(err);
}

std::string RequestLog::recordCountText() const {
  // The count covers the whole database table, not just the rows in the view. countSince gives -1
  // on failure, which is shown as 0.
  if (onDatabase()) return withThousands(std::max<int64_t>(0, countSince())) + " Total Records";
  RequestLogWriter::forTable(path_).flush();
  Cursor* log = host::data::dataSession(rt_).find(kLogAlias);
  return withThousands(log ? log->recordCount() : 0) + " Total Records";
}

std::string RequestLog::memoryInUse() {
  // Taken by the log writer once per batch: summing the allocator's arenas locks each of them.
  struct mallinfo2 info = mallinfo2();
  // Bytes in use in the arenas plus those in mapped blocks, in kilobytes.
  std::string kb = std::to_string((info.uordblks + info.hblkhd) / 1024);
  // MEMUSED is 8 characters wide, so a longer figure keeps its last 8 digits: "123456789" becomes
  // "23456789".
  return kb.size() > 8 ? kb.substr(kb.size() - 8) : kb;
}

}  // namespace server
