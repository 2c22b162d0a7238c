// ReportDataSource: what the report engine needs from the table it prints.
//
// The engine walks the records of the current table in its current order and filter, as the
// report command does; deleted records are never seen. The table engine plugs in by wrapping
// the selected work area: goTop/skip/goTo are GO TOP, SKIP and GO n on that area, eof() and
// recordNumber() are EOF() and RECNO(), recordCount() is RECCOUNT(). The record pointer is left
// on the last record the run looked at.
#pragma once
#include <cstdint>
#include "host/core/error.h"

namespace host::report {

class ReportDataSource {
 public:
  virtual ~ReportDataSource() = default;

  // Moves to the first record in the current order (EOF when there is none).
  virtual host::Error goTop() = 0;
  // Moves to the next record in the current order; past the last one eof() becomes true.
  virtual host::Error skip() = 0;
  // Moves to a record by its number; used for the RECORD scope and to step back onto the last
  // record of a group before its footer is printed.
  virtual host::Error goTo(int64_t recordNumber) = 0;
  virtual bool eof() const = 0;
  virtual int64_t recordNumber() const = 0;
  // Number of records in the table (the engine uses it only for sizing, never as a bound).
  virtual int64_t recordCount() const = 0;
};

}  // namespace host::report
