// qxAsyncWebRequestSQL: the request queue on a SQL database, every value a parameter.
#include "services/qx_async_web_request_sql.h"

#include <cctype>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/data/record_object.h"

namespace services {

using host::Value;

namespace {

// The first key of the advisory locks that claim events; the second is the id's hash.
constexpr const char* kClaimKey = "7031";
// CompleteEvent gives this text in two cases: before its statement, when oEvent does not look
// taken, and after it, when no row matched.
constexpr const char* kNotTaken = "The event is not one taken by this worker";

// A value that is not text, null included, reads as empty text, so callers test only for empty.
// LoadEvent given a number therefore reports "No ID passed".
std::string textOf(const Value& v) { return v.isText() ? v.str() : std::string(); }
std::string trimmedId(const Value& v) { return std::string(host::trim(textOf(v))); }
// A field that is not set can arrive as null, as an empty date-time or as an empty date; all three
// count as empty.
bool isEmptyTime(const Value& v) {
  return v.isNull() || (v.isDateTime() && v.dateTime().empty()) || (v.isDate() && v.date().empty());
}
// Table and cursor names go into statement text: letters, digits and _ only.
bool isIdentifier(const std::string& s) {
  // PostgreSQL keeps at most 63 bytes of a name, and an unquoted name cannot begin with a digit.
  if (s.empty() || s.size() > 63 || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  // The cast matters because isalnum is undefined for negative char values.
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  return true;
}
// An empty date or date-time is NULL in the database.
Value parameterOf(const Value& v) { return isEmptyTime(v) ? Value::null() : v; }

}  // namespace

// Open calls this at the start of every operation, so a cFileName changed between two calls is
// checked again before it is joined into a statement.
bool qxAsyncWebRequestSQL::names() {
  if (isIdentifier(cFileName) && isIdentifier(cAlias)) return true;
  SetError("cFileName and cAlias must be names of letters, digits and _");
  return false;
}

// oSQL is replaced only after the new connection has succeeded, so a failed attempt leaves the
// earlier one in place.
bool qxAsyncWebRequestSQL::Connect() {
  SetError();
  auto connection = host::make<host::sql::qxSQLConnection>();
  if (!connection->Connect(cConnectString)) return SetError(connection->cErrorMsg), false;
  oSQL = connection;
  return true;
}

// Connects on first use. When oSQL is already set, by an earlier call or by the caller, only the
// names are checked.
bool qxAsyncWebRequestSQL::Open() {
  if (!names()) return false;
  if (!oSQL) return Connect();
  return true;
}

// The connection stays open here, so the claims have to be unlocked explicitly: session locks
// would otherwise outlive this call and keep other takers from the events.
void qxAsyncWebRequestSQL::Close() {
  if (oSQL) {
    if (!claims_.empty()) oSQL->Execute(std::string("SELECT pg_advisory_unlock_all()"));
    claims_.clear();
  }
  if (auto* rt = host::Runtime::current()) host::data::dataSession(*rt).close(cAlias);
}

// Rows that are not an event go to a cursor of their own, so that a claim or a list of ids does
// not replace the event row held under cAlias.
bool qxAsyncWebRequestSQL::run(const std::string& sql, const std::vector<Value>& params,
                               bool into) {
  Value r = oSQL->Execute(sql, into ? cAlias : std::string("qxasyncsql_work"), params);
  // Execute reports success as the number 1, also when no row matched; callers that care look at
  // nRowCount or at the cursor.
  if (r.isNumber() && r.number() == 1) return true;
  SetError(oSQL->cErrorMsg.empty() ? textOf(r) : oSQL->cErrorMsg);
  return false;
}

// Reads what the last run with into set left behind, so it must follow that call directly. Without
// a row, oEvent stays as it was.
bool qxAsyncWebRequestSQL::eventFromResult() {
  auto* rt = host::Runtime::current();
  host::data::Cursor* c = rt ? host::data::dataSession(*rt).find(cAlias) : nullptr;
  if (!c || c->recordCount() == 0) return false;
  host::Error err;
  c->goTop(err);
  oEvent = host::data::scatterRecord(*c);
  return true;
}

bool qxAsyncWebRequestSQL::LoadEvent(const Value& id) {
  SetError();
  const std::string key = textOf(id);
  if (key.empty()) return SetError("No ID passed"), false;
  if (!Open()) return false;
  auto& ds = host::data::dataSession(*host::Runtime::current());
  // An id that merely starts with BLANK asks for an empty event too.
  if (key.rfind("BLANK", 0) == 0) {
    // A blank record needs the table's columns. WHERE 1=0 fetches them without rows, and an open
    // cursor already has them.
    if (!ds.find(cAlias) && !run("SELECT * FROM " + cFileName + " WHERE 1=0", {}, true))
      return false;
    auto blank = host::data::blankRecord(*ds.find(cAlias));
    blank->setProperty("expire", Value(nDefaultExpire));
    oEvent = blank;
    return true;
  }
  if (!run("SELECT * FROM " + cFileName + " WHERE id = ?", {Value(key)}, true)) return false;
  if (eventFromResult()) return true;
  // After a miss oEvent is blank, so the caller cannot go on working with the event loaded before.
  oEvent = host::data::blankRecord(*ds.find(cAlias));
  SetError("Event not found");
  return false;
}

// Properties id and title give the columns (id,title), the values (?,?) and two entries in
// aParameters. Anything but an object, or an object without usable columns, gives empty text.
std::string qxAsyncWebRequestSQL::BuildSQLInsertStatement(const Value& data) {
  aParameters.clear();
  if (!data.isObject() || !data.object()) return {};
  std::string fields, values;
  for (const std::string& name : data.object()->propertyNames()) {
    // Name and value are skipped together, which keeps the ? marks and aParameters in step.
    if (host::upper(name).rfind("TIMESTAMP_COLUMN", 0) == 0) continue;
    fields += (fields.empty() ? "" : ",") + name;
    values += values.empty() ? "?" : ",?";
    aParameters.push_back(parameterOf(data.object()->get(name)));
  }
  if (fields.empty()) return {};
  return "INSERT INTO " + cFileName + " (" + fields + ") VALUES (" + values + ")";
}

// Properties id and title give SET id=?, title=? and then the WHERE on ID, with three parameters.
// WHERE has to stay the last clause because SaveEvent appends further conditions to it.
std::string qxAsyncWebRequestSQL::BuildSQLUpdateStatement(const Value& data) {
  aParameters.clear();
  if (!data.isObject() || !data.object()) return {};
  std::string sql = "UPDATE " + cFileName + " SET";
  bool any = false;
  for (const std::string& name : data.object()->propertyNames()) {
    if (host::upper(name).rfind("TIMESTAMP_COLUMN", 0) == 0) continue;
    sql += std::string(any ? "," : "") + " " + name + "=?";
    aParameters.push_back(parameterOf(data.object()->get(name)));
    any = true;
  }
  if (!any) return {};
  // The id goes in last, for the ? in the WHERE clause, besides its place among the SET values.
  aParameters.push_back(Value(textOf(data.object()->get("id"))));
  return sql + " WHERE  ID=?";
}

// Tries the guarded update first, then an insert for an event not stored yet. When both touch no
// row, the id exists in a different state from the one loaded, and the save is refused.
bool qxAsyncWebRequestSQL::SaveEvent() {
  SetError();
  if (!oEvent) return SetError("No event loaded"), false;
  if (!Open()) return false;
  const std::string id = trimmedId(oEvent->get("id"));
  if (id.empty()) return SetError("The event has no ID"), false;
  // Written only over the version it was read from, as in the table variant.
  std::string sql = BuildSQLUpdateStatement(Value(oEvent)) +
                    " AND chkcounter = ? AND started IS NOT DISTINCT FROM ? AND completed IS NOT "
                    "DISTINCT FROM ? AND cancelled = ?";
  // A copy, as the insert builder below refills aParameters. The four values follow in the order
  // of the conditions in the text.
  std::vector<Value> params = aParameters;
  for (const char* name : {"chkcounter", "started", "completed", "cancelled"})
    params.push_back(parameterOf(oEvent->get(name)));
  // In SQL a comparison with NULL by = is never true, so an unset cancelled is compared as false.
  if (params.back().isNull()) params.back() = Value(false);
  // Four values were just added, so the fourth from the end is chkcounter; when unset it is
  // compared as 0.
  if (params[params.size() - 4].isNull() || params[params.size() - 4].isLogical())
    params[params.size() - 4] = Value(0);
  if (!run(sql, params)) return false;
  if (oSQL->nRowCount == 1) return true;
  sql = BuildSQLInsertStatement(Value(oEvent)) + " ON CONFLICT (id) DO NOTHING";
  if (!run(sql, aParameters)) return false;
  if (oSQL->nRowCount == 1) return true;
  return SetError("The event was taken, completed or cancelled since it was loaded"), false;
}

// An unknown id is no error: only a failing statement sets one.
void qxAsyncWebRequestSQL::DeleteEvent(const Value& id) {
  SetError();
  if (!Open()) return;
  run("DELETE FROM " + cFileName + " WHERE id = ?", {Value(textOf(id))});
}

// The lock function answers at once instead of waiting. It also succeeds again for a session that
// already holds the lock, so callers check claimed() first. False means held elsewhere or a failed
// statement; lError tells which.
bool qxAsyncWebRequestSQL::tryClaim(const std::string& id) {
  if (!run(std::string("SELECT pg_try_advisory_lock(") + kClaimKey + ", hashtext(?)) AS got",
           {Value(id)}))
    return false;
  auto& ds = host::data::dataSession(*host::Runtime::current());
  host::data::Cursor* c = ds.find("qxasyncsql_work");
  host::Error err;
  bool got = c && c->recordCount() == 1 && c->goTop(err) && c->field(0).isLogical() &&
             c->field(0).logical();
  if (got) claims_.insert(id);
  return got;
}

// Does nothing for an id that is not held, so it can be called twice. It bypasses run so that a
// failed unlock does not overwrite an error already set.
void qxAsyncWebRequestSQL::releaseClaim(const std::string& id) {
  if (!claims_.erase(id)) return;
  oSQL->Execute(std::string("SELECT pg_advisory_unlock(") + kClaimKey + ", hashtext(?))", "",
                {Value(id)});
}

bool qxAsyncWebRequestSQL::takeLost(const std::string& type, bool& taken) {
  taken = false;
  if (!run("SELECT id, chkcounter, cancelled FROM " + cFileName +
               " WHERE type = ? AND started IS NOT NULL AND completed IS NULL"
               " ORDER BY priority DESC, submitted, id",
           {Value(type)}))
    return false;
  // The list is copied out of the work cursor before the loop, because tryClaim reads its answer
  // into that same cursor.
  struct Lost {
    std::string id;
    Value takes;
    bool cancelled;
  };
  std::vector<Lost> lost;
  {
    auto& ds = host::data::dataSession(*host::Runtime::current());
    host::data::Cursor* c = ds.find("qxasyncsql_work");
    host::Error err;
    for (c->goTop(err); c && !c->eof(); c->skip(1, err))
      lost.push_back({std::string(host::trim(c->field(0).str())), c->field(1),
                      c->field(2).isLogical() && c->field(2).logical()});
  }
  for (const Lost& l : lost) {
    if (claimed(l.id) || !tryClaim(l.id)) {
      if (lError) return false;
      continue;  // ours, or its taker is alive
    }
    // Nobody is left to finish a cancelled event whose taker is gone, so it is ended here rather
    // than offered again.
    if (l.cancelled) {
      run("UPDATE " + cFileName +
              " SET completed = LOCALTIMESTAMP(0), status = 'cancelled' WHERE id = ? AND "
              "chkcounter = ? AND completed IS NULL",
          {Value(l.id), l.takes});
      releaseClaim(l.id);
      continue;
    }
    // The count must still be as listed: another worker may have taken the event before the claim
    // was won. With 1 listed and 2 stored no row comes back, and the claim is given up.
    if (!run("UPDATE " + cFileName +
                 " SET started = ?, status = 'started', chkcounter = chkcounter + 1 WHERE id = ? "
                 "AND chkcounter = ? AND completed IS NULL RETURNING *",
             {Value(host::DateTime::now()), Value(l.id), l.takes}, true))
      return false;
    if (eventFromResult()) return taken = true, true;
    releaseClaim(l.id);
  }
  return true;
}

// Lost events come first, then expired ones are ended, then a waiting one is taken. False without
// an error means that there is nothing to take.
bool qxAsyncWebRequestSQL::GetNextEvent(const Value& type) {
  SetError();
  if (!Open()) return false;
  std::string ofType = textOf(type);
  if (ofType.size() > 15) return false;
  bool taken = false;
  if (!takeLost(ofType, taken)) return false;
  if (taken) return true;
  // One time serves the expiry test and the start stamp. An event submitted at 12:00:00 with
  // expire 900 is still waiting at 12:15:00 and is ended from 12:15:01.
  const Value now{host::DateTime::now()};
  // Expired waiting events met on the way are ended, so that they are never taken.
  if (!run("UPDATE " + cFileName +
               " SET completed = ?, status = 'expired' WHERE type = ? AND started IS NULL AND "
               "completed IS NULL AND expire > 0 AND submitted + expire * INTERVAL '1 second' < ?",
           {now, Value(ofType), now}))
    return false;
  // The claim is taken in the transaction of the take, so it is held before anyone can see the
  // event started.
  if (!run("BEGIN", {})) return false;
  // RETURNING gives the row as written, so oEvent carries the raised chkcounter that CompleteEvent
  // later compares.
  const std::string take =
      "UPDATE " + cFileName +
      " SET started = ?, status = 'started', chkcounter = chkcounter + 1 WHERE id = (SELECT id "
      "FROM " +
      cFileName +
      " WHERE type = ? AND started IS NULL AND completed IS NULL ORDER BY priority DESC, "
      "submitted, id LIMIT 1 FOR UPDATE SKIP LOCKED) RETURNING *";
  const bool ran = run(take, {now, Value(ofType)}, true);
  const bool got = ran && eventFromResult();
  std::string id = got ? trimmedId(oEvent->get("id")) : std::string();
  if (!ran || (got && !run(std::string("SELECT pg_advisory_lock(") + kClaimKey + ", hashtext(?))",
                           {Value(id)}))) {
    // Undoes the take, so the event is waiting again. Execute is called directly to keep the error
    // that run has set.
    oSQL->Execute(std::string("ROLLBACK"));
    return false;
  }
  if (!run("COMMIT", {})) return false;
  // Recorded only after the commit; with nothing taken, the commit just ends the transaction.
  if (got) claims_.insert(id);
  return got;
}

// The chkcounter in oEvent identifies the take. If the event was lost at count 1 and taken again
// at count 2, the first worker's statement matches no row.
bool qxAsyncWebRequestSQL::CompleteEvent(const Value& result, const Value& status) {
  SetError();
  if (!oEvent) return SetError("No event loaded"), false;
  if (!Open()) return false;
  const std::string id = trimmedId(oEvent->get("id"));
  const Value takes = oEvent->get("chkcounter");
  if (id.empty() || isEmptyTime(oEvent->get("started")) || !takes.isNumber())
    return SetError(kNotTaken), false;
  const std::string text = textOf(status).empty() ? "completed" : textOf(status);
  const bool ok = run(
      "UPDATE " + cFileName +
          " SET returndata = ?, completed = ?, status = CASE WHEN cancelled THEN "
          "'cancelled' ELSE ? END WHERE id = ? AND chkcounter = ? AND completed "
          "IS NULL RETURNING *",
      {Value(textOf(result)), Value(host::DateTime::now()), Value(text), Value(id), takes}, true);
  // Released whatever the outcome. After a failed statement the event is still started but
  // unclaimed, so takeLost can offer it again.
  releaseClaim(id);
  if (!ok) return false;
  if (!eventFromResult()) return SetError(kNotTaken), false;
  return true;
}

// One statement covers both cases: a waiting event gets its completed time at once, while a
// started one keeps it empty so that its worker can still store a result.
bool qxAsyncWebRequestSQL::CancelEvent(const Value& id) {
  SetError();
  if (!Open()) return false;
  const std::string key = trimmedId(id);
  if (!run("UPDATE " + cFileName +
               " SET cancelled = true, status = 'cancelled', completed = CASE WHEN started IS "
               "NULL THEN ? ELSE completed END WHERE id = ? AND completed IS NULL",
           {Value(host::DateTime::now()), Value(key)}))
    return false;
  if (oSQL->nRowCount == 1) return true;
  // Asked only to choose between the two messages.
  if (!run("SELECT id FROM " + cFileName + " WHERE id = ?", {Value(key)})) return false;
  return SetError(oSQL->nRowCount ? "The event has already completed" : "Event not found"), false;
}

HOST_DEFINE_CLASS(qxAsyncWebRequestSQL, "qxAsyncWebRequestSQL")
void qxAsyncWebRequestSQL::describe(host::ClassBuilder<qxAsyncWebRequestSQL>& c) {
  using Q = qxAsyncWebRequestSQL;
  // Makes the members this class adds reachable by name.
  c.property("oSQL", &Q::oSQL)
      .property("cConnectString", &Q::cConnectString)
      .method("Connect", &Q::Connect)
      .method("BuildSQLInsertStatement", &Q::BuildSQLInsertStatement)
      .method("BuildSQLUpdateStatement", &Q::BuildSQLUpdateStatement);
}

void registerAsyncRequestSqlClasses() { host::ClassTable::global().add<qxAsyncWebRequestSQL>(); }

}  // namespace services
