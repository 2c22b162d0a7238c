// qxSession: the table-backed session store.
#include "process/session.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "host/core/class_builder.h"
#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/data/record_object.h"
#include "host/sys/path.h"
#include "host/sys/unique_name.h"
#include "http/request.h"
#include "process/session_touches.h"

namespace process {

using host::DateTime;
using host::Error;
using host::Value;
using host::data::Cursor;

namespace {

// A fresh random id collides with a stored one with odds of about 2^-53; the bound only keeps a
// broken random source from looping forever.
constexpr int kIdAttempts = 16;
constexpr int kSaveAttempts = 10;
// The wait grows with each failed attempt: 5 ms, 10 ms and so on up to 45 ms. The tenth failure
// returns without sleeping, so a save waits at most 225 ms in all.
constexpr int kSaveRetryMs = 5;

// Is the record c is on a live session: not deleted, its laston (field index laston) a date-time
// later than limit?
bool validAt(const Cursor& c, int laston, host::DateTime limit) {
  // The type is tested before dateTime() is read, so a record whose laston is no date-time counts
  // as not live. A laston equal to the limit has expired too.
  const Value& t = c.field(laston);
  return !c.isDeleted() && t.type() == host::Type::DateTime && t.dateTime() > limit;
}

// Cuts as well as fills, so the result has exactly width characters whatever the input length.
std::string padded(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

// Strips trailing NUL characters as well as blanks.
std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// The cast to unsigned char matters: tolower on a negative char is undefined, and bytes above 127
// are negative where char is signed.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

size_t findNoCase(std::string_view hay, std::string_view needle) {
  // An empty needle is reported as not found. The size test also spares the loop below from
  // needles that cannot fit.
  if (needle.empty() || needle.size() > hay.size()) return std::string::npos;
  for (size_t i = 0; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && std::tolower(static_cast<unsigned char>(hay[i + k])) ==
                                    std::tolower(static_cast<unsigned char>(needle[k])))
      ++k;
    if (k == needle.size()) return i;
  }
  return std::string::npos;
}

std::string textOf(const Value& v) { return v.isText() ? v.str() : v.text(); }

// Text counts as empty only at length zero; a string of blanks is a value and is kept by
// setSessionVarEntry.
bool emptyValue(const Value& v) {
  if (v.isNull()) return true;
  if (v.isText()) return v.str().empty();
  return v.isEmpty();
}

}  // namespace

const host::data::FieldList& sessionFields() {
  // Built once, on the first call; the language makes the initialisation of a function's static
  // safe between threads. Callers share the one list by const reference.
  static const host::data::FieldList fields = [] {
    host::data::FieldList f = {
        {"SESSIONID", host::Type::Character, qxSession::kIdWidth, 0, false},
        {"USERID", host::Type::Character, qxSession::kUserIdWidth, 0, false},
        {"FIRSTON", host::Type::DateTime, 8, 0, false},
        {"LASTON", host::Type::DateTime, 8, 0, false},
        {"VARS", host::Type::Memo, 4, 0, false},
        {"BROWSER", host::Type::Memo, 4, 0, false},
        {"IP", host::Type::Memo, 4, 0, false},
        {"HITS", host::Type::Integer, 4, 0, false},
    };
    Error err;
    for (auto& d : f) host::data::normaliseField(d, err);
    return f;
  }();
  return fields;
}

host::Ref<host::Object> blankSessionRecord() {
  // A new object on each call, so a caller can fill it in without touching another session's
  // record.
  auto record = host::make<host::Empty>();
  for (const auto& f : sessionFields()) record->addProperty(f.name, host::data::blankValue(f));
  return record;
}

// Looks for the name in lower case, the form setSessionVarEntry writes. With vars "<cart>3</cart>"
// and name "Cart" the opening tag is at 0, the value starts at 6, the closing tag is found at 7
// and the result is "3". A name with no entry gives an empty string.
std::string sessionVarValue(std::string_view vars, std::string_view name) {
  std::string key = lower(name);
  std::string open = "<" + key + ">", close = "</" + key + ">";
  size_t at = vars.find(open);
  if (at == std::string::npos) return {};
  size_t from = at + open.size();
  size_t end = vars.find(close, from);
  // Without a closing tag the value runs to the end of the text.
  return std::string(vars.substr(from, end == std::string::npos ? std::string::npos : end - from));
}

// Returns a changed copy of vars: the entry is replaced where it stands, appended when the name is
// new, and taken out when the value is empty. Setting "A" to 9 in "<a>1</a>" followed by a
// carriage return finds the tag at 0 and the closing tag 1 past the opening one, so stop is
// 0+3+1+4 = 8, then 9 with the carriage return.
std::string setSessionVarEntry(std::string_view vars, std::string_view name, const Value& value) {
  std::string key = lower(name);
  std::string open = "<" + key + ">", close = "</" + key + ">";
  bool remove = emptyValue(value);
  std::string entry = remove ? std::string() : open + textOf(value) + close + "\r";
  size_t at = findNoCase(vars, open);
  std::string out(vars);
  if (at == std::string::npos) {
    if (!remove) out += entry;
    return out;
  }
  // The old entry: opening tag, old value, closing tag and the carriage return after it.
  size_t end = findNoCase(vars.substr(at + open.size()), close);
  // An entry whose closing tag is missing is taken to reach the end of the text, as
  // sessionVarValue reads it.
  size_t stop = end == std::string::npos ? vars.size() : at + open.size() + end + close.size();
  if (stop < vars.size() && vars[stop] == '\r') ++stop;
  out.replace(at, stop - at, entry);
  return out;
}

// Lookups compare whole fields with ==, so any id must pass through here before it is sought or
// compared with SESSIONID.
std::string qxSession::storedId(std::string_view id) { return padded(id, kIdWidth); }

// The moment a live session's laston must be later than. With a timeout of 1800 seconds, at
// 12:00:00 this is 11:30:00, and a session last used at exactly 11:30:00 has expired.
DateTime qxSession::cutoff() const { return DateTime::now().addSeconds(-int64_t(nSessionTimeout)); }

// Null when no runtime is current or the table is not open under its alias; methods that use the
// result unchecked rely on an earlier successful OpenTable.
Cursor* qxSession::table() const {
  host::Runtime* rt = host::Runtime::current();
  return rt ? host::data::dataSession(*rt).find(kAlias) : nullptr;
}

void qxSession::holdBlank() {
  oData = blankSessionRecord();
  cSessionId.clear();
  // With no held record number, writeChanges leaves the save to writeRecord, which looks the id up
  // in the table.
  heldRecno_ = 0;
  heldStoredId_.clear();
  heldValues_.clear();
}

bool qxSession::OpenTable() {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return setError("no runtime is current"), false;
  auto& ds = host::data::dataSession(*rt);
  Error err;
  // A table already open under the alias is only selected; cDataPath and cTableName are not looked
  // at again.
  if (ds.find(kAlias)) return ds.select(kAlias, err);
  std::string path =
      (cDataPath.empty() ? std::string() : host::sys::addTrailingSeparator(cDataPath)) + cTableName;
  // creating_ breaks the circle in which OpenTable calls CreateTable and CreateTable calls
  // OpenTable; without it a table that cannot be created would recurse without end.
  if (!lNoFileCheck && !creating_ && !host::sys::fileExists(Cursor::tableFileName(path))) {
    CreateTable();
    if (ds.find(kAlias)) return ds.select(kAlias, err);
  }
  // Also reached when CreateTable left nothing open, so that the reason for the failure is
  // reported from here.
  if (ds.useShared(path, kAlias, err)) return true;
  setError(err.message + (err.details.empty() ? "" : " (" + err.details + ")"));
  return false;
}

void qxSession::CreateTable() {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return;
  auto& ds = host::data::dataSession(*rt);
  std::string path =
      (cDataPath.empty() ? std::string() : host::sys::addTrailingSeparator(cDataPath)) + cTableName;
  // The new table is closed again and reopened shared through OpenTable, the same way as one that
  // was already there.
  Error err;
  // Losing the race to another creator is fine: its table is opened instead.
  if (ds.createTable(path, sessionFields(), kAlias, err)) ds.close(kAlias);
  creating_ = true;
  bool opened = OpenTable();
  creating_ = false;
  // The tags come from Reindex; the lookups need the order on the id, and TimeOutSessions the one
  // on laston.
  if (opened) Reindex();
}

// Packs the table and rebuilds its tags, which needs exclusive use: the shared cursor is closed
// first and opened again at the end. A date or date-time in purgeBefore first deletes the records
// last used before it; any other value skips the purge.
bool qxSession::Reindex(const Value& purgeBefore) {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return false;
  auto& ds = host::data::dataSession(*rt);
  std::string path =
      (cDataPath.empty() ? std::string() : host::sys::addTrailingSeparator(cDataPath)) + cTableName;
  int previous = ds.selected();
  ds.close(kAlias);
  Error err;
  host::data::OpenOptions exclusive;
  exclusive.exclusive = true;
  // When exclusive use is refused, the table is opened shared again, so the session can go on with
  // the tags it had.
  if (!ds.use(path, exclusive, kAlias, err)) {
    setError(err.message);
    creating_ = true;  // reopen shared without creating anything
    OpenTable();
    creating_ = false;
    return false;
  }
  Cursor* c = ds.find(kAlias);
  bool ok = true;
  if (purgeBefore.isDate() || purgeBefore.type() == host::Type::DateTime) {
    DateTime before =
        purgeBefore.isDate() ? DateTime::fromDate(purgeBefore.date()) : purgeBefore.dateTime();
    int laston = c->fieldIndex("LASTON");
    // Records are only marked as deleted here, and the pack further down removes them. A laston
    // equal to the given moment, or one that is no date-time, is kept.
    ok = c->goTop(err);
    while (ok && !c->eof()) {
      const Value& t = c->field(laston);
      if (!c->isDeleted() && t.type() == host::Type::DateTime && t.dateTime() < before)
        ok = c->deleteRecord(err);
      if (ok) ok = c->skip(1, err);
    }
  }
  // Each step leaves the table whole and findable when the next one fails (a full disk): the
  // pack keeps the tags, and a tag made again replaces the old one in one transaction; tags of
  // any other name go last.
  ok = ok && c->setOrder("", err) && c->pack(err) && c->createTag("sessionid", "sessionid", err) &&
       c->createTag("laston", "laston", err);
  // Runs from the last tag to the first, because deleting a tag shortens the list and would shift
  // the ones still to come. The name is copied before its entry goes away.
  for (size_t i = c->tags().size(); ok && i-- > 0;) {
    const std::string tag = c->tags()[i].name;
    if (tag != "SESSIONID" && tag != "LASTON") ok = c->deleteTag(tag, err);
  }
  if (ok) {
    // The deleted mark is not a field, so its index is built on the mark's column directly. It
    // covers only the deleted records: a full index on the mark would draw the query planner
    // away from the id index in every lookup (they all ask for records not deleted).
    char* message = nullptr;
    std::string sql = "CREATE INDEX IF NOT EXISTS qx_deleted ON " + c->sqlTable() +
                      " (_deleted) WHERE _deleted = 1";
    if (sqlite3_exec(c->db(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      err.message = message ? message : "index on the deleted mark failed";
      ok = false;
    }
    // The message text belongs to SQLite and must be freed with its own function, which accepts
    // null when there was no error.
    sqlite3_free(message);
  }
  if (!ok) setError(err.message);
  ds.close(kAlias);
  // Reopens without the creation step, which would lead back into Reindex if the file were gone.
  creating_ = true;
  bool reopened = OpenTable();
  creating_ = false;
  // Opening the session table changes the selected work area, so the caller's is put back if it is
  // still in use.
  if (previous && ds.area(previous)) ds.select(previous);
  return ok && reopened;
}

// Takes an id already padded by storedId. On true the cursor stands on the live record, and
// callers read it or take its record number from there.
bool qxSession::seekValid(const std::string& id) {
  Cursor* c = table();
  if (!c) return false;
  Error err;
  if (c->order() != "SESSIONID" && !c->setOrder("SESSIONID", err))
    return setError(err.message), false;
  if (!c->seek(Value(id), err)) return setError(err.message), false;
  DateTime limit = cutoff();
  int sid = c->fieldIndex("SESSIONID"), laston = c->fieldIndex("LASTON");
  // One id can have several records, since writeRecord appends a new one beside an expired one.
  // Deleted and expired records are therefore stepped over until a live one or another id comes.
  while (!c->eof() && c->field(sid).str() == id) {
    if (validAt(*c, laston, limit)) return true;
    if (!c->skip(1, err)) return setError(err.message), false;
  }
  return false;
}

// Counts by walking the whole table, which moves the cursor. Any failure gives -1, so 0 means that
// no session is live.
int64_t qxSession::LiveSessions() {
  if (!OpenTable()) return -1;
  Cursor* c = table();
  if (!c) return -1;
  Error err;
  const DateTime limit = cutoff();
  const int laston = c->fieldIndex("LASTON");
  int64_t live = 0;
  for (c->goTop(err); !err && !c->eof(); c->skip(1, err)) live += validAt(*c, laston, limit);
  return err ? -1 : live;
}

bool qxSession::idInUse(const std::string& id) {
  Cursor* c = table();
  Error err;
  // Deleted records count too: an id is never handed out twice while its record is in the file.
  return c && c->setOrder("SESSIONID", err) && c->seek(Value(id), err) && !c->eof();
}

// Loads the live session of the id, or of cSessionId when id is not text, and keeps a second copy
// of its values in heldValues_ for writeChanges to compare with. When none is found a blank
// session is held and cSessionId is empty.
bool qxSession::LocateSession(const Value& id) {
  std::string key = id.isText() ? id.str() : cSessionId;
  if (!OpenTable()) {
    holdBlank();
    return false;
  }
  std::string stored = storedId(key);
  if (!seekValid(stored)) {
    holdBlank();
    return false;
  }
  oData = host::data::scatterRecord(*table());
  cSessionId = rtrim(oData->get("SESSIONID").str());
  heldRecno_ = table()->recno();
  heldStoredId_ = stored;
  holdStoredValues();
  // This process's own touches not yet written.
  int laston = table()->fieldIndex("LASTON"), hits = table()->fieldIndex("HITS");
  // References, so the pending touches go into the held values as well as oData. If they went into
  // oData alone, the next save would count them again: with 7 hits stored and 2 pending both
  // become 9, and one more hit is then a difference of 1, not 3.
  Value& t = heldValues_[size_t(laston)];
  Value& h = heldValues_[size_t(hits)];
  DateTime lastOn = t.type() == host::Type::DateTime ? t.dateTime() : DateTime();
  int32_t count = h.isNumber() ? int32_t(h.number()) : 0;
  SessionTouches::forProcess().applyPending(table()->path(), heldRecno_, stored, lastOn, count);
  if (!lastOn.empty() && (t.type() != host::Type::DateTime || lastOn > t.dateTime())) {
    t = Value(lastOn);
    oData->setProperty("LASTON", t);
  }
  if (h.isNumber() && count != int32_t(h.number())) {
    h = Value::integer(count);
    oData->setProperty("HITS", h);
  }
  return true;
}

bool qxSession::IsValidSession(const Value& id) {
  if (!LocateSession(id)) return false;
  // The new time and hit count are set in oData only and reach the table with the next Save, where
  // such a change on its own is queued rather than written.
  oData->setProperty("LASTON", Value(DateTime::now()));
  Value hits = oData->get("HITS");
  oData->setProperty("HITS", Value::integer(int32_t(hits.isNumber() ? hits.number() : 0) + 1));
  return true;
}

std::string qxSession::NewSession(const Value& userId, const Value& forcedId) {
  std::string user = userId.isText() ? userId.str().substr(0, kUserIdWidth) : std::string();
  if (!OpenTable()) return {};
  std::string id;
  if (forcedId.isText() && !forcedId.str().empty()) {
    // Cut and trimmed the way LocateSession leaves cSessionId, so both forms of the id compare
    // equal.
    id = rtrim(forcedId.str().substr(0, kIdWidth));
    // A live current session is read again from the table and carries its values over to the
    // forced id. Nothing is saved yet: Save will see that the held record has another id and look
    // up or append one for the new id. If the session is no longer live, a fresh record is made
    // below.
    if (!cSessionId.empty() && LocateSession(Value(cSessionId))) {
      oData->setProperty("SESSIONID", Value(id));
      oData->setProperty("LASTON", Value(DateTime::now()));
      oData->setProperty("USERID", Value(user));
      cSessionId = id;
      return id;
    }
  } else {
    // An id no stored record has, valid or not: ids are never reused.
    for (int attempt = 0; attempt < kIdAttempts && id.empty(); ++attempt) {
      // An empty id, from a failed draw or a collision, keeps the loop going until the attempts
      // run out.
      id = host::sys::randomId(kIdWidth);
      if (!id.empty() && idInUse(storedId(id))) id.clear();
    }
    if (id.empty()) return setError("no session id could be drawn"), std::string();
  }
  DateTime now = DateTime::now();
  auto record = blankSessionRecord();
  record->setProperty("SESSIONID", Value(id));
  record->setProperty("FIRSTON", Value(now));
  record->setProperty("LASTON", Value(now));
  record->setProperty("USERID", Value(user));
  if (oRequest) {
    std::string browser, ip;
    if (auto* request = dynamic_cast<http::qxRequest*>(oRequest.get())) {
      browser = request->GetBrowser();
      ip = request->GetIPAddress();
    } else {
      // A request object a script made answers by name.
      Value b, i;
      oRequest->callMethod("GetBrowser", {}, b);
      oRequest->callMethod("GetIPAddress", {}, i);
      browser = b.isText() ? b.str() : std::string();
      ip = i.isText() ? i.str() : std::string();
    }
    record->setProperty("BROWSER", Value::memo(browser));
    record->setProperty("IP", Value::memo(ip));
  }
  record->setProperty("HITS", Value::integer(1));
  // The held record may still be that of an earlier session; its stored id differs from this one,
  // so Save does not write over it.
  oData = record;
  if (!Save()) return {};
  cSessionId = id;
  return id;
}

// Fits all values to the table's fields before writing, so a value that does not fit fails the
// save with nothing stored. Then writeChanges tries to store the differences from the loaded
// record, and writeRecord takes over when it cannot.
bool qxSession::Save() {
  if (!oData) return false;
  if (!OpenTable()) return false;
  Cursor* c = table();
  // The stored widths: longer ids and user ids are cut rather than refused.
  auto record = host::make<host::Empty>();
  // A copy is cut to the stored widths, leaving oData as the caller set it.
  for (const auto& name : oData->propertyNames()) record->addProperty(name, oData->get(name));
  Value sid = record->get("SESSIONID"), user = record->get("USERID");
  if (sid.isText()) record->setProperty("SESSIONID", Value(sid.str().substr(0, kIdWidth)));
  if (user.isText()) record->setProperty("USERID", Value(user.str().substr(0, kUserIdWidth)));
  std::string id = sid.isText() ? storedId(sid.str()) : storedId("");
  std::vector<std::pair<int, Value>> values;
  for (auto& [i, v] : host::data::recordValues(*c, *record)) {
    Error err;
    auto fitted = host::data::fitValue(c->fields()[size_t(i)], v, err);
    if (!fitted) return setError(err.message), false;
    values.emplace_back(i, std::move(*fitted));
  }
  // Waiting for a holder in this process is the record lock's own business; a holder in another
  // process (whose write may itself wait for the database) can outlast its retries at times, so
  // the save is tried again rather than lost.
  for (int attempt = 1;; ++attempt) {
    Error err;
    bool written = false;
    // writeChanges has three outcomes: false is an error, true with written set means done, and
    // true without it means the held record could not be used and writeRecord must run.
    if (writeChanges(id, values, written, err) && (written || writeRecord(id, values, err))) break;
    // Only a record in use is worth another try; any other error ends the save at once.
    if (err.number != host::kErrRecordInUse || attempt >= kSaveAttempts)
      return setError(err.message), false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kSaveRetryMs * attempt));
  }
  cSessionId = rtrim(id);
  return true;
}

namespace {

// Text is compared in full, trailing blanks included, and never equals a value that is not text.
// Other values must also have the same type.
bool sameStored(const Value& a, const Value& b) {
  if (a.isText() || b.isText()) return a.isText() && b.isText() && a.str() == b.str();
  return a.type() == b.type() && host::compareExactly(a, b) == host::Order::Equal;
}

}  // namespace

// Judges the record the cursor stands on, so the caller must have moved there first.
bool qxSession::holdsValidRecord(const std::string& id) {
  Cursor* c = table();
  return !c->eof() && c->field(c->fieldIndex("SESSIONID")).str() == id &&
         validAt(*c, c->fieldIndex("LASTON"), cutoff());
}

bool qxSession::writeChanges(const std::string& id,
                             const std::vector<std::pair<int, Value>>& values, bool& written,
                             Error& err) {
  written = false;
  Cursor* c = table();
  // No record held, another id, or a different number of fields: true with written still false
  // hands the save to writeRecord.
  if (!heldRecno_ || heldStoredId_ != id || heldValues_.size() != c->fields().size()) return true;
  // Only what this request changed is written, so that another request's save of this session in
  // the meantime keeps its own changes; the hit count is added to, not overwritten.
  int hits = c->fieldIndex("HITS");
  std::vector<host::data::FieldChange> changes;
  for (const auto& [i, v] : values) {
    const Value& before = heldValues_[size_t(i)];
    if (sameStored(before, v)) continue;
    // With 7 hits held and 8 now, the change is "add 1". If another request has stored 9
    // meanwhile, the result is 10 instead of 8.
    if (i == hits && before.isNumber() && v.isNumber())
      changes.push_back({i, Value::integer(int32_t(v.number() - before.number())), true});
    else
      changes.push_back({i, v});
  }
  if (changes.empty()) return written = true;
  // A touch alone (a later laston, more hits) is queued for the process's batch writer: every
  // request makes one, and written here they would take the record in turn.
  int laston = c->fieldIndex("LASTON");
  // A laston moved back is no touch, so the end of a session made by EndSession goes on to the
  // direct write below.
  bool touchOnly = std::all_of(changes.begin(), changes.end(), [&](const auto& ch) {
    if (ch.field == hits) return ch.add;
    const Value& before = heldValues_[size_t(laston)];
    return ch.field == laston && ch.value.type() == host::Type::DateTime &&
           before.type() == host::Type::DateTime && ch.value.dateTime() > before.dateTime();
  });
  if (touchOnly) {
    DateTime lastOn = heldValues_[size_t(laston)].dateTime();
    int32_t added = 0;
    for (const auto& ch : changes) {
      if (ch.field == laston) lastOn = ch.value.dateTime();
      if (ch.field == hits) added = int32_t(ch.value.number());
    }
    auto describe = [c, laston] {
      const auto& fields = c->fields();
      return SessionTableInfo{c->path(), c->lockFilePath(), c->sqlTable(),
                              fields[size_t(c->fieldIndex("SESSIONID"))], fields[size_t(laston)]};
    };
    SessionTouches::forProcess().add(c->path(), describe, heldRecno_, id, lastOn, added,
                                     int(nSessionTimeout));
    // The queued values become the new basis of comparison; a second Save in the same request
    // would otherwise queue the same hits again.
    for (const auto& [i, v] : values) heldValues_[size_t(i)] = v;
    return written = true;
  }
  using Test = host::data::FieldTest;
  // The update applies only while the record still has this id and is live. If it has been reused
  // or has expired, written stays false and writeRecord looks for another.
  std::vector<Test> tests{{c->fieldIndex("SESSIONID"), Test::Op::Equal, Value(id)},
                          {c->fieldIndex("LASTON"), Test::Op::Greater, Value(cutoff())}};
  if (!c->updateIf(heldRecno_, changes, tests, written, err)) return false;
  if (written) holdStoredValues();
  return true;
}

// Needs the cursor on the held record. Values are kept in field order, so heldValues_[i] belongs
// to field i.
void qxSession::holdStoredValues() {
  Cursor* c = table();
  heldValues_.clear();
  for (size_t i = 0; i < c->fields().size(); ++i) heldValues_.push_back(c->field(int(i)));
}

bool qxSession::writeRecord(const std::string& id, const std::vector<std::pair<int, Value>>& values,
                            Error& err) {
  Cursor* c = table();
  // The record the lookup loaded, when it was this id's; otherwise (or when it has changed
  // since) the valid record is looked up again.
  int64_t n = heldStoredId_ == id ? heldRecno_ : 0;
  // A held record that no longer fits costs one pass, and the next looks the id up afresh. The
  // bound stops a record that keeps changing between lookup and lock from holding the save
  // forever.
  for (int pass = 0; pass < 3; ++pass) {
    if (!n) {
      if (!seekValid(id)) break;
      n = c->recno();
    }
    // The record lock covers the read-modify-write only: the record is read again under it, so
    // the write starts from what the last writer left and changes only what differs.
    if (!c->lockRecord(n, err)) return false;
    // Kept apart from err, because a record that has gone is no failure here: it leads to a new
    // lookup.
    Error gone;
    if (c->goTo(n, gone) && holdsValidRecord(id)) {
      std::vector<std::pair<int, Value>> changed;
      for (const auto& [i, v] : values)
        if (!sameStored(c->field(i), v)) changed.emplace_back(i, v);
      bool ok = c->replace(changed, err);
      c->unlockRecord(n);
      if (ok) heldRecno_ = n, heldStoredId_ = id, holdStoredValues();
      return ok;
    }
    // Released before the next pass, which may lock a different record.
    c->unlockRecord(n);
    n = 0;
  }
  // Not found (new, or expired meanwhile): a record of its own; an expired one stays as it was.
  if (!c->append(values, err)) return false;
  heldRecno_ = c->recno();
  heldStoredId_ = id;
  holdStoredValues();
  return true;
}

// Ends a session by moving its laston back past the timeout in oData, which takes effect in the
// table with the next Save. With 1800 seconds, 12:00:00 becomes 11:29:56, already before the
// cutoff of 11:30:00. An id with no live session also gives true.
bool qxSession::EndSession(const Value& id) {
  if (id.isText()) {
    // Taken before LocateSession, which replaces or clears cSessionId.
    cPreviousSessionId = cSessionId;
    if (!LocateSession(id)) return true;
    Value t = oData->get("LASTON");
    if (t.type() == host::Type::DateTime)
      oData->setProperty("LASTON", Value(t.dateTime().addSeconds(-int64_t(nSessionTimeout) - 4)));
    return true;
  }
  if (oData) {
    Value t = oData->get("LASTON");
    if (t.type() == host::Type::DateTime)
      oData->setProperty("LASTON", Value(t.dateTime().addSeconds(-int64_t(nSessionTimeout) - 4)));
  }
  return true;
}

void qxSession::DeleteSession(const Value& id) {
  std::string key = id.isText() ? id.str() : cSessionId;
  if (!key.empty() && OpenTable()) {
    Cursor* c = table();
    Error err;
    std::string stored = storedId(key);
    int sid = c->fieldIndex("SESSIONID");
    if (c->setOrder("SESSIONID", err) && c->seek(Value(stored), err)) {
      // Goes through each record of the id, expired ones included, and passes over those already
      // marked.
      while (!c->eof() && c->field(sid).str() == stored) {
        if (!c->isDeleted() && !c->deleteRecord(err)) break;
        if (!c->skip(1, err)) break;
      }
    }
    if (err.number) setError(err.message);
  }
  // Done whichever id was deleted and even after an error. It clears cSessionId, so Destroy does
  // not save the session back.
  holdBlank();
}

// Marks as deleted the sessions unused for the given seconds, or for nSessionTimeout when no
// number is given. The space is only regained by the pack in Reindex.
bool qxSession::TimeOutSessions(const Value& seconds) {
  if (!OpenTable()) return false;
  int64_t s = seconds.isNumber() ? int64_t(seconds.number()) : nSessionTimeout;
  DateTime before = DateTime::now().addSeconds(-s);
  Cursor* c = table();
  Error err;
  // Walks the laston order from the oldest and stops at the first recent record.
  if (!c->setOrder("LASTON", err) || !c->goTop(err)) return setError(err.message), false;
  int laston = c->fieldIndex("LASTON");
  while (!c->eof()) {
    const Value& t = c->field(laston);
    // A record whose laston is no date-time does not stop the walk and is deleted with the old
    // ones.
    if (t.type() == host::Type::DateTime && !(t.dateTime() < before)) break;
    if (!c->isDeleted() && !c->deleteRecord(err)) return setError(err.message), false;
    if (!c->skip(1, err)) return setError(err.message), false;
  }
  return true;
}

void qxSession::SetSessionVar(const std::string& name, const Value& value) {
  // The blank record has no session id, so variables set on it are not saved by Destroy unless a
  // session is created or an id saved.
  if (!oData) holdBlank();
  Value vars = oData->get("VARS");
  oData->setProperty("VARS",
                     Value::memo(setSessionVarEntry(vars.isText() ? vars.str() : "", name, value)));
}

std::string qxSession::GetSessionVar(const std::string& name) const {
  if (!oData) return {};
  Value vars = oData->get("VARS");
  return vars.isText() ? sessionVarValue(vars.str(), name) : std::string();
}

// Gives the session's token, drawing one at first use or when the held one has the wrong length.
// It is kept among the session variables, so the session must be saved for a later request to find
// it.
std::string qxSession::FormToken() {
  if (cSessionId.empty()) return {};
  std::string token = GetSessionVar(std::string(kFormTokenVar));
  if (token.size() == size_t(kFormTokenLength)) return token;
  token = host::sys::randomId(kFormTokenLength);
  if (token.empty()) return {};  // no random source: no form can post
  SetSessionVar(std::string(kFormTokenVar), Value(token));
  return token;
}

bool qxSession::IsFormToken(std::string_view token) const {
  if (cSessionId.empty()) return false;
  std::string held = GetSessionVar(std::string(kFormTokenVar));
  // A session that has no token yet matches nothing, not even an empty string.
  if (held.size() != size_t(kFormTokenLength) || token.size() != held.size()) return false;
  // Gathers the differences of all characters instead of stopping at the first, so the time taken
  // does not tell how much of the token was right.
  unsigned char differ = 0;
  for (size_t i = 0; i < held.size(); ++i) differ |= static_cast<unsigned char>(held[i] ^ token[i]);
  return differ == 0;
}

void qxSession::SetSessionId(const std::string& id) {
  if (!oData) holdBlank();
  // cSessionId keeps the old id until Save stores the record and takes the new one over.
  oData->setProperty("SESSIONID", Value(id.substr(0, kIdWidth)));
}

std::string qxSession::GetUserId() const {
  if (!oData) return {};
  Value v = oData->get("USERID");
  return v.isText() ? v.str() : std::string();
}

void qxSession::SetUserId(const std::string& userId) {
  if (!oData) holdBlank();
  oData->setProperty("USERID", Value(userId.substr(0, kUserIdWidth)));
}

Value qxSession::GetField(const std::string& name) const {
  Value v;
  // A missing record and an unknown name give the same default Value.
  if (oData && oData->getProperty(name, v)) return v;
  return Value();
}

void qxSession::SetField(const std::string& name, const Value& value) {
  if (!oData) holdBlank();
  // The value is taken as it is; widths and types are fitted only in Save.
  oData->setProperty(name, value);
}

void qxSession::Destroy() {
  // After a failed lookup or DeleteSession the id is empty, so no blank record is written.
  if (!lDontSaveSession && !cSessionId.empty()) Save();
}

HOST_DEFINE_CLASS(qxSession, "qxSession")

void qxSession::describe(host::ClassBuilder<qxSession>& c) {
  using S = qxSession;
  // Scripts reach members by the names given here. IsFormToken and LiveSessions have no entry.
  c.property("cDataPath", &S::cDataPath)
      .property("cTableName", &S::cTableName)
      .property("lNoFileCheck", &S::lNoFileCheck)
      .property("nSessionTimeout", &S::nSessionTimeout)
      .property("oRequest", &S::oRequest)
      .property("cSessionId", &S::cSessionId)
      .property("oData", &S::oData)
      .property("lDontSaveSession", &S::lDontSaveSession)
      .method("IsValidSession", &S::IsValidSession)
      .method("LocateSession", &S::LocateSession)
      .method("NewSession", &S::NewSession)
      .method("EndSession", &S::EndSession)
      .method("DeleteSession", &S::DeleteSession)
      .method("Save", &S::Save)
      .method("SetSessionVar", &S::SetSessionVar)
      .method("GetSessionVar", &S::GetSessionVar)
      .method("GetSessionId", &S::GetSessionId)
      .method("FormToken", &S::FormToken)
      .method("SetSessionId", &S::SetSessionId)
      .method("GetUserId", &S::GetUserId)
      .method("SetUserId", &S::SetUserId)
      .method("GetField", &S::GetField)
      .method("SetField", &S::SetField)
      .method("TimeOutSessions", &S::TimeOutSessions)
      .method("Reindex", &S::Reindex)
      .method("CreateTable", &S::CreateTable)
      .method("OpenTable", &S::OpenTable);
}

}  // namespace process
