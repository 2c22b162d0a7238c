// The PDF semaphore table.
#include "services/pdf_semaphore.h"

#include <chrono>

#include "host/data/cursor.h"
#include "host/data/data_errors.h"
#include "host/data/data_session.h"
#include "host/sys/path.h"
#include "host/sys/system.h"

namespace services {
namespace {

using host::Error;
using host::data::Cursor;
using host::data::DataSession;

constexpr int64_t kRecord = 1;

}  // namespace

host::data::FieldList PdfSemaphore::fields() {
  return {host::data::FieldDef{"TIMESTAMP", host::Type::DateTime, 8, 0, false},
          host::data::FieldDef{"ID", host::Type::Character, 10, 0, false}};
}

bool PdfSemaphore::open(host::Runtime& rt, Error& err) {
  DataSession& session = host::data::dataSession(rt);
  if (session.find(kSemaphoreAlias)) return true;
  host::data::KeepSelection keep(session);
  if (!host::sys::fileExists(Cursor::tableFileName(path_))) {
    // Another process may be creating it at this moment; then we open the one it made.
    Error ignored;
    if (auto created = Cursor::create(path_, fields(), &rt, ignored))
      created->append({{0, host::Value(host::DateTime::now())}}, ignored);
  }
  // The creator holds the new table exclusively for a moment, and until it has written the
  // table's structure the file does not read as a table: retry for a little while.
  host::data::OpenOptions shared;
  for (int attempt = 0;; ++attempt) {
    err = Error{};
    if (session.use(path_, shared, kSemaphoreAlias, err) > 0) return true;
    bool beingCreated =
        err.number == host::data::kErrFileInUse || err.number == host::data::kErrNotTable;
    if (!beingCreated || attempt >= 100) return false;
    host::sys::sleepMilliseconds(20);
  }
}

bool PdfSemaphore::tryLock(host::Runtime& rt, Error& err) {
  if (!open(rt, err)) return false;
  Cursor* c = host::data::dataSession(rt).find(kSemaphoreAlias);
  int reprocess = rt.settings().reprocess;
  rt.settings().reprocess = 0;
  bool ok = c->lockRecord(kRecord, err);
  rt.settings().reprocess = reprocess;
  return ok;
}

bool PdfSemaphore::lockWithin(host::Runtime& rt, double seconds, Error& err) {
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(int64_t(seconds > 0 ? seconds * 1000 : 0));
  for (;;) {
    err = Error{};
    if (tryLock(rt, err)) return true;
    if (err.number != host::kErrRecordInUse || std::chrono::steady_clock::now() >= deadline)
      return false;
    host::sys::sleepMilliseconds(50);
  }
}

void PdfSemaphore::unlock(host::Runtime& rt) {
  if (Cursor* c = host::data::dataSession(rt).find(kSemaphoreAlias)) c->unlockRecord(kRecord);
}

void PdfSemaphore::close(host::Runtime& rt) {
  DataSession& session = host::data::dataSession(rt);
  host::data::KeepSelection keep(session);
  session.close(kSemaphoreAlias);
}

}  // namespace services
