// qxAsyncWebRequest: the event table, taking events atomically, claims and their recovery.
#include "services/qx_async_web_request.h"

#include <sqlite3.h>

#include <vector>

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/data_errors.h"
#include "host/data/data_session.h"
#include "host/data/lock_file.h"
#include "host/data/record_object.h"
#include "host/sys/path.h"
#include "host/sys/unique_name.h"
#include "services/qx_xml_state.h"

namespace services {

using host::Type;
using host::Value;
using host::data::Cursor;
using host::data::FieldDef;
using Test = host::data::FieldTest;
using Change = host::data::FieldChange;

namespace {

// Both widths serve the field definitions and the padding of search keys. They have to stay equal,
// because the queries compare the stored text with its trailing blanks.
constexpr int kIdWidth = 13;
constexpr int kTypeWidth = 15;
// Waiting events read per query; a taker that loses all of them to others asks again.
constexpr int kCandidates = 16;

// Null when no runtime is current. table() turns that into an error, so the methods that go
// through it need no check of their own.
host::data::DataSession* dataSession() {
  host::Runtime* rt = host::Runtime::current();
  return rt ? &host::data::dataSession(*rt) : nullptr;
}

// Values that are not text read as empty text, so a number passed as an ID is treated like a
// missing one.
std::string textOf(const Value& v) { return v.isText() ? v.str() : std::string(); }
// Pads but never cuts: a text longer than the width keeps its length, which GetNextEvent uses to
// refuse a type that is too long.
std::string padded(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}
Value fieldOf(const Cursor& c, std::string_view name) {
  const int i = c.fieldIndex(name);
  return i < 0 ? Value() : c.field(i);
}
// Null, an empty date and an empty date and time all count as not set; a value of another kind
// counts as set.
bool isEmptyTime(const Value& v) {
  return v.isNull() || (v.isDateTime() && v.dateTime().empty()) || (v.isDate() && v.date().empty());
}
// An expiry that is missing, zero or negative, or an event without a submission time, never
// expires. The comparison is strict: submitted at second 1000 with an expiry of 60, the event is
// still good at 1060 and expired at 1061.
bool expiredAt(const Value& expire, const Value& submitted, host::DateTime now) {
  if (!expire.isNumber() || expire.number() <= 0 || !submitted.isDateTime() ||
      submitted.dateTime().empty())
    return false;
  return submitted.dateTime().seconds() + int64_t(expire.number()) < now.seconds();
}
bool expired(const Cursor& c, host::DateTime now) {
  return expiredAt(fieldOf(c, "EXPIRE"), fieldOf(c, "SUBMITTED"), now);
}

// The record numbers a query of the table gives for one text parameter.
bool recordNumbers(const Cursor& c, const std::string& sql, const std::string& param,
                   std::vector<int64_t>& out, host::Error& err) {
  // A null statement with an error number is a failure; a null one without it means that the
  // cursor keeps none for this query, and one is prepared here for this call alone.
  sqlite3_stmt* st = c.keptStatement(sql, err);
  const bool kept = st != nullptr;
  if (!st && err.number) return false;
  if (!st && sqlite3_prepare_v2(c.db(), sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    err.number = host::data::kErrNotTable;
    err.message = sqlite3_errmsg(c.db());
    return false;
  }
  // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so the binding does not depend on
  // how long the caller's string lives.
  sqlite3_bind_text(st, 1, param.data(), int(param.size()), SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) out.push_back(sqlite3_column_int64(st, 0));
  // The loop also ends on an error, and rows read before it stay in the output, so callers must
  // look at the result before using the numbers.
  if (rc != SQLITE_DONE) {
    err.number = host::data::kErrNotTable;
    err.message = sqlite3_errmsg(c.db());
  }
  // A kept statement belongs to the cursor: it is reset, which ends its read, and its parameter is
  // cleared for the next run. One prepared here has no other owner and is finalized.
  if (kept)
    sqlite3_reset(st), sqlite3_clear_bindings(st);
  else
    sqlite3_finalize(st);
  return rc == SQLITE_DONE;
}

// The index tags, and the index that takers read waiting events of a type along in order.
bool buildIndexes(Cursor& c, host::Error& err) {
  // Existing tags are dropped first, so the same routine serves a new table and Reindex.
  if (!c.deleteAllTags(err) || !c.createTag("ID", "ID", err)) return false;
  // The columns follow the query in takeWaiting: first the three it compares for equality, then
  // its sort order. SQLite can so read the first candidates straight from the index, without
  // sorting all waiting events. A change to that query's order needs the same change here.
  const std::string sql = "CREATE INDEX IF NOT EXISTS queue_taking ON " + c.sqlTable() +
                          " (\"TYPE\", \"STARTED\", \"COMPLETED\", \"PRIORITY\" DESC, "
                          "\"SUBMITTED\", _recno)";
  char* message = nullptr;
  if (sqlite3_exec(c.db(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    err.number = host::data::kErrNotTable;
    err.message = message ? message : "the queue index cannot be built";
    // The message is allocated by SQLite and has to go back through sqlite3_free, after its text
    // has been copied.
    sqlite3_free(message);
    return false;
  }
  return true;
}

}  // namespace

const host::data::FieldList& asyncEventFields() {
  // Built once, on the first call, so the returned reference stays valid. The names are also
  // written out in the SQL texts and field lookups below and must be changed together with them.
  static const host::data::FieldList fields{
      FieldDef{"ID", Type::Character, kIdWidth, 0, false},
      FieldDef{"TITLE", Type::Character, 60, 0, false},
      FieldDef{"RETURNDATA", Type::Memo, 4, 0, false},
      FieldDef{"INPUTDATA", Type::Memo, 4, 0, false},
      FieldDef{"TYPE", Type::Character, kTypeWidth, 0, false},
      FieldDef{"PRIORITY", Type::Integer, 4, 0, false},
      FieldDef{"SUBMITTED", Type::DateTime, 8, 0, false},
      FieldDef{"STARTED", Type::DateTime, 8, 0, false},
      FieldDef{"COMPLETED", Type::DateTime, 8, 0, false},
      FieldDef{"EXPIRE", Type::Integer, 4, 0, false},
      FieldDef{"STATUS", Type::Memo, 4, 0, false},
      FieldDef{"USERNAME", Type::Character, 20, 0, false},
      FieldDef{"CHKCOUNTER", Type::Integer, 4, 0, false},
      FieldDef{"CANCELLED", Type::Logical, 1, 0, false},
      FieldDef{"PROPERTIES", Type::Memo, 4, 0, false},
  };
  return fields;
}

qxAsyncWebRequest::qxAsyncWebRequest() = default;

// Applies the takers' own expiry rule to a loaded event object, so that a status query and a taker
// judge an event alike.
bool qxAsyncWebRequest::isExpired(const host::Object& event, host::DateTime now) {
  return expiredAt(event.get("EXPIRE"), event.get("SUBMITTED"), now);
}
qxAsyncWebRequest::~qxAsyncWebRequest() = default;

// An empty message clears the error. The public operations clear it first, so helpers can return
// false for "not found" or "not mine" and leave lError to tell a real failure apart.
void qxAsyncWebRequest::SetError(const std::string& message) {
  lError = !message.empty();
  cErrorMsg = message;
}

// The parts are joined as they are, so cDataPath has to end with its separator.
std::string qxAsyncWebRequest::tablePath() const { return cDataPath + cFileName + ".dbf"; }

// Gives the open table or opens it, creating it when the file is missing, and leaves it selected.
// Callers that must not disturb the current selection hold a KeepSelection around the call.
Cursor* qxAsyncWebRequest::table() {
  auto* ds = dataSession();
  if (!ds) return SetError("no runtime is current"), nullptr;
  host::Error err;
  if (Cursor* open = ds->find(cAlias)) return ds->select(cAlias, err), open;
  const std::string path = tablePath();
  if (!host::sys::fileExists(Cursor::tableFileName(path))) {
    // A creator that loses the race to another process opens the winner's table instead.
    host::Error ignored;
    // The creating use is closed again because the table is worked on in shared mode. Errors here
    // are dropped on purpose: useShared below decides whether there is a usable table.
    if (ds->createTable(path, asyncEventFields(), cAlias, ignored)) {
      buildIndexes(*ds->find(cAlias), ignored);
      ds->close(cAlias);
    }
  }
  if (ds->useShared(path, cAlias, err)) return ds->find(cAlias);
  SetError(err.message);
  return nullptr;
}

bool qxAsyncWebRequest::Open() { return table() != nullptr; }

void qxAsyncWebRequest::Close() {
  // Events this object took and did not complete keep STARTED set; once their claims are gone,
  // takeLost of another taker can pick them up.
  releaseClaims();
  if (auto* ds = dataSession()) ds->close(cAlias);
}

bool qxAsyncWebRequest::Reindex() {
  host::data::KeepSelection keep(dataSession());
  auto* ds = dataSession();
  if (!ds) return SetError("no runtime is current"), false;
  // The shared use has to end before the table can be opened exclusively.
  ds->close(cAlias);
  const std::string path = tablePath();
  // Without a table file there is nothing to rebuild: Open creates the table together with its
  // indexes.
  if (!host::sys::fileExists(Cursor::tableFileName(path))) return Open();
  host::data::OpenOptions exclusive;
  exclusive.exclusive = true;
  host::Error err;
  bool ok = ds->use(path, exclusive, cAlias, err) != 0;
  if (ok) {
    Cursor* c = ds->find(cAlias);
    ok = buildIndexes(*c, err);
    ds->close(cAlias);
  }
  if (!ok) SetError(err.message);
  // The table is opened shared again even when the rebuild failed, so the object stays usable; the
  // result still reports the failure.
  return Open() && ok;
}

// Puts the cursor on the event. False with lError clear means that there is no such event, and the
// cursor then stands past the last record; false with lError set means that the read failed. If an
// ID occurs twice, the lowest record number wins.
bool qxAsyncWebRequest::findEvent(Cursor& c, const std::string& id) {
  host::Error err;
  if (id.empty() || id.size() > size_t(kIdWidth)) {
    c.goBottom(err);
    c.skip(1, err);
    return false;
  }
  std::vector<int64_t> found;
  if (!recordNumbers(c,
                     "SELECT _recno FROM " + c.sqlTable() +
                         " WHERE \"ID\" = ?1 AND _deleted = 0 ORDER BY _recno LIMIT 1",
                     padded(id, kIdWidth), found, err))
    return SetError(err.message), false;
  if (found.empty()) {
    c.goBottom(err);
    c.skip(1, err);
    return false;
  }
  if (!c.goTo(found.front(), err)) return SetError(err.message), false;
  return true;
}

bool qxAsyncWebRequest::LoadEvent(const Value& id) {
  SetError();
  const std::string key = textOf(id);
  if (key.empty()) return SetError("No ID passed"), false;
  host::data::KeepSelection keep(dataSession());
  Cursor* c = table();
  if (!c) return false;
  // An ID beginning with "BLANK" is not searched for: it yields an empty event with the default
  // expiry, which SubmitEvent fills in.
  if (key.rfind("BLANK", 0) == 0) {
    auto blank = host::data::blankRecord(*c);
    blank->setProperty("EXPIRE", Value(nDefaultExpire));
    oEvent = blank;
    return true;
  }
  if (findEvent(*c, key)) {
    oEvent = host::data::scatterRecord(*c);
    return true;
  }
  // A failed search still replaces oEvent, so the event loaded before cannot be changed by
  // mistake. An error already set by findEvent is kept, as it says more than "not found".
  oEvent = host::data::blankRecord(*c);
  if (!lError) SetError("Event not found");
  return false;
}

bool qxAsyncWebRequest::SaveEvent() {
  SetError();
  if (!oEvent) return SetError("No event loaded"), false;
  host::data::KeepSelection keep(dataSession());
  Cursor* c = table();
  if (!c) return false;
  const std::string id = std::string(host::trimRight(textOf(oEvent->get("ID"))));
  if (id.empty()) return SetError("The event has no ID"), false;
  host::Error err;
  const auto values = host::data::recordValues(*c, *oEvent);
  // An ID not in the table makes a new record, unless the search itself failed; appending then
  // could duplicate an event that exists.
  if (!findEvent(*c, id)) {
    if (lError) return false;
    if (!c->append(values, err)) return SetError(err.message), false;
    return true;
  }
  // The whole record is written only over the version it was read from: a save of an event
  // that a worker has taken, completed or that was cancelled since would otherwise put it back
  // to waiting (and have it run twice) or lose the result.
  std::vector<Change> changes;
  for (const auto& [field, value] : values) changes.push_back({field, value});
  std::vector<Test> tests;
  // These are the fields that a take, a completion or a cancellation changes. Say the event was
  // loaded with CHKCOUNTER 0 and a worker has taken it since: the record holds 1, the test for 0
  // fails and nothing is written.
  for (const char* name : {"STARTED", "COMPLETED", "CHKCOUNTER", "CANCELLED"}) {
    Value read = oEvent->get(name);
    // A null, or a logical value in a field that is not logical, stands for "not filled in" and is
    // compared as the field's blank value.
    if (read.isNull() || (read.isLogical() && std::string_view(name) != "CANCELLED"))
      read = host::data::blankRecord(*c)->get(name);
    tests.push_back({c->fieldIndex(name), Test::Op::Equal, read});
  }
  bool matched = false;
  // Two outcomes must be told apart: a false result is a failed write, while matched left false
  // means that the record no longer passes the tests.
  if (!c->updateIf(c->recno(), changes, tests, matched, err)) return SetError(err.message), false;
  if (!matched)
    return SetError("The event was taken, completed or cancelled since it was loaded"), false;
  return true;
}

void qxAsyncWebRequest::DeleteEvent(const Value& id) {
  SetError();
  host::data::KeepSelection keep(dataSession());
  Cursor* c = table();
  if (!c) return;
  // The whole stored value, trailing blanks included, is what names the event.
  const std::string exact = textOf(id);
  // An ID of another length cannot be a whole stored value; the call then does nothing and sets no
  // error.
  if (exact.size() != size_t(kIdWidth)) return;
  host::Error err;
  const int at = c->fieldIndex("ID");
  // Each round searches afresh and deletes what it finds, so duplicates of the ID can go too. It
  // ends when nothing is found, when the record found is already deleted, or on an error.
  for (;;) {
    c->locateValue(at, Value(exact), err);
    if (err.number || !c->found() || c->eof() || c->isDeleted() || !c->deleteRecord(err)) break;
  }
  if (err.number) SetError(err.message);
}

// A claim is an exclusive lock on one position per record in a separate ".claims" file, opened at
// the first claim. It marks an event as being worked on. False with lError clear means that the
// claim is held, by another taker or by this object; with lError set, the file could not be
// opened.
bool qxAsyncWebRequest::claim(int64_t recno) {
  if (!claims_) {
    claims_ = std::make_unique<host::data::LockFile>();
    std::string why;
    if (!claims_->open(cDataPath + cFileName + ".claims", why)) {
      claims_.reset();
      return SetError(why), false;
    }
  }
  if (claimed_.count(recno)) return false;  // ours already: not lost
  if (!claims_->lockExclusive(host::data::LockFile::kRecordBase + recno)) return false;
  claimed_.insert(recno);
  return true;
}

void qxAsyncWebRequest::releaseClaim(int64_t recno) {
  // The erase comes back as 0 for a record not claimed here, so releasing it twice, or without a
  // claim, does nothing.
  if (claims_ && claimed_.erase(recno)) claims_->unlock(host::data::LockFile::kRecordBase + recno);
}

void qxAsyncWebRequest::releaseClaims() {
  while (!claimed_.empty()) releaseClaim(*claimed_.begin());
}

// Claims the record first and only then marks it started, so a started event is covered by a claim
// from the outset. True with taken false is a lost race and not an error; on success the claim
// stays held until CompleteEvent or Close.
bool qxAsyncWebRequest::takeRecord(Cursor& c, int64_t recno, const Value& startedBefore,
                                   const Value& takesBefore, bool& taken) {
  taken = false;
  if (!claim(recno)) return !lError;  // another taker holds it
  const host::DateTime now = host::DateTime::now();
  host::Error err;
  // The tests repeat the state the caller read, so of several takers that saw the same record only
  // one gets through. The counter change adds 1 to the stored value: the first take makes 0 into
  // 1, a take after a lost worker 1 into 2.
  const bool ok = c.updateIf(recno,
                             {{c.fieldIndex("STARTED"), Value(now)},
                              {c.fieldIndex("STATUS"), Value::memo("started")},
                              {c.fieldIndex("CHKCOUNTER"), Value(1), true}},
                             {{c.fieldIndex("STARTED"), Test::Op::Equal, startedBefore},
                              {c.fieldIndex("CHKCOUNTER"), Test::Op::Equal, takesBefore},
                              {c.fieldIndex("COMPLETED"), Test::Op::Equal, Value(host::DateTime())},
                              {c.fieldIndex("CANCELLED"), Test::Op::Equal, Value(false)}},
                             taken, err);
  if (!ok) SetError(err.message);
  // Read after the update, so that oEvent carries the STARTED and CHKCOUNTER of this very take;
  // CompleteEvent compares both. Without a take the claim must go, or others would believe the
  // event is being worked on.
  if (taken)
    oEvent = host::data::scatterRecord(c);
  else
    releaseClaim(recno);
  return ok;
}

// Ends, without running it, an event found unclaimed that must not run: expired while it
// waited, or cancelled after its worker was lost.
static void endUntaken(Cursor& c, int64_t recno, const Value& startedBefore, const char* status) {
  host::Error err;
  bool matched = false;
  // If the record has changed meanwhile, nothing is written and its newer state stands. Once
  // COMPLETED is set, neither taking query returns the event again.
  c.updateIf(recno,
             {{c.fieldIndex("COMPLETED"), Value(host::DateTime::now())},
              {c.fieldIndex("STATUS"), Value::memo(status)}},
             {{c.fieldIndex("STARTED"), Test::Op::Equal, startedBefore},
              {c.fieldIndex("COMPLETED"), Test::Op::Equal, Value(host::DateTime())}},
             matched, err);
}

// Finds events whose worker is gone: started, not completed, and with a claim that can be had.
// Expiry is not looked at here, so an event once started is offered again however old it is.
bool qxAsyncWebRequest::takeLost(Cursor& c, const std::string& type, bool& taken) {
  taken = false;
  // Started events not completed are few (one per working taker): each is tried for its claim.
  const std::string sql = "SELECT _recno FROM " + c.sqlTable() +
                          " WHERE _deleted = 0 AND \"COMPLETED\" = '' AND \"STARTED\" <> '' AND "
                          "\"TYPE\" = ?1 ORDER BY \"PRIORITY\" DESC, \"SUBMITTED\", _recno";
  std::vector<int64_t> started;
  host::Error err;
  if (!recordNumbers(c, sql, type, started, err)) return SetError(err.message), false;
  for (int64_t recno : started) {
    if (!claim(recno)) {
      if (lError) return false;
      continue;  // its taker is alive
    }
    // Claimed: nobody works on it. Read it as it is now and offer it again.
    releaseClaim(recno);
    if (!c.goTo(recno, err)) return SetError(err.message), false;
    const Value startedBefore = fieldOf(c, "STARTED");
    // The list was read before the claim was tried, so the worker may have completed the event in
    // between; the record is judged as it stands now.
    if (c.isDeleted() || isEmptyTime(startedBefore) || !isEmptyTime(fieldOf(c, "COMPLETED")))
      continue;
    if (fieldOf(c, "CANCELLED").isLogical() && fieldOf(c, "CANCELLED").logical()) {
      endUntaken(c, recno, startedBefore, "cancelled");
      continue;
    }
    // The claim was given back above, so two takers can arrive here with the same record. Both
    // read, say, CHKCOUNTER 1; the first makes it 2, and the second one's test for 1 fails.
    if (!takeRecord(c, recno, startedBefore, fieldOf(c, "CHKCOUNTER"), taken)) return false;
    if (taken) return true;
  }
  return true;
}

bool qxAsyncWebRequest::takeWaiting(Cursor& c, const std::string& type, bool& taken) {
  taken = false;
  // Higher priorities come first, then earlier submissions, then lower record numbers: priority 5
  // goes before 0 even if it was submitted later.
  const std::string sql = "SELECT _recno FROM " + c.sqlTable() +
                          " WHERE \"TYPE\" = ?1 AND \"STARTED\" = '' AND \"COMPLETED\" = '' AND "
                          "_deleted = 0 ORDER BY \"PRIORITY\" DESC, \"SUBMITTED\", _recno LIMIT " +
                          std::to_string(kCandidates);
  const Value notStarted{host::DateTime()};
  host::Error err;
  for (;;) {
    std::vector<int64_t> waiting;
    if (!recordNumbers(c, sql, type, waiting, err)) return SetError(err.message), false;
    // An empty list is the ordinary end: no error, and taken stays false.
    if (waiting.empty()) return true;

    const host::DateTime now = host::DateTime::now();
    for (int64_t recno : waiting) {
      if (!c.goTo(recno, err)) return SetError(err.message), false;
      // Another taker may have started or ended the event since the query ran.
      if (!isEmptyTime(fieldOf(c, "STARTED")) || !isEmptyTime(fieldOf(c, "COMPLETED"))) continue;
      if (expired(c, now)) {
        // Setting COMPLETED removes the event from the next query, so a run of expired events
        // cannot fill the candidate list again and again.
        endUntaken(c, recno, notStarted, "expired");
        continue;
      }
      if (!takeRecord(c, recno, notStarted, fieldOf(c, "CHKCOUNTER"), taken)) return false;
      if (taken) return true;
    }
    // Every candidate went to another taker or expired: the next ones.
  }
}

// Lost events go before waiting ones, whatever their priorities. False with lError clear means
// that there is nothing to take; on true, oEvent holds the event and this object its claim.
bool qxAsyncWebRequest::GetNextEvent(const Value& type) {
  SetError();
  host::data::KeepSelection keep(dataSession());
  Cursor* c = table();
  if (!c) return false;
  // The type is compared at its full stored width. A type that is not text becomes all blanks and
  // finds the events submitted without one.
  const std::string ofType = padded(textOf(type), kTypeWidth);
  if (ofType.size() > size_t(kTypeWidth)) return false;
  bool taken = false;
  if (!takeLost(*c, ofType, taken)) return false;
  if (!taken && !takeWaiting(*c, ofType, taken)) return false;
  return taken;
}

// Rewrites the PROPERTIES text of the loaded event only; SaveEvent puts it in the table.
// CompleteEvent does not write this field and reloads oEvent, so a worker has to save its
// properties before completing.
void qxAsyncWebRequest::SetProperty(const std::string& name, const Value& value) {
  if (!oEvent) return SetError("No event loaded");
  auto state = host::make<qxXMLState>();
  state->Init();
  state->LoadXML(textOf(oEvent->get("PROPERTIES")));
  if (!state->SetProperty(name, value)) return SetError(state->cErrorMsg);
  oEvent->setProperty("PROPERTIES", Value::memo(state->GetXML()));
}

Value qxAsyncWebRequest::GetProperty(const std::string& name) {
  if (!oEvent) return Value::null();
  auto state = host::make<qxXMLState>();
  state->Init();
  state->LoadXML(textOf(oEvent->get("PROPERTIES")));
  return state->GetProperty(name);
}

std::string qxAsyncWebRequest::SubmitEvent(const Value& title, const Value& type,
                                           const Value& input, const Value& priority,
                                           const Value& expire, const Value& userName) {
  SetError();
  // A logical value stands for an argument left out: the type is then blank, the priority 0 and
  // the expiry nDefaultExpire. The checks come before anything is loaded, so a refused call leaves
  // oEvent as it was.
  if (!type.isText() && !type.isLogical())
    return SetError("The event type must be text"), std::string();
  if (textOf(type).size() > size_t(kTypeWidth))
    return SetError("The event type is longer than 15 characters"), std::string();
  if (!priority.isLogical() && !priority.isNumber())
    return SetError("The priority must be a number"), std::string();
  if (!expire.isLogical() && !(expire.isNumber() && expire.number() >= 0))
    return SetError("The expiry must be a number of seconds, 0 or more"), std::string();
  if (!LoadEvent(Value("BLANK"))) return {};
  const std::string id = host::sys::uniqueName().substr(1);
  oEvent->setProperty("ID", Value(id));
  // Title and user name are cut to their field widths, while a type that is too long is refused
  // above, since a shortened one would no longer match what takers ask for.
  oEvent->setProperty("TITLE", Value(textOf(title).substr(0, 60)));
  oEvent->setProperty("TYPE", Value(textOf(type)));
  oEvent->setProperty("INPUTDATA", Value::memo(textOf(input)));
  oEvent->setProperty("PRIORITY",
                      Value::integer(priority.isNumber() ? int32_t(priority.number()) : 0));
  oEvent->setProperty(
      "EXPIRE", Value::integer(expire.isNumber() ? int32_t(expire.number()) : nDefaultExpire));
  oEvent->setProperty("SUBMITTED", Value(host::DateTime::now()));
  oEvent->setProperty("STATUS", Value::memo("waiting"));
  oEvent->setProperty("USERNAME", Value(textOf(userName).substr(0, 20)));
  oEvent->setProperty("CHKCOUNTER", Value::integer(0));
  if (!SaveEvent()) return {};
  return id;
}

std::string qxAsyncWebRequest::CheckForCompletion(const Value& id) {
  // This loads the event into oEvent, so a worker that asks through the same object replaces the
  // event it is working on. "BLANK" IDs load an empty event that is in no table and therefore has
  // no status.
  if (!LoadEvent(id) || textOf(id).rfind("BLANK", 0) == 0) return {};
  const Value completed = oEvent->get("COMPLETED"), started = oEvent->get("STARTED");
  std::string status = std::string(host::trim(textOf(oEvent->get("STATUS"))));
  // The order of the checks matters. A completed event shows its stored status, such as "expired"
  // or the worker's own text; a running event that was cancelled has STARTED set too and must read
  // as "cancelled".
  if (!isEmptyTime(completed)) return status.empty() ? "completed" : status;
  const Value cancelled = oEvent->get("CANCELLED");
  if (cancelled.isLogical() && cancelled.logical()) return "cancelled";
  if (!isEmptyTime(started)) return "started";
  // A waiting event past its expiry is not taken any more; it reads as expired before a taker
  // has marked it so.
  return isExpired(*oEvent, host::DateTime::now()) ? "expired" : "waiting";
}

// Stores the result for the event in oEvent, which must still be in the state of the take that
// loaded it. The record is found by ID, and the tests in the update itself decide whether this
// worker may write.
bool qxAsyncWebRequest::CompleteEvent(const Value& result, const Value& status) {
  SetError();
  if (!oEvent) return SetError("No event loaded"), false;
  host::data::KeepSelection keep(dataSession());
  Cursor* c = table();
  if (!c) return false;
  const std::string id = std::string(host::trimRight(textOf(oEvent->get("ID"))));
  const Value started = oEvent->get("STARTED");
  if (!findEvent(*c, id) || isEmptyTime(started))
    return SetError("The event is not one taken by this worker"), false;
  const int64_t recno = c->recno();
  std::string text = textOf(status).empty() ? "completed" : textOf(status);
  host::Error err;
  bool matched = false;
  const host::DateTime now = host::DateTime::now();
  // Only the take that started it completes it: a take made again after its claim was lost
  // counted one more in CHKCOUNTER.
  std::vector<Test> tests{{c->fieldIndex("ID"), Test::Op::Equal, Value(padded(id, kIdWidth))},
                          {c->fieldIndex("STARTED"), Test::Op::Equal, started},
                          {c->fieldIndex("CHKCOUNTER"), Test::Op::Equal, oEvent->get("CHKCOUNTER")},
                          {c->fieldIndex("COMPLETED"), Test::Op::Equal, Value(host::DateTime())}};
  // One attempt for one value of CANCELLED. Testing that field within the update leaves no gap in
  // which a cancellation could slip in unseen and be overwritten.
  auto write = [&](const std::string& finalStatus, bool cancelled) {
    std::vector<Test> t = tests;
    t.push_back({c->fieldIndex("CANCELLED"), Test::Op::Equal, Value(cancelled)});
    return c->updateIf(recno,
                       {{c->fieldIndex("RETURNDATA"), Value::memo(textOf(result))},
                        {c->fieldIndex("STATUS"), Value::memo(finalStatus)},
                        {c->fieldIndex("COMPLETED"), Value(now)}},
                       t, matched, err);
  };
  // Normally the first attempt matches. If the event was cancelled while it ran, that one misses
  // and the second stores the result under the status "cancelled". If both miss, another take or a
  // completion has come in between.
  bool ok = write(text, false) && (matched || write("cancelled", true));
  // The claim goes only after the write: released earlier, the event would look lost and could be
  // run again. It goes after a failure too, so that another taker can pick the event up.
  releaseClaim(recno);
  if (!ok) return SetError(err.message), false;
  if (!matched) return SetError("The event is not one taken by this worker"), false;
  oEvent = host::data::scatterRecord(*c);
  return true;
}

bool qxAsyncWebRequest::CancelEvent(const Value& id) {
  SetError();
  host::data::KeepSelection keep(dataSession());
  Cursor* c = table();
  if (!c) return false;
  if (!findEvent(*c, textOf(id))) {
    if (!lError) SetError("Event not found");
    return false;
  }
  // The two updates go in this order because an event can be started between them: the first then
  // misses, and the second, which asks only that COMPLETED is empty, still marks it.
  const int64_t recno = c->recno();
  host::Error err;
  bool matched = false;
  const Value empty{host::DateTime()};
  // Waiting: ended at once, so no taker ever has it.
  if (!c->updateIf(recno,
                   {{c->fieldIndex("CANCELLED"), Value(true)},
                    {c->fieldIndex("COMPLETED"), Value(host::DateTime::now())},
                    {c->fieldIndex("STATUS"), Value::memo("cancelled")}},
                   {{c->fieldIndex("STARTED"), Test::Op::Equal, empty},
                    {c->fieldIndex("COMPLETED"), Test::Op::Equal, empty}},
                   matched, err))
    return SetError(err.message), false;
  // Started: marked for its worker, which keeps "cancelled" when it completes it.
  if (!matched &&
      !c->updateIf(recno,
                   {{c->fieldIndex("CANCELLED"), Value(true)},
                    {c->fieldIndex("STATUS"), Value::memo("cancelled")}},
                   {{c->fieldIndex("COMPLETED"), Test::Op::Equal, empty}}, matched, err))
    return SetError(err.message), false;
  // An event cancelled while waiting has COMPLETED set, so cancelling it again ends here. A
  // started one can be cancelled repeatedly until its worker completes it.
  if (!matched) return SetError("The event has already completed"), false;
  return true;
}

HOST_DEFINE_CLASS(qxAsyncWebRequest, "qxAsyncWebRequest")
void qxAsyncWebRequest::describe(host::ClassBuilder<qxAsyncWebRequest>& c) {
  using Q = qxAsyncWebRequest;
  // Only these names can be reached through the class description; the claim and take steps are
  // left out, as they rely on the order in which GetNextEvent and CompleteEvent call them.
  c.property("cFileName", &Q::cFileName)
      .property("cDataPath", &Q::cDataPath)
      .property("cAlias", &Q::cAlias)
      .property("cID", &Q::cID)
      .property("oEvent", &Q::oEvent)
      .property("nSQLMode", &Q::nSQLMode)
      .property("lError", &Q::lError)
      .property("cErrorMsg", &Q::cErrorMsg)
      .property("nDefaultExpire", &Q::nDefaultExpire)
      .method("Open", &Q::Open)
      .method("Close", &Q::Close)
      .method("Reindex", &Q::Reindex)
      .method("LoadEvent", &Q::LoadEvent)
      .method("SaveEvent", &Q::SaveEvent)
      .method("DeleteEvent", &Q::DeleteEvent)
      .method("GetNextEvent", &Q::GetNextEvent)
      .method("SetProperty", &Q::SetProperty)
      .method("GetProperty", &Q::GetProperty)
      .method("SubmitEvent", &Q::SubmitEvent)
      .method("CheckForCompletion", &Q::CheckForCompletion)
      .method("CompleteEvent", &Q::CompleteEvent)
      .method("CancelEvent", &Q::CancelEvent);
}

void registerAsyncRequestClasses() { host::ClassTable::global().add<qxAsyncWebRequest>(); }

}  // namespace services
