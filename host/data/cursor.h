// host::data::Cursor: a work area's table — a free table in its own SQLite file, or a temporary
// cursor (a table in the data session's in-memory database) — with its record pointer, order,
// filter and locks.
//
// Invariants and costs:
// - The record number is the table's integer primary key; append takes max + 1, and since only
//   pack removes rows (and renumbers), numbers are always 1..count without gaps.
// - Every positioning command reads the record from the file, so a process sees what others have
//   committed. Field reads come from the record read by the last positioning command.
// - Navigation is one indexed SQLite query per step: the next record in an order is the first
//   with (key, recno) greater than the current one's, which the tag's index answers directly.
// - A failed write leaves the file and the record pointer as they were; values are checked
//   against every field before anything is written.
// - Shared opening holds a shared OFD lock on byte 0 of name.lck, exclusive opening the exclusive
//   lock; record locks are locks on one byte per record (see lock_file.h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/core/error.h"
#include "host/core/runtime.h"
#include "host/core/value.h"
#include "host/data/field.h"
#include "host/data/lock_file.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace host::data {

struct OpenOptions {
  bool exclusive = false;
  bool readOnly = false;
  // Opening checks the whole file, which reads every page. A file larger than this (bytes) is
  // checked where the table's own description is kept and along the first and last records;
  // damage elsewhere is reported when a read reaches it. For a table that grows large and is
  // opened by every new process (the request log), where a whole check would hold up each start.
  uint64_t wholeCheckUpTo = UINT64_MAX;
};

// A change updateIf makes to one field: a new value, or (add) a number added to the stored one.
struct FieldChange {
  int field;
  Value value;
  bool add = false;
};

// A condition on a stored field that updateIf checks in the same statement as its write.
struct FieldTest {
  enum class Op { Equal, Greater, Less };
  int field;
  Op op;
  Value value;
};

struct TagDef {
  std::string name;        // upper case
  std::string expression;  // as given ("UPPER(LNAME)")
  std::string sql;         // the SQLite expression the index is built on
};

class Cursor {
 public:
  using Predicate = std::function<bool(Cursor&)>;

  // The file a table name refers to: ".db" added when there is no extension, ".dbf" replaced.
  static std::string tableFileName(std::string_view path);

  // Creates the table file (refused when it exists) and opens it exclusively.
  static std::unique_ptr<Cursor> create(std::string_view path, FieldList fields, Runtime* rt,
                                        Error& err);
  // Opens a table file. A file that is not one of our tables, or is damaged, is refused with
  // kErrNotTable naming the file, and nothing is written to it.
  static std::unique_ptr<Cursor> open(std::string_view path, const OpenOptions& options,
                                      Runtime* rt, Error& err);
  // A temporary cursor named name in the in-memory database db (which outlives it); any
  // previous cursor table of that name in db is replaced.
  static std::unique_ptr<Cursor> createTemporary(sqlite3* db, std::string_view name,
                                                 FieldList fields, Runtime* rt, Error& err);
  // Empties a temporary cursor without tags and puts it back as createTemporary leaves a new one
  // (no order, no filter, no locks, at the top); its table and prepared statements stay.
  bool resetTemporary(Error& err);
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  // Identity.
  const std::string& alias() const { return alias_; }
  void setAlias(std::string alias) { alias_ = std::move(alias); }
  bool isTemporary() const { return temporary_; }
  const std::string& path() const { return path_; }  // file of a table, "" for a cursor
  std::string lockFilePath() const;                  // its side file of locks
  bool exclusive() const { return exclusive_; }
  bool readOnly() const { return readOnly_; }
  const FieldList& fields() const { return fields_; }
  int fieldIndex(std::string_view name) const { return findField(fields_, name); }
  // The SQL name of the data table inside db() ("data", or "_cur_NAME").
  const std::string& sqlTable() const { return table_; }
  sqlite3* db() const { return db_; }
  // A statement of db() that the cursor keeps prepared for the next caller of the same text,
  // reset and unbound; the caller resets it when done. nullptr without error when that
  // statement is running already (the caller prepares one of its own), with err when the text
  // cannot be prepared.
  sqlite3_stmt* keptStatement(const std::string& sql, Error& err) const;

  // What this connection can tell of the table's changes: a different mark after any commit to
  // it since an earlier call, by this process or another. For caches of data derived from the
  // table; a temporary cursor or an exclusive table changes only through this cursor.
  struct ChangeMark {
    int64_t version = -1, changes = -1;
    bool operator==(const ChangeMark&) const = default;
  };
  ChangeMark changeMark() const;

  // Record pointer. At EOF recno() is recordCount() + 1.
  bool goTop(Error& err);
  bool goBottom(Error& err);
  // Past the last record, as skip(1) from the last one leaves the pointer, without a query: for
  // a reader that has just read the visible records itself and found at least one.
  void goPastEnd();
  bool goTo(int64_t recno, Error& err);  // any existing record, deleted or filtered too
  bool skip(int64_t n, Error& err);      // n < 0 moves backwards
  bool eof() const { return eof_; }
  bool bof() const { return bof_; }
  int64_t recno() const;
  int64_t recordCount() const;  // including deleted records
  bool isDeleted() const { return !eof_ && deleted_; }
  bool found() const { return found_; }
  // Re-reads the current record from the file.
  bool refresh(Error& err);

  // Fields of the current record (blank values at EOF).
  const Value& field(int index) const;
  bool field(std::string_view name, Value& out, Error& err) const;
  // Replaces fields of the current record: every value is checked first, then one write. Needs
  // the record lock in a shared table (taken and released around the write unless held).
  bool replace(std::string_view name, const Value& v, Error& err);
  bool replace(const std::vector<std::pair<int, Value>>& values, Error& err);
  // Changes record n in one statement, only while it is not deleted and passes every test: for
  // a writer that read the record earlier and writes only what it changed, which must not write
  // over a record that has since been ended or reused. When it passes, n becomes the current
  // record as written (matched true); otherwise nothing is written and the pointer stays.
  // Takes the record lock as replace does. Additions are to integer fields only.
  bool updateIf(int64_t n, const std::vector<FieldChange>& changes,
                const std::vector<FieldTest>& tests, bool& matched, Error& err);
  // Adds amount to integer field of record n unless it is deleted, and returns once it is in
  // the file. Additions of other writers of the table (this process or another) that wait at its
  // write gate meanwhile share the transaction, so a counter raised by every request of many
  // servers costs one commit per round, not one per request. Takes the record lock as replace
  // does; the pointer and the current record's buffer stay as they were.
  bool addToRecord(int64_t n, int field, int64_t amount, Error& err);
  // Appends a blank record (or one with the given values by field index) and makes it current.
  bool appendBlank(Error& err);
  bool append(const std::vector<std::pair<int, Value>>& values, Error& err);
  // Appends many records (each a value per field, in field order) in one transaction; all or
  // none. The pointer goes to the top afterwards.
  bool appendRows(const std::vector<std::vector<Value>>& rows, Error& err);
  bool deleteRecord(Error& err);
  bool recall(Error& err);

  // Filter: a predicate evaluated on each candidate record while moving; empty removes it.
  void setFilter(Predicate p) { filter_ = std::move(p); }
  bool hasFilter() const { return bool(filter_); }
  // Moves to the first record from the top for which p holds; EOF and found() false if none.
  bool locate(const Predicate& p, Error& err);
  // Moves to the first visible record (in record order) whose field equals v, as one indexed
  // query where SQLite can; EOF and found() false if none.
  bool locateValue(int field, const Value& v, Error& err);
  // A key for the numeric field that no record has used, safe against other processes asking at
  // once: one write transaction reads the highest value and the last key handed out (kept in the
  // file's metadata) and records the new one.
  bool nextKey(int field, int64_t& key, Error& err);
  // Moves on to the next record for which p holds (CONTINUE).
  bool continueLocate(const Predicate& p, Error& err);

  // Index tags over expressions of fields: field names, UPPER LOWER ALLTRIM TRIM RTRIM LTRIM
  // DTOS, text literals, + (concatenation of texts).
  bool createTag(std::string_view name, std::string_view expression, Error& err);
  bool deleteTag(std::string_view name, Error& err);
  bool deleteAllTags(Error& err);
  bool reindex(Error& err);
  const std::vector<TagDef>& tags() const { return tags_; }
  // Sets the order ("" for record-number order); the record pointer stays where it is.
  bool setOrder(std::string_view tag, Error& err);
  const std::string& order() const { return order_; }
  // Seeks key on the current order: texts match as a prefix while the runtime's exact setting
  // is off, whole (trailing blanks aside) when on. Not found leaves the pointer at EOF.
  bool seek(const Value& key, Error& err);

  // Record locks (byte kRecordBase + recno of the side file), retried as often as the runtime's
  // reprocess setting says; failure is error 109. Temporary cursors and exclusive tables need
  // none and always succeed.
  bool lockRecord(int64_t recno, Error& err);
  void unlockRecord(int64_t recno);
  void unlockAll();
  bool isLocked(int64_t recno) const { return locked_.count(recno) > 0; }

  // Need exclusive use of a table (always there for cursors).
  bool pack(Error& err);  // drops deleted records and renumbers the rest in order
  bool zap(Error& err);   // removes every record

  // Rows of the table, for export and copying: calls fn with the current record for each
  // visible record in the current order, then restores the record pointer.
  bool scan(const std::function<bool()>& fn, Error& err);

 private:
  Cursor() = default;
  const Settings& settings() const;
  bool hideDeleted() const { return settings().deleted; }
  sqlite3_stmt* prepare(const std::string& sql, Error& err) const;
  void clearStatements();
  std::string columnList() const;
  std::string visibleCondition(bool leadingAnd) const;
  const TagDef* currentTag() const;
  bool loadOrders(Error& err);
  bool finishOpen(Error& err);
  // Steps st once; true with the row loaded, false at the end (err set on failure). With
  // readAhead the statement's further rows go to the read-ahead buffer.
  bool fetch(sqlite3_stmt* st, bool& gotRow, Error& err, bool readAhead = false);
  // Moves to the next buffered record when the buffer still tells the truth: nothing written
  // through this connection and no commit by any other (PRAGMA data_version) since it was read.
  bool takeAhead();
  void clearAhead();
  int64_t dataVersion() const;
  bool moveFirst(bool last, Error& err);
  bool moveFrom(bool forward, Error& err);
  void setEof();
  bool setDeletedMark(bool deleted, Error& err);  // DELETE and RECALL of the current record
  bool checkWritable(Error& err) const;
  // Writes under record recno's lock (taken for the write unless held), through the file's
  // write gate when the connection is outside a transaction.
  bool withRecordLock(int64_t recno, const std::function<bool()>& write, Error& err);
  WriteGate* gateForWrite();
  bool lockRecord(int64_t recno, int retries, Error& err);
  // Writes the additions queued at gate (which this thread is inside), complete up to the ticket
  // upTo; records held by another are queued again and the first of them named in heldRecno.
  bool writeQueuedAdditions(WriteGate& gate, int64_t& heldRecno, uint64_t& upTo, Error& err);
  // For an exclusive opener, before records can be renumbered: writes the additions a writer
  // left queued (killed, or gone after waiting for the gate too long), then empties the queue.
  void settleQueuedAdditions();
  bool execute(const std::string& sql, Error& err);
  // Ends a transaction that a failed statement left open, keeping that statement's error.
  void rollbackIfOpen();
  bool sqlFailed(Error& err, std::string_view what) const;
  bool rebuildDataTable(Error& err);

  Runtime* rt_ = nullptr;
  sqlite3* db_ = nullptr;
  bool ownsDb_ = false;
  bool temporary_ = false;
  bool exclusive_ = false;
  bool readOnly_ = false;
  std::string path_, alias_, table_, name_;
  FieldList fields_;
  std::vector<TagDef> tags_;
  std::string order_;
  Predicate filter_;
  LockFile lock_;
  std::set<int64_t> locked_;
  mutable std::unordered_map<std::string, sqlite3_stmt*> statements_;

  // The current record.
  int64_t recno_ = 0;
  bool eof_ = true, bof_ = true, deleted_ = false, found_ = false;
  std::vector<Value> row_;
  sqlite3_value* key_ = nullptr;  // order key of the current record

  // Forward read-ahead: the records that follow aheadFrom_ in the current order.
  struct BufferedRow {
    int64_t recno;
    bool deleted;
    std::vector<Value> values;
    sqlite3_value* key;
  };
  std::deque<BufferedRow> ahead_;
  int64_t aheadFrom_ = 0, aheadChanges_ = 0, aheadVersion_ = 0;
  bool aheadHidden_ = false;
  std::string aheadOrder_;
};

}  // namespace host::data
