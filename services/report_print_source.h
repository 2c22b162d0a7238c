// WorkAreaDataSource: the report engine's view of a work area of the table engine.
#pragma once
#include "host/data/cursor.h"
#include "host/report/report_data_source.h"

namespace services {

// Walks the cursor in its current order and filter; deleted records stay hidden as the runtime
// says. The cursor must outlive the source.
class WorkAreaDataSource : public host::report::ReportDataSource {
 public:
  explicit WorkAreaDataSource(host::data::Cursor& cursor) : cursor_(cursor) {}

  host::Error goTop() override;
  host::Error skip() override;
  host::Error goTo(int64_t recordNumber) override;
  bool eof() const override { return cursor_.eof(); }
  int64_t recordNumber() const override { return cursor_.recno(); }
  int64_t recordCount() const override { return cursor_.recordCount(); }

 private:
  host::data::Cursor& cursor_;
};

}  // namespace services
