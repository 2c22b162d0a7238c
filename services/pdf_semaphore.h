// PdfSemaphore: the right to print a PDF on this machine, as the record lock of a shared table.
//
// The table (fields TIMESTAMP T and ID C(10), one record) lives in the temp directory, so every
// server process that shares that directory shares it; it is created when missing. A process
// holds the right while it holds the lock on record 1; the lock goes with the process, so a
// process that dies never leaves the machine unable to print. The table is open under the alias
// "qxPDF" in the runtime's data session; the selected work area is left as it was.
#pragma once
#include <string>

#include "host/core/error.h"
#include "host/core/runtime.h"
#include "host/data/field.h"

namespace services {

inline constexpr const char* kSemaphoreAlias = "qxPDF";

class PdfSemaphore {
 public:
  explicit PdfSemaphore(std::string tablePath) : path_(std::move(tablePath)) {}

  static host::data::FieldList fields();
  const std::string& path() const { return path_; }

  // One attempt at the lock, without the runtime's lock retries (opens the table first).
  bool tryLock(host::Runtime& rt, host::Error& err);
  // Attempts until the lock is had or seconds have passed since the first attempt.
  bool lockWithin(host::Runtime& rt, double seconds, host::Error& err);
  // Releases the lock when this runtime holds it.
  void unlock(host::Runtime& rt);
  void close(host::Runtime& rt);

 private:
  bool open(host::Runtime& rt, host::Error& err);
  std::string path_;
};

}  // namespace services
