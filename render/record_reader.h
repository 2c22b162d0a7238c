// RecordReader: the visible records of a work area from the top, in its order and filter, for
// renderers that read every record once.
//
// Navigating record by record costs one indexed query per step, which dominates rendering.
// Without a filter the reader runs one ordered query over the table instead and reads the rows
// as they come; with a filter (a predicate on the positioned record) it navigates. Either way
// the record pointer is left at the end, as after moving past the last record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/core/error.h"
#include "host/core/value.h"

struct sqlite3_stmt;

namespace host::data {
class Cursor;
}

namespace render {

class RecordReader {
 public:
  explicit RecordReader(host::data::Cursor& table);
  // Only the visible records after the first offset, at most limit of them (all when negative).
  RecordReader(host::data::Cursor& table, int64_t offset, int64_t limit);
  ~RecordReader();
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Loads the next record; false at the end or when the table cannot be read.
  bool next();
  // Field index of the loaded record.
  const host::Value& field(size_t index) const { return row_[index]; }

 private:
  void finish();
  void release();  // resets a kept statement, finalizes an own one

  host::data::Cursor& table_;
  sqlite3_stmt* statement_ = nullptr;
  bool owned_ = false;
  bool navigating_ = false;
  bool started_ = false;
  bool done_ = false;
  size_t read_ = 0;  // rows the statement gave
  int64_t offset_ = 0;
  int64_t limit_ = -1;
  int64_t given_ = 0;  // rows next gave
  std::vector<host::Value> row_;
};

}  // namespace render
