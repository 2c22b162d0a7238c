// Cursor: index tags, order and seek, record locks, pack and zap.
#include <sqlite3.h>

#include <algorithm>
#include <limits>

#include "host/core/text.h"
#include "host/data/cursor.h"
#include "host/data/cursor_internal.h"
#include "host/data/data_errors.h"
#include "host/data/tag_expression.h"

namespace host::data {

// --- tags -----------------------------------------------------------------------------------

void Cursor::rollbackIfOpen() {
  // A commit that failed (a full disk) has rolled back already; the rollback's own answer must
  // not replace the failure the caller reports.
  Error ignored;
  // SQLite leaves autocommit mode for exactly as long as a transaction is open, so this is false
  // once a failed COMMIT has rolled back.
  if (!sqlite3_get_autocommit(db_)) execute("ROLLBACK", ignored);
}

// Creates a tag or replaces the one of that name. The index and, for a table file, its row in
// _varnex_tags change in one transaction, and tags_ follows only after the commit, so a failure
// leaves list and file as they were.
bool Cursor::createTag(std::string_view nameIn, std::string_view expression, Error& err) {
  if (!checkWritable(err)) return false;
  // A tag name obeys the rules of a field name, so a throwaway field runs through the same check.
  // The normalised name goes into SQL literals below without quote doubling, so this check has to
  // come first.
  FieldDef probe;
  probe.name = std::string(nameIn);
  probe.type = Type::Logical;
  if (!normaliseField(probe, err)) {
    err.message = "Tag name '" + std::string(nameIn) + "' is not valid.";
    return false;
  }
  std::string name = probe.name;
  auto sqlExpr = translateTagExpression(expression, fields_, err);
  if (!sqlExpr) return false;
  std::string index = detail::tagIndexName(temporary_, name_, name);
  // SQLite refuses to drop an index while a statement on the same connection is still reading, so
  // the cursor's statements are cleared before the schema changes.
  clearStatements();
  std::string sql = "BEGIN; DROP INDEX IF EXISTS " + index + "; CREATE INDEX " + index + " ON " +
                    table_ + " (" + *sqlExpr + ");";
  if (!temporary_) {
    std::string expr;
    // Quotes are doubled because the expression becomes an SQL literal: 'A' is written as ''A''.
    // The translated SQL gets the same treatment below.
    for (char c : expression) expr += c == '\'' ? std::string("''") : std::string(1, c);
    sql += "INSERT OR REPLACE INTO _varnex_tags VALUES ('" + name + "', '" + expr + "', '";
    for (char c : *sqlExpr) sql += c == '\'' ? std::string("''") : std::string(1, c);
    sql += "');";
  }
  sql += "COMMIT;";
  if (!execute(sql, err)) {
    rollbackIfOpen();
    return false;
  }
  // A replaced tag moves to the end of the list. Its row is deleted and inserted again by INSERT
  // OR REPLACE, and loadOrders reads the rows by rowid.
  std::erase_if(tags_, [&](const TagDef& t) { return t.name == name; });
  tags_.push_back({name, std::string(expression), *sqlExpr});
  return true;
}

bool Cursor::deleteTag(std::string_view nameIn, Error& err) {
  if (!checkWritable(err)) return false;
  std::string name = upper(nameIn);
  auto it =
      std::find_if(tags_.begin(), tags_.end(), [&](const TagDef& t) { return t.name == name; });
  if (it == tags_.end()) {
    err = dataError(1683, "Index tag " + name + " is not found.", name);
    return false;
  }
  clearStatements();
  std::string index = detail::tagIndexName(temporary_, name_, name);
  std::string sql = "BEGIN; DROP INDEX IF EXISTS " + index + ";";
  if (!temporary_) sql += "DELETE FROM _varnex_tags WHERE name = '" + name + "';";
  sql += "COMMIT;";
  if (!execute(sql, err)) {
    rollbackIfOpen();
    return false;
  }
  tags_.erase(it);
  // Without this the cursor would go on naming an order whose tag is gone.
  if (order_ == name) order_.clear();
  return true;
}

bool Cursor::deleteAllTags(Error& err) {
  // Deletes from the back, each tag in its own transaction: when one fails, those already deleted
  // stay deleted.
  while (!tags_.empty())
    if (!deleteTag(tags_.back().name, err)) return false;
  return true;
}

bool Cursor::reindex(Error& err) {
  for (const auto& t : tags_) {
    std::string index = detail::tagIndexName(temporary_, name_, t.name);
    if (!execute("REINDEX " + index, err)) return false;
  }
  return true;
}

// An empty or blank tag name clears the order. An unknown tag is an error and leaves the current
// order in place.
bool Cursor::setOrder(std::string_view tag, Error& err) {
  std::string name = upper(trim(tag));
  if (!name.empty() &&
      std::none_of(tags_.begin(), tags_.end(), [&](const TagDef& t) { return t.name == name; })) {
    err = dataError(1683, "Index tag " + name + " is not found in " + alias_ + ".", name);
    return false;
  }
  order_ = name;
  // At EOF there is no current record to read again under the new order.
  return eof_ ? true : refresh(err);
}

// Goes to the first visible record whose key matches. Finding none is no error: the result is
// true, with found() false and the cursor at EOF; false means that no order is set or that SQL
// failed.
bool Cursor::seek(const Value& key, Error& err) {
  const TagDef* t = currentTag();
  if (!t) {
    err = dataError(26, "Table " + alias_ + " has no index order set.");
    return false;
  }
  found_ = false;
  // The query finds the first key not below the one sought, with equal keys in record order. That
  // row may lie past every match, so the loop tests the key itself.
  std::string sql = "SELECT " + columnList() + " FROM " + table_ + " WHERE " + t->sql + " >= ?1" +
                    visibleCondition(true) + " ORDER BY " + t->sql + ", _recno LIMIT 1";
  sqlite3_stmt* st = prepare(sql, err);
  if (!st) return false;
  bindParameter(st, 1, key);
  bool got;
  if (!fetch(st, got, err)) return false;
  bof_ = false;
  while (got) {
    bool match;
    if (key.isText() && sqlite3_value_type(key_) == SQLITE_TEXT) {
      std::string_view k(reinterpret_cast<const char*>(sqlite3_value_text(key_)),
                         size_t(sqlite3_value_bytes(key_)));
      std::string_view want = key.str();
      // Without exact, the sought text need only begin the key: SMITHS finds SMITHSON. With exact,
      // both must be equal apart from trailing blanks.
      match = settings().exact ? trimRight(k) == trimRight(want) : k.substr(0, want.size()) == want;
    } else if (key.isNumber()) {
      // SQLite sorts text after all numbers, so a numeric search can land on a text key, which
      // must not be converted and compared as a number.
      match = sqlite3_value_type(key_) != SQLITE_TEXT && sqlite3_value_double(key_) == key.number();
    } else {
      // Other kinds of value are compared by SQLite in their bound form. A null on either side
      // makes the comparison null, which reads as 0: no match.
      sqlite3_stmt* probe = prepare("SELECT ?1 = ?2", err);
      if (!probe) return false;
      bindParameter(probe, 1, key);
      sqlite3_bind_value(probe, 2, key_);
      match = sqlite3_step(probe) == SQLITE_ROW && sqlite3_column_int(probe, 0) == 1;
      sqlite3_reset(probe);
    }
    // Keys come in ascending order, so the first one that does not match ends the search.
    if (!match) break;
    if (!filter_ || filter_(*this)) return found_ = true;
    // A filtered-out match: look at the next record in order.
    if (!moveFrom(true, err)) return false;
    got = !eof_;
  }
  setEof();
  return true;
}

// --- locks, pack, zap -----------------------------------------------------------------------

bool Cursor::lockRecord(int64_t n, Error& err) {
  return lockRecord(n, settings().reprocess > 0 ? settings().reprocess : 0, err);
}

bool Cursor::lockRecord(int64_t n, int retries, Error& err) {
  // Record numbers start at 1; the lock byte of the largest would not fit the file offset.
  if (n < 1 || n > std::numeric_limits<int64_t>::max() - LockFile::kRecordBase) {
    err = dataError(kErrRecordOutOfRange, "Record " + std::to_string(n) + " is out of range.");
    return false;
  }
  // A temporary or exclusively opened cursor has no other users to keep out, so no lock is taken.
  if (temporary_ || exclusive_) return true;
  // Locks are not counted: locking a record twice succeeds, and a single unlockRecord releases it.
  if (locked_.count(n)) return true;
  if (lock_.lockRecord(LockFile::kRecordBase + n, retries)) {
    locked_.insert(n);
    return true;
  }
  err = makeError(kErrRecordInUse);
  err.details = alias_ + " record " + std::to_string(n);
  return false;
}

void Cursor::unlockRecord(int64_t n) {
  // Only a record found in locked_ is released, so unlocking one that was never locked does
  // nothing.
  if (locked_.erase(n)) lock_.unlockRecord(LockFile::kRecordBase + n);
}

void Cursor::unlockAll() {
  for (int64_t n : locked_) lock_.unlockRecord(LockFile::kRecordBase + n);
  locked_.clear();
}

// Copies the undeleted records into a new table, which then takes the old one's name, all in one
// transaction. _recno is left out of the copy, so SQLite numbers the rows from 1 in their old
// order: of records 1 to 6 with 2 and 5 deleted, 1, 3, 4 and 6 become 1 to 4.
bool Cursor::rebuildDataTable(Error& err) {
  clearStatements();
  std::string cols;
  for (const auto& f : fields_) cols += ", " + quoteName(f.name);
  std::string fresh = temporary_ ? quoteName("_cur_" + name_ + "_pack") : std::string("_pack");
  std::string sql = "BEGIN; DROP TABLE IF EXISTS " + fresh + "; " +
                    detail::createDataSql(fresh, fields_) + "; INSERT INTO " + fresh +
                    " (_deleted" + cols + ") SELECT 0" + cols + " FROM " + table_ +
                    " WHERE _deleted = 0 ORDER BY _recno; DROP TABLE " + table_ + "; ALTER TABLE " +
                    fresh + " RENAME TO " + table_ + ";";
  // Dropping the old table dropped its indexes too, so each tag's index is built again from its
  // stored SQL.
  for (const auto& t : tags_) {
    std::string index = detail::tagIndexName(temporary_, name_, t.name);
    sql += "CREATE INDEX " + index + " ON " + table_ + " (" + t.sql + ");";
  }
  sql += "COMMIT;";
  if (!execute(sql, err)) {
    Error ignored;
    execute("ROLLBACK", ignored);
    return false;
  }
  return true;
}

bool Cursor::pack(Error& err) {
  if (!checkWritable(err)) return false;
  if (!exclusive_) {
    err = dataError(kErrExclusiveRequired,
                    "File '" + path_ + "' must be opened exclusively to pack it.", path_);
    return false;
  }
  if (!rebuildDataTable(err)) return false;
  // Record numbers have changed, so the old position means nothing and the cursor starts again at
  // the top.
  return goTop(err);
}

// Removes every record, deleted or not, but keeps the table itself, its fields and its tags.
bool Cursor::zap(Error& err) {
  if (!checkWritable(err)) return false;
  if (!exclusive_) {
    err = dataError(kErrExclusiveRequired,
                    "File '" + path_ + "' must be opened exclusively to zap it.", path_);
    return false;
  }
  if (!execute("DELETE FROM " + table_, err)) return false;
  return goTop(err);
}
}  // namespace host::data
