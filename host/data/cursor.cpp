// Cursor: statements, the record pointer and reading ahead, field writes, locate and scan.
#include "host/data/cursor.h"

#include <sqlite3.h>

#include <algorithm>

#include "host/core/text.h"
#include "host/data/cursor_internal.h"
#include "host/data/data_errors.h"
#include "host/data/wal_checkpointer.h"
#include "host/data/write_gate.h"
#include "host/sys/path.h"

namespace host::data {
namespace {

// Keeps a position in one SQLite table and reads, moves, locates and writes from there. The
// current record is a copy held in members (values, number, deleted mark, order key), and a move
// is a new query relative to that copy, so no statement stays open between calls. fetch() fills
// the copy, and forward moves also buffer rows, which are used only while nothing has changed.
// Changes to an existing record go through withRecordLock(), while appends need no record lock.
// Prepared statements are cached by their text and shared by the methods.
const Settings& defaultSettings() {
  static const Settings s;
  return s;
}

}  // namespace

// Maps a table name to its database file: "member" becomes "member.db", "member.DBF" becomes
// "member.db", and a name with another extension is kept.
std::string Cursor::tableFileName(std::string_view path) {
  std::string p = sys::normalizeSeparators(path);
  std::string ext = lower(sys::justExtension(p));
  if (ext.empty()) return p + ".db";
  if (ext == "dbf") return p.substr(0, p.size() - 3) + "db";
  return p;
}

// The cursor's own runtime comes first, then the current one, then built-in defaults, so a cursor
// works without a runtime too.
const Settings& Cursor::settings() const {
  if (rt_) return rt_->settings();
  if (Runtime* r = Runtime::current()) return r->settings();
  return defaultSettings();
}

Cursor::~Cursor() {
  // Statements are finalized before the table is dropped and the connection closed, since both
  // need the connection and an unfinished read would block the drop.
  clearAhead();
  clearStatements();
  if (key_) sqlite3_value_free(key_);
  if (temporary_ && db_) {
    sqlite3_exec(db_, ("DROP TABLE IF EXISTS " + table_).c_str(), nullptr, nullptr, nullptr);
  }
  if (ownsDb_ && db_) {
    // The file name belongs to the connection, so it has to be used before the close below.
    if (!temporary_)
      if (const char* file = sqlite3_db_filename(db_, "main"); file && *file)
        dropCheckpointConnection(file);
    sqlite3_close_v2(db_);
  }
}

void Cursor::clearStatements() {
  clearAhead();
  for (auto& [sql, st] : statements_) sqlite3_finalize(st);
  statements_.clear();
}

// The cache owns the returned statement, so callers reset it but must not finalize it. The same
// text gives the same statement, rewound: a caller must have finished with one use before asking
// for that text again.
sqlite3_stmt* Cursor::prepare(const std::string& sql, Error& err) const {
  auto it = statements_.find(sql);
  if (it != statements_.end()) {
    sqlite3_reset(it->second);
    // A reset alone keeps the old bindings; clearing them makes a parameter left unbound NULL.
    sqlite3_clear_bindings(it->second);
    return it->second;
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                         nullptr) != SQLITE_OK) {
    sqlFailed(err, "prepare");
    return nullptr;
  }
  statements_.emplace(sql, st);
  return st;
}

// Returns null with err untouched when the statement is still being stepped, whereas a failed
// prepare fills err. Unlike prepare(), it does not rewind a read in progress.
sqlite3_stmt* Cursor::keptStatement(const std::string& sql, Error& err) const {
  auto it = statements_.find(sql);
  if (it != statements_.end() && sqlite3_stmt_busy(it->second)) return nullptr;
  return prepare(sql, err);
}

// Reads the connection's latest error text, so call it before another SQLite call can replace that
// text. It returns false for use in a return statement.
bool Cursor::sqlFailed(Error& err, std::string_view what) const {
  std::string where = temporary_ ? "cursor " + alias_ : "table '" + path_ + "'";
  err = dataError(kErrQuery, std::string(what) + " failed on " + where + ": " + sqlite3_errmsg(db_),
                  sqlite3_errmsg(db_));
  return false;
}

// The text may hold several statements separated by semicolons. They run in order and stop at the
// first error, which nextKey() relies on.
bool Cursor::execute(const std::string& sql, Error& err) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string m = msg ? msg : "error";
    sqlite3_free(msg);
    err = dataError(kErrQuery,
                    (temporary_ ? "Cursor " + alias_ : "Table '" + path_ + "'") + ": " + m, m);
    return false;
  }
  return true;
}

// Fixes the column layout that fetch() reads by position: number at 0, deleted mark at 1, fields
// from 2, order key last. With four fields the key is column 6. Without an order a NULL fills that
// place, so the layout stays the same.
std::string Cursor::columnList() const {
  std::string cols = "_recno, _deleted";
  for (const auto& f : fields_) cols += ", " + quoteName(f.name);
  const TagDef* t = currentTag();
  cols += t ? ", " + t->sql : std::string(", NULL");
  return cols;
}

std::string Cursor::visibleCondition(bool leadingAnd) const {
  if (!hideDeleted()) return {};
  return leadingAnd ? " AND _deleted = 0" : " WHERE _deleted = 0";
}

// Null means record-number order, also when order_ names no existing tag.
const TagDef* Cursor::currentTag() const {
  if (order_.empty()) return nullptr;
  for (const auto& t : tags_)
    if (t.name == order_) return &t;
  return nullptr;
}

// --- record pointer -------------------------------------------------------------------------

int64_t Cursor::dataVersion() const {
  // Only this session writes its cursors, and nobody else can open an exclusive table.
  if (temporary_ || exclusive_) return 0;
  Error err;
  sqlite3_stmt* st = prepare("PRAGMA data_version", err);
  if (!st) return -1;
  int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_reset(st);
  return v;
}

// Two counters are needed: data_version moves when another connection commits, total_changes when
// this one writes. Neither sees the other's changes.
Cursor::ChangeMark Cursor::changeMark() const {
  return {dataVersion(), int64_t(sqlite3_total_changes64(db_))};
}

// The buffered keys are raw SQLite values, so they are freed by hand before the rows go.
void Cursor::clearAhead() {
  for (auto& r : ahead_)
    if (r.key) sqlite3_value_free(r.key);
  ahead_.clear();
}

bool Cursor::takeAhead() {
  if (ahead_.empty()) return false;
  // Buffered rows count only if the cursor still stands where the buffer continues and no write,
  // order change or deleted-setting change came between. The data version is compared last because
  // it runs a statement.
  if (aheadFrom_ != recno_ || eof_ || aheadChanges_ != sqlite3_total_changes64(db_) ||
      aheadHidden_ != hideDeleted() || aheadOrder_ != order_ || aheadVersion_ != dataVersion()) {
    clearAhead();
    return false;
  }
  BufferedRow& r = ahead_.front();
  recno_ = r.recno;
  deleted_ = r.deleted;
  row_ = std::move(r.values);
  if (key_) sqlite3_value_free(key_);
  // Ownership of the key passes from the buffered row to the cursor, so the row is popped without
  // freeing it.
  key_ = r.key;
  ahead_.pop_front();
  aheadFrom_ = recno_;
  return true;
}

// Expects a statement whose columns come from columnList(), and takes only its first row as the
// current record. Finding no row is a success with gotRow false, and the current record is left as
// it was; callers choose between end of file and an error.
bool Cursor::fetch(sqlite3_stmt* st, bool& gotRow, Error& err, bool readAhead) {
  if (!readAhead) clearAhead();
  int rc = sqlite3_step(st);
  gotRow = false;
  if (rc == SQLITE_DONE) {
    sqlite3_reset(st);
    return true;
  }
  if (rc != SQLITE_ROW) {
    sqlite3_reset(st);
    return sqlFailed(err, "reading");
  }
  gotRow = true;
  recno_ = sqlite3_column_int64(st, 0);
  deleted_ = sqlite3_column_int(st, 1) != 0;
  for (size_t i = 0; i < fields_.size(); ++i) row_[i] = readStored(st, int(i) + 2, fields_[i]);
  if (key_) sqlite3_value_free(key_);
  // The column value is valid only until the next step or reset, so a copy is kept for later
  // moves.
  key_ = sqlite3_value_dup(sqlite3_column_value(st, int(fields_.size()) + 2));
  eof_ = false;
  if (readAhead) {
    clearAhead();
    int keyColumn = int(fields_.size()) + 2;
    // With the LIMIT 64 of moveFrom(), up to 63 rows are buffered behind the current one. A failed
    // step ends the loop like the last row does, and the next move past the buffer queries again.
    while (sqlite3_step(st) == SQLITE_ROW) {
      BufferedRow r{sqlite3_column_int64(st, 0), sqlite3_column_int(st, 1) != 0, {}, nullptr};
      r.values.reserve(fields_.size());
      for (size_t i = 0; i < fields_.size(); ++i)
        r.values.push_back(readStored(st, int(i) + 2, fields_[i]));
      r.key = sqlite3_value_dup(sqlite3_column_value(st, keyColumn));
      ahead_.push_back(std::move(r));
    }
    aheadFrom_ = recno_;
    aheadChanges_ = sqlite3_total_changes64(db_);
    aheadVersion_ = dataVersion();
    aheadHidden_ = hideDeleted();
    aheadOrder_ = order_;
  }
  // A write's RETURNING row comes before the write is committed, which happens as the statement
  // ends: a commit that fails (a full disk) is the reset's answer.
  if (sqlite3_reset(st) != SQLITE_OK && !readAhead) {
    gotRow = false;
    return sqlFailed(err, "writing");
  }
  return true;
}

// Past the end, every field reads as its blank. key_ is not reset, so a backward move from here
// has to begin with moveFirst(true), as skip() does.
void Cursor::setEof() {
  clearAhead();
  eof_ = true;
  recno_ = 0;
  deleted_ = false;
  for (size_t i = 0; i < fields_.size(); ++i) row_[i] = blankValue(fields_[i]);
}

// Sorts by order key and then record number, reversing both for the last record, so that equal
// keys have one fixed sequence that moveFrom() can follow.
bool Cursor::moveFirst(bool last, Error& err) {
  const TagDef* t = currentTag();
  std::string dir = last ? " DESC" : "";
  std::string sql = "SELECT " + columnList() + " FROM " + table_ + visibleCondition(false) +
                    " ORDER BY " + (t ? t->sql + dir + ", " : std::string()) + "_recno" + dir +
                    " LIMIT 1";
  sqlite3_stmt* st = prepare(sql, err);
  if (!st) return false;
  bool got;
  if (!fetch(st, got, err)) return false;
  // With no visible record, both end flags are set.
  if (!got) {
    setEof();
    bof_ = true;
    return true;
  }
  bof_ = false;
  // If the filter rejects the end record, the search walks inward: forward from the top, backward
  // from the bottom.
  if (filter_ && !filter_(*this)) return moveFrom(!last, err);
  return true;
}

// Moves one visible, filtered record forward or backward from the current one.
bool Cursor::moveFrom(bool forward, Error& err) {
  const TagDef* t = currentTag();
  const char* cmp = forward ? ">" : "<";
  std::string dir = forward ? "" : " DESC";
  // The pair comparison breaks ties by record number: from key "B" in record 5, the next record
  // may be "B" in record 7. Comparing the key alone would pass over it.
  std::string where =
      t ? "(" + t->sql + ", _recno) " + cmp + " (?1, ?2)" : std::string("_recno ") + cmp + " ?2";
  std::string sql = "SELECT " + columnList() + " FROM " + table_ + " WHERE " + where +
                    visibleCondition(true) + " ORDER BY " +
                    (t ? t->sql + dir + ", " : std::string()) + "_recno" + dir +
                    (forward ? " LIMIT 64" : " LIMIT 1");
  for (;;) {
    // takeAhead() has already made the row current, so a row the filter rejects becomes the
    // starting point of the next round.
    if (forward && takeAhead()) {
      if (!filter_ || filter_(*this)) return true;
      continue;
    }
    sqlite3_stmt* st = prepare(sql, err);
    if (!st) return false;
    if (t) {
      if (key_)
        sqlite3_bind_value(st, 1, key_);
      else
        sqlite3_bind_null(st, 1);
    }
    // Bound again in each round, because a rejected row has moved recno_ on.
    sqlite3_bind_int64(st, 2, recno_);
    bool got;
    if (!fetch(st, got, err, forward)) return false;
    if (!got) {
      if (forward) {
        setEof();
      } else {
        // Before the first record: stay on it, flagged BOF.
        if (!moveFirst(false, err)) return false;
        // Set after moveFirst(), which clears the flag when it finds a record. If the filter
        // accepts nothing, eof is set as well.
        bof_ = true;
      }
      return true;
    }
    if (!filter_ || filter_(*this)) return true;
  }
}

bool Cursor::goTop(Error& err) {
  bof_ = false;
  return moveFirst(false, err);
}

bool Cursor::goBottom(Error& err) {
  bof_ = false;
  return moveFirst(true, err);
}

void Cursor::goPastEnd() {
  bof_ = false;
  setEof();
}

// Goes by number alone, so deleted and filtered-out records can be reached too. When the number
// does not exist, the current record stays in place.
bool Cursor::goTo(int64_t n, Error& err) {
  sqlite3_stmt* st =
      prepare("SELECT " + columnList() + " FROM " + table_ + " WHERE _recno = ?1", err);
  if (!st) return false;
  sqlite3_bind_int64(st, 1, n);
  bool got;
  if (!fetch(st, got, err)) return false;
  if (!got) {
    err = dataError(kErrRecordOutOfRange, "Record " + std::to_string(n) + " is out of range (" +
                                              std::to_string(recordCount()) + " records).");
    return false;
  }
  bof_ = false;
  return true;
}

// Reads the current record again to pick up changes by others, and fails as out of range if the
// record no longer exists.
bool Cursor::refresh(Error& err) {
  if (eof_) return true;
  return goTo(recno_, err);
}

bool Cursor::skip(int64_t n, Error& err) {
  if (n > 0 && eof_) {
    err = dataError(4, "End of file encountered.");
    return false;
  }
  if (n < 0 && bof_) {
    err = dataError(38, "Beginning of file encountered.");
    return false;
  }
  bof_ = false;
  if (n < 0 && eof_) {
    if (!moveFirst(true, err)) return false;
    // Stepping back from past the end onto the last record uses up one step, so skip(-1) ends
    // there and the loop below does not run.
    ++n;
    if (eof_) return true;  // empty table
  }
  for (int64_t i = 0; i < (n < 0 ? -n : n); ++i) {
    if (!moveFrom(n > 0, err)) return false;
    // Reaching an end is no error; only a further skip in the same direction from there fails.
    if (eof_ || bof_) break;
  }
  return true;
}

// Past the end, the number is one above the highest: with records 1 to 4 it is 5.
int64_t Cursor::recno() const { return eof_ ? recordCount() + 1 : recno_; }

// This is the highest record number, not a count of visible rows: deleted records are included. A
// failed statement gives 0.
int64_t Cursor::recordCount() const {
  Error err;
  sqlite3_stmt* st = prepare("SELECT coalesce(max(_recno), 0) FROM " + table_, err);
  if (!st) return 0;
  int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
  sqlite3_reset(st);
  return n;
}

// --- fields ---------------------------------------------------------------------------------

const Value& Cursor::field(int i) const { return row_.at(size_t(i)); }

bool Cursor::field(std::string_view name, Value& out, Error& err) const {
  int i = fieldIndex(name);
  if (i < 0) {
    err = makeError(kErrVariableNotFound, name);
    err.message = "Field '" + std::string(name) + "' is not found in " + alias_ + ".";
    return false;
  }
  out = row_[size_t(i)];
  return true;
}

bool Cursor::checkWritable(Error& err) const {
  if (readOnly_) {
    err = dataError(111, "Cannot update " + alias_ + ": it is read-only.");
    return false;
  }
  return true;
}

WriteGate* Cursor::gateForWrite() {
  // A connection inside a transaction holds the file's write lock already, and a writer inside
  // the gate could be waiting for it.
  if (temporary_ || exclusive_ || !sqlite3_get_autocommit(db_)) return nullptr;
  return lock_.writeGate();
}

// Runs write while this cursor holds record n. Temporary and exclusive tables have no other
// writers, so they skip both lock and gate.
bool Cursor::withRecordLock(int64_t n, const std::function<bool()>& write, Error& err) {
  if (temporary_ || exclusive_) return write();
  WriteGate* gate = gateForWrite();
  // A lock taken earlier by the caller is used and left in place; only locks taken here are
  // released here.
  if (locked_.count(n)) {
    WriteGate::Pass pass(gate);
    return write();
  }
  // Inside the gate nobody waits for a record: a record another holds is waited for outside.
  if (gate) {
    WriteGate::Pass pass(gate);
    Error busy;
    // A zero wait keeps others at the gate from being held up by a busy record. The error in busy
    // is dropped, since the waiting attempt below reports its own.
    if (pass.held() && lockRecord(n, 0, busy)) {
      bool ok = write();
      unlockRecord(n);
      return ok;
    }
  }
  if (!lockRecord(n, err)) return false;
  bool ok;
  {
    WriteGate::Pass pass(gate);
    ok = write();
  }
  unlockRecord(n);
  return ok;
}

bool Cursor::replace(std::string_view name, const Value& v, Error& err) {
  int i = fieldIndex(name);
  if (i < 0) {
    err = makeError(kErrVariableNotFound, name);
    err.message = "Field '" + std::string(name) + "' is not found in " + alias_ + ".";
    return false;
  }
  return replace({{i, v}}, err);
}

bool Cursor::replace(const std::vector<std::pair<int, Value>>& values, Error& err) {
  if (!checkWritable(err)) return false;
  if (eof_) {
    err = dataError(4, "End of file encountered: no record to replace in " + alias_ + ".");
    return false;
  }
  if (values.empty()) return true;
  // All values are fitted to their fields before the statement runs, so one that does not fit
  // leaves the record untouched.
  std::vector<Value> fitted;
  std::string sql = "UPDATE " + table_ + " SET ";
  for (size_t k = 0; k < values.size(); ++k) {
    int i = values[k].first;
    if (i < 0 || size_t(i) >= fields_.size()) {
      err = makeError(kErrInvalidArgument, "field index");
      return false;
    }
    auto v = fitValue(fields_[size_t(i)], values[k].second, err);
    if (!v) return false;
    fitted.push_back(*v);
    // Parameter 1 is the record number, so the value at index 0 is ?2 and the one at index 1 is
    // ?3.
    sql += (k ? ", " : "") + quoteName(fields_[size_t(i)].name) + " = ?" + std::to_string(k + 2);
  }
  sql += " WHERE _recno = ?1";
  // The order key may change with the fields: the statement hands back the new one.
  const TagDef* tag = currentTag();
  if (tag) sql += " RETURNING " + tag->sql;
  int64_t n = recno_;
  return withRecordLock(
      n,
      [&] {
        sqlite3_stmt* st = prepare(sql, err);
        if (!st) return false;
        sqlite3_bind_int64(st, 1, n);
        for (size_t k = 0; k < fitted.size(); ++k)
          bindStored(st, int(k) + 2, fields_[size_t(values[k].first)], fitted[k]);
        sqlite3_value* key = nullptr;
        int rc = sqlite3_step(st);
        // RETURNING delivers its row first; the second step has to reach SQLITE_DONE for the
        // update to be complete.
        if (rc == SQLITE_ROW) {
          key = sqlite3_value_dup(sqlite3_column_value(st, 0));
          rc = sqlite3_step(st);
        }
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) {
          sqlite3_value_free(key);
          return sqlFailed(err, "writing");
        }
        // The copy in memory changes only after the write has succeeded.
        for (size_t k = 0; k < fitted.size(); ++k) row_[size_t(values[k].first)] = fitted[k];
        if (tag && !key) return refresh(err);  // the record is gone: say so as a move to it would
        if (key) {
          if (key_) sqlite3_value_free(key_);
          // Later moves start from the record's new place in the order, not from its old key.
          key_ = key;
        }
        return true;
      },
      err);
}

std::string Cursor::lockFilePath() const { return detail::lockFileName(path_); }

// Tests and changes record n in a single statement, so no other writer can come between the test
// and the change. A true result with matched false means that the record is missing, deleted or
// fails a test. On a match, record n becomes the current one.
bool Cursor::updateIf(int64_t n, const std::vector<FieldChange>& changes,
                      const std::vector<FieldTest>& tests, bool& matched, Error& err) {
  matched = false;
  if (!checkWritable(err)) return false;
  auto valid = [&](int i) { return i >= 0 && size_t(i) < fields_.size(); };
  std::vector<std::pair<const FieldDef*, Value>> binds;  // in parameter order from ?2
  std::string sql = "UPDATE " + table_ + " SET ";
  for (size_t k = 0; k < changes.size(); ++k) {
    const FieldChange& c = changes[k];
    if (!valid(c.field) || (c.add && fields_[size_t(c.field)].type != Type::Integer)) {
      err = makeError(kErrInvalidArgument, "field index");
      return false;
    }
    const FieldDef& f = fields_[size_t(c.field)];
    std::string col = quoteName(f.name), param = "?" + std::to_string(binds.size() + 2);
    if (c.add) {
      if (!c.value.isNumber()) {
        err = makeError(kErrInvalidArgument, "addition to " + f.name);
        return false;
      }
      // Kept within the field's range, as a replaced value is.
      sql += (k ? ", " : "") + col + " = MAX(-2147483648, MIN(2147483647, COALESCE(" + col +
             ", 0) + " + param + "))";
      // The null field marks an addition, which is bound below as a plain integer instead of
      // through the field's storage form. An addition stops at the range's end: 2147483647 plus 1
      // stays 2147483647, and NULL counts as 0.
      binds.emplace_back(nullptr, c.value);
    } else {
      auto v = fitValue(f, c.value, err);
      if (!v) return false;
      sql += (k ? ", " : "") + col + " = " + param;
      binds.emplace_back(&f, std::move(*v));
    }
  }
  // UPDATE needs at least one assignment; this one changes nothing, so a call without changes only
  // tests and reads the record.
  if (changes.empty()) sql += "_recno = _recno";
  sql += " WHERE _recno = ?1 AND _deleted = 0";
  for (const FieldTest& t : tests) {
    if (!valid(t.field)) {
      err = makeError(kErrInvalidArgument, "field index");
      return false;
    }
    const FieldDef& f = fields_[size_t(t.field)];
    auto v = fitValue(f, t.value, err);
    if (!v) return false;
    sql += " AND " + quoteName(f.name) +
           (t.op == FieldTest::Op::Equal     ? " = ?"
            : t.op == FieldTest::Op::Greater ? " > ?"
                                             : " < ?") +
           std::to_string(binds.size() + 2);
    binds.emplace_back(&f, std::move(*v));
  }
  // Returning the full column list lets fetch() load the updated row without a second query.
  sql += " RETURNING " + columnList();
  bool written = withRecordLock(
      n,
      [&] {
        sqlite3_stmt* st = prepare(sql, err);
        if (!st) return false;
        sqlite3_bind_int64(st, 1, n);
        for (size_t k = 0; k < binds.size(); ++k) {
          if (binds[k].first)
            bindStored(st, int(k) + 2, *binds[k].first, binds[k].second);
          else
            sqlite3_bind_int64(st, int(k) + 2, int64_t(binds[k].second.number()));
        }
        return fetch(st, matched, err);
      },
      err);
  if (written && matched) bof_ = false;
  return written;
}

bool Cursor::appendBlank(Error& err) { return append({}, err); }

bool Cursor::append(const std::vector<std::pair<int, Value>>& values, Error& err) {
  if (!checkWritable(err)) return false;
  std::vector<Value> rec;
  // Starts from a full set of blanks, so fields the caller leaves out are stored blank and not as
  // NULL.
  for (const auto& f : fields_) rec.push_back(blankValue(f));
  for (const auto& [i, v] : values) {
    if (i < 0 || size_t(i) >= fields_.size()) {
      err = makeError(kErrInvalidArgument, "field index");
      return false;
    }
    auto fitted = fitValue(fields_[size_t(i)], v, err);
    if (!fitted) return false;
    rec[size_t(i)] = *fitted;
  }
  std::string sql = "INSERT INTO " + table_ + " (_deleted";
  std::string params = "0";
  for (size_t i = 0; i < fields_.size(); ++i) {
    sql += ", " + quoteName(fields_[i].name);
    params += ", ?" + std::to_string(i + 1);
  }
  sql += ") VALUES (" + params + ")";
  sqlite3_stmt* st = prepare(sql, err);
  if (!st) return false;
  for (size_t i = 0; i < fields_.size(); ++i) bindStored(st, int(i) + 1, fields_[i], rec[i]);
  int rc;
  {
    // The gate covers only the step and the reset that ends the write. Preparing and binding are
    // done before it is entered.
    WriteGate::Pass pass(gateForWrite());
    rc = sqlite3_step(st);
    sqlite3_reset(st);
  }
  if (rc != SQLITE_DONE) return sqlFailed(err, "appending");
  // Reads the new row back, which sets its number and order key and makes it current even if the
  // filter would reject it.
  return goTo(sqlite3_last_insert_rowid(db_), err);
}

// Adds all the rows or none. Each row must have a value for every field, in field order, and all
// are fitted before the transaction begins.
bool Cursor::appendRows(const std::vector<std::vector<Value>>& rows, Error& err) {
  if (!checkWritable(err)) return false;
  std::vector<std::vector<Value>> fitted;
  fitted.reserve(rows.size());
  for (const auto& r : rows) {
    if (r.size() != fields_.size()) {
      err = makeError(kErrInvalidArgument, "row width");
      return false;
    }
    std::vector<Value> out;
    for (size_t i = 0; i < r.size(); ++i) {
      auto v = fitValue(fields_[i], r[i], err);
      if (!v) return false;
      out.push_back(std::move(*v));
    }
    fitted.push_back(std::move(out));
  }
  std::string sql = "INSERT INTO " + table_ + " (_deleted";
  std::string params = "0";
  for (size_t i = 0; i < fields_.size(); ++i) {
    sql += ", " + quoteName(fields_[i].name);
    params += ", ?" + std::to_string(i + 1);
  }
  sql += ") VALUES (" + params + ")";
  sqlite3_stmt* st = prepare(sql, err);
  // Preparing comes before BEGIN, so a failed prepare leaves no transaction open.
  if (!st || !execute("BEGIN", err)) return false;
  for (const auto& r : fitted) {
    for (size_t i = 0; i < r.size(); ++i) bindStored(st, int(i) + 1, fields_[i], r[i]);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) {
      sqlFailed(err, "appending");
      // A separate error object keeps the rollback from overwriting the reason for the failure.
      Error ignored;
      execute("ROLLBACK", ignored);
      return false;
    }
  }
  return execute("COMMIT", err) && goTop(err);
}

bool Cursor::deleteRecord(Error& err) { return setDeletedMark(true, err); }

bool Cursor::recall(Error& err) { return setDeletedMark(false, err); }

bool Cursor::setDeletedMark(bool deleted, Error& err) {
  if (!checkWritable(err)) return false;
  // Past the end there is nothing to mark, and this counts as success, unlike in replace().
  if (eof_) return true;
  int64_t n = recno_;
  return withRecordLock(
      n,
      [&] {
        if (!execute("UPDATE " + table_ + " SET _deleted = " + (deleted ? "1" : "0") +
                         " WHERE _recno = " + std::to_string(n),
                     err))
          return false;
        // The cursor stays on the record, even when deleted records are hidden; the next move
        // leaves it behind.
        deleted_ = deleted;
        return true;
      },
      err);
}

// Tests visible records from the top in the current order. True means only that no error occurred:
// found_ tells a hit from a miss, and a miss ends past the end.
bool Cursor::locate(const Predicate& p, Error& err) {
  if (!goTop(err)) return false;
  found_ = false;
  while (!eof_) {
    if (p(*this)) return found_ = true;
    if (!moveFrom(true, err)) return false;
  }
  return true;
}

bool Cursor::locateValue(int i, const Value& v, Error& err) {
  found_ = false;
  if (i < 0 || size_t(i) >= fields_.size()) {
    err = makeError(kErrInvalidArgument, "field index");
    return false;
  }
  const FieldDef& f = fields_[size_t(i)];
  // Fitting gives the key the form it is stored in. A value that cannot fit the field is an error,
  // not a miss.
  auto fitted = fitValue(f, v, err);
  if (!fitted) return false;
  std::string sql = "SELECT " + columnList() + " FROM " + table_ + " WHERE " + quoteName(f.name) +
                    " = ?1" + visibleCondition(true) + " ORDER BY _recno LIMIT 1";
  sqlite3_stmt* st = prepare(sql, err);
  if (!st) return false;
  bindStored(st, 1, f, *fitted);
  bool got;
  if (!fetch(st, got, err)) return false;
  bof_ = false;
  if (!got) {
    setEof();
    return true;
  }
  if (filter_ && !filter_(*this))
    return continueLocate(
        [&](Cursor& c) { return compareExactly(c.field(i), *fitted) == Order::Equal; }, err);
  return found_ = true;
}

bool Cursor::nextKey(int i, int64_t& key, Error& err) {
  if (!checkWritable(err)) return false;
  if (i < 0 || size_t(i) >= fields_.size() || !blankValue(fields_[size_t(i)]).isNumber()) {
    err = makeError(kErrInvalidArgument, "key field must be numeric");
    return false;
  }
  std::string col = quoteName(fields_[size_t(i)].name);
  std::string counter = "'next_key:" + fields_[size_t(i)].name + "'";
  std::string maxSql = "SELECT coalesce(max(" + col + "), 0) FROM " + table_;
  // A temporary cursor belongs to one session, so the highest key plus one is enough and no
  // counter is stored.
  if (temporary_) {
    sqlite3_stmt* st = prepare(maxSql, err);
    if (!st) return false;
    key = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) + 1 : 1;
    sqlite3_reset(st);
    return true;
  }
  // Takes the write lock before reading. With a plain BEGIN, two callers could read the same
  // highest key and both hand out the next one.
  if (!execute("BEGIN IMMEDIATE", err)) return false;
  int64_t highest = 0, issued = 0;
  {
    sqlite3_stmt* st = prepare(maxSql, err);
    if (st && sqlite3_step(st) == SQLITE_ROW) highest = sqlite3_column_int64(st, 0);
    if (st) sqlite3_reset(st);
    st = prepare("SELECT CAST(value AS INTEGER) FROM _varnex_meta WHERE key = " + counter, err);
    if (st && sqlite3_step(st) == SQLITE_ROW) issued = sqlite3_column_int64(st, 0);
    if (st) sqlite3_reset(st);
  }
  // With 30 as the highest row and no counter yet, the key is 31. A second call before any append
  // sees 30 and 31 and gives 32. Rows copied in with higher keys move the counter on as well.
  key = std::max(highest, issued) + 1;
  // The counter is stored as text, hence the CAST when it is read. If the insert fails, COMMIT is
  // not reached and the transaction is rolled back below.
  if (!execute("INSERT OR REPLACE INTO _varnex_meta VALUES (" + counter + ", '" +
                   std::to_string(key) + "'); COMMIT",
               err)) {
    Error ignored;
    execute("ROLLBACK", ignored);
    return false;
  }
  return true;
}

// Moves before testing, so the current record is not found a second time.
bool Cursor::continueLocate(const Predicate& p, Error& err) {
  found_ = false;
  while (!eof_) {
    if (!moveFrom(true, err)) return false;
    if (!eof_ && p(*this)) return found_ = true;
  }
  return true;
}

// Calls fn with each visible record as the current one until fn returns false, which is then also
// the result, with err not set by the scan itself. The starting position is restored afterwards.
bool Cursor::scan(const std::function<bool()>& fn, Error& err) {
  int64_t saved = eof_ ? 0 : recno_;
  if (!goTop(err)) return false;
  bool ok = true;
  while (!eof_ && ok) {
    ok = fn();
    if (ok && !moveFrom(true, err)) return false;
  }
  // Zero stands for a start past the end, so that state is restored instead of a record.
  if (saved)
    goTo(saved, err);
  else
    setEof();
  return ok;
}
}  // namespace host::data
