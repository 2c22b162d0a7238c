// The report engine's view of a work area.
#include "services/report_print_source.h"

namespace services {

host::Error WorkAreaDataSource::goTop() {
  host::Error e;
  cursor_.goTop(e);
  return e;
}

host::Error WorkAreaDataSource::skip() {
  host::Error e;
  // The engine may ask once more at the end; past the last record there is nothing to move to.
  if (!cursor_.eof()) cursor_.skip(1, e);
  return e;
}

host::Error WorkAreaDataSource::goTo(int64_t recordNumber) {
  host::Error e;
  cursor_.goTo(recordNumber, e);
  return e;
}

}  // namespace services
