// qxSessionSQL: session operations as parameterised statements and function calls.
#include "process/session_sql.h"

#include "host/core/class_builder.h"
#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/data/record_object.h"

namespace process {

using host::DateTime;
using host::Value;

namespace {

constexpr std::string_view kScratchCursor = "qxsessionsql";

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The stored form of a field value as a statement parameter: empty dates as NULL.
Value parameter(const host::Object& record, std::string_view name) {
  Value v = record.get(name);
  if (v.type() == host::Type::DateTime && v.dateTime().empty()) return Value::null();
  return v;
}

}  // namespace

bool qxSessionSQL::run(const std::string& sql, const std::string& cursor,
                       const std::vector<Value>& params) {
  if (!oSQL) {
    if (sqlLink.connect.empty()) return setError("no SQL connection (oSQL) is set"), false;
    int64_t rows = 0;
    std::string message;
    // A session's touch lost to a crash of the database server costs nothing worth a wait for
    // its disk on every request.
    host::data::SqlLinkSettings settings = sqlLink;
    settings.relaxedCommit = true;
    switch (host::data::runPooledSql(settings, "sessions", sql, cursor, params, rows, message)) {
      case host::data::SqlOutcome::Done:
        return true;
      case host::data::SqlOutcome::Unreachable:
        setError("The database cannot be reached: " + message);
        return false;
      case host::data::SqlOutcome::Failed:
        break;
    }
    setError(message);
    return false;
  }
  Value r = oSQL->Execute(sql, cursor, params);
  if (r.isNumber() && r.number() == 1) return true;
  setError(r.isText() ? r.str() : oSQL->cErrorMsg);
  return false;
}

bool qxSessionSQL::scalar(const std::string& sql, const std::vector<Value>& params, Value& out) {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return setError("no runtime is current"), false;
  auto& ds = host::data::dataSession(*rt);
  int previous = ds.selected();
  if (!run(sql, std::string(kScratchCursor), params)) return false;
  host::data::Cursor* c = ds.find(kScratchCursor);
  bool got = false;
  host::Error err;
  if (c && c->goTop(err) && !c->eof()) {
    out = c->field(0);
    got = true;
  }
  ds.close(kScratchCursor);
  if (previous && ds.area(previous)) ds.select(previous);
  return got;
}

bool qxSessionSQL::idInUse(const std::string& id) {
  Value found;
  // A failed query counts as in use, so that no id is handed out unchecked.
  if (!scalar("SELECT count(*) FROM qxSession WHERE sessionid = ?", {Value(id)}, found))
    return true;
  return !found.isNumber() || found.number() > 0;
}

bool qxSessionSQL::LocateSession(const Value& id) {
  std::string key = id.isText() ? id.str() : cSessionId;
  if (!run("SELECT * FROM sp_qx_LocateSession(?, ?)", "qxsession",
           {Value(storedId(key)), Value(cutoff())}))
    return false;
  host::data::Cursor* c = host::data::dataSession(*host::Runtime::current()).find("qxsession");
  host::Error err;
  if (!c || !c->goTop(err) || c->eof()) {
    holdBlank();
    return false;
  }
  // Field names and types as the table variant has them, whatever the driver reported.
  auto record = blankSessionRecord();
  for (const auto& f : sessionFields()) {
    Value v;
    if (!c->field(f.name, v, err)) continue;
    if (f.type == host::Type::Integer && v.isNumber()) v = Value::integer(int32_t(v.number()));
    // A text column the driver reported as fixed width comes back padded; memo text is not.
    if (f.type == host::Type::Memo && v.isText())
      v = Value::memo(v.type() == host::Type::Memo ? v.str() : rtrim(v.str()));
    if (v.isNull()) continue;
    record->setProperty(f.name, v);
  }
  oData = record;
  cSessionId = rtrim(oData->get("SESSIONID").str());
  return true;
}

bool qxSessionSQL::Save() {
  if (!oData) return false;
  Value sid = oData->get("SESSIONID");
  std::string id = sid.isText() ? rtrim(sid.str().substr(0, kIdWidth)) : std::string();
  if (id.empty()) return false;
  Value key(storedId(id)), limit(cutoff());
  Value user = oData->get("USERID");
  std::vector<Value> row = {
      Value(id),
      Value(user.isText() ? user.str().substr(0, kUserIdWidth) : std::string()),
      parameter(*oData, "FIRSTON"),
      parameter(*oData, "LASTON"),
      parameter(*oData, "VARS"),
      parameter(*oData, "BROWSER"),
      parameter(*oData, "IP"),
      parameter(*oData, "HITS")};
  // One statement, so one round trip and one transaction: sp_qx_IsSession's answer picks the
  // update of the valid row or the insert of a new one.
  std::vector<Value> values = {key, limit};
  values.insert(values.end(), row.begin(), row.end());
  values.push_back(key);
  values.push_back(limit);
  values.insert(values.end(), row.begin(), row.end());
  bool ok =
      run("WITH found AS (SELECT p_found FROM sp_qx_IsSession(?, ?)),"
          " updated AS (UPDATE qxSession SET sessionid = ?, userid = ?, firston = ?, laston = ?,"
          " vars = ?, browser = ?, ip = ?, hits = ?"
          " WHERE sessionid = ? AND laston > ? AND (SELECT p_found FROM found) = 1)"
          " INSERT INTO qxSession (sessionid, userid, firston, laston, vars, browser, ip, hits)"
          " SELECT ?::char(9), ?::char(15), ?::timestamp, ?::timestamp, ?::text, ?::text, ?::text,"
          " ?::integer WHERE (SELECT p_found FROM found) = 0",
          "", values);
  if (ok) cSessionId = id;
  return ok;
}

bool qxSessionSQL::EndSession(const Value& id) {
  Value key = id.isText() ? id : Value(cSessionId);
  if (!LocateSession(key)) return false;
  Value past(DateTime::now().addSeconds(-int64_t(nSessionTimeout) - 4));
  bool ok = run("UPDATE qxSession SET laston = ? WHERE sessionid = ? AND laston > ?", "",
                {past, Value(storedId(cSessionId)), Value(cutoff())});
  LocateSession(Value("BLANK"));
  return ok;
}

void qxSessionSQL::DeleteSession(const Value& id) {
  std::string key = id.isText() ? id.str() : cSessionId;
  if (!key.empty()) run("DELETE FROM qxSession WHERE sessionid = ?", "", {Value(storedId(key))});
  oData = blankSessionRecord();
}

bool qxSessionSQL::TimeOutSessions(const Value& seconds) {
  int64_t s = seconds.isNumber() ? int64_t(seconds.number()) : nSessionTimeout;
  return run("DELETE FROM qxSession WHERE laston < ?", "", {Value(DateTime::now().addSeconds(-s))});
}

HOST_DEFINE_CLASS(qxSessionSQL, "qxSessionSQL")

void qxSessionSQL::describe(host::ClassBuilder<qxSessionSQL>& c) {
  c.property("oSQL", &qxSessionSQL::oSQL);
}

}  // namespace process
