// RecordReader: one ordered query over an unfiltered table, or navigation over a filtered one.
#include "render/record_reader.h"

#include <sqlite3.h>

#include <algorithm>

#include "host/core/runtime.h"
#include "host/data/cursor.h"
#include "host/data/field.h"

namespace render {

RecordReader::RecordReader(host::data::Cursor& table) : RecordReader(table, 0, -1) {}

RecordReader::RecordReader(host::data::Cursor& table, int64_t offset, int64_t limit)
    : table_(table), offset_(std::max<int64_t>(offset, 0)), limit_(limit) {
  row_.resize(table.fields().size());
  if (table.hasFilter()) {
    navigating_ = true;
    return;
  }
  // The table's own layout: the record number is the primary key _recno, the deleted mark the
  // column _deleted, and each field a column of its name (see host/data/cursor.cpp).
  std::string sql = "SELECT ";
  for (size_t i = 0; i < table.fields().size(); ++i)
    sql += (i ? ", " : "") + host::data::quoteName(table.fields()[i].name);
  if (table.fields().empty()) sql += "_recno";
  sql += " FROM " + table.sqlTable();
  const host::Runtime* rt = host::Runtime::current();
  if (rt && rt->settings().deleted) sql += " WHERE _deleted = 0";
  sql += " ORDER BY ";
  for (const auto& tag : table.tags())
    if (!table.order().empty() && tag.name == table.order()) sql += tag.sql + ", ";
  sql += "_recno";
  const bool ranged = offset_ > 0 || limit_ >= 0;
  if (ranged) sql += " LIMIT ?1 OFFSET ?2";
  // The table keeps the statement for the next page; a reader inside another over the same
  // table prepares its own.
  host::Error err;
  statement_ = table.keptStatement(sql, err);
  if (!statement_) {
    owned_ = true;
    if (err.number != 0 ||
        sqlite3_prepare_v2(table.db(), sql.c_str(), int(sql.size()), &statement_, nullptr) !=
            SQLITE_OK ||
        !statement_) {
      sqlite3_finalize(statement_);
      statement_ = nullptr;
      navigating_ = true;  // the slow road still reads every record
      return;
    }
  }
  if (ranged) {
    sqlite3_bind_int64(statement_, 1, limit_);
    sqlite3_bind_int64(statement_, 2, offset_);
    offset_ = 0;  // the statement skips them
  }
}

RecordReader::~RecordReader() { release(); }

void RecordReader::release() {
  if (!statement_) return;
  if (owned_)
    sqlite3_finalize(statement_);
  else
    sqlite3_reset(statement_);
  statement_ = nullptr;
}

bool RecordReader::next() {
  if (done_) return false;
  if (limit_ >= 0 && given_ >= limit_) {
    finish();
    return false;
  }
  host::Error err;
  if (navigating_) {
    bool ok = started_ ? table_.skip(1, err) : table_.goTop(err);
    started_ = true;
    for (; ok && offset_ > 0 && !table_.eof(); --offset_) ok = table_.skip(1, err);
    if (!ok || table_.eof()) {
      done_ = true;
      return false;
    }
    for (size_t i = 0; i < row_.size(); ++i) row_[i] = table_.field(int(i));
    ++given_;
    return true;
  }
  started_ = true;
  if (sqlite3_step(statement_) != SQLITE_ROW) {
    finish();
    return false;
  }
  ++read_;
  ++given_;
  const auto& fields = table_.fields();
  for (size_t i = 0; i < row_.size(); ++i)
    row_[i] = host::data::readStored(statement_, int(i), fields[i]);
  return true;
}

void RecordReader::finish() {
  done_ = true;
  release();
  if (navigating_) return;  // left where the last record was read
  if (read_ > 0) return table_.goPastEnd();
  host::Error err;
  if (table_.goBottom(err) && !table_.eof()) table_.skip(1, err);
}

}  // namespace render
