// The PostScript printer driver.
#include "host/report/postscript_driver.h"

#include "host/report/report_errors.h"
#include "host/report/report_output.h"
#include "host/sys/path.h"
#include "host/sys/system.h"
#include "host/sys/unique_name.h"

namespace host::report {

// Writes a laid-out report as PostScript, either straight into the caller's print file or under a
// fresh name in the spool directory, which is created when first needed.
std::string PostScriptDriver::spoolDirectory() const {
  return spoolDirectory_.empty() ? host::sys::tempDirectory() + "/varnex-spool" : spoolDirectory_;
}

host::Error PostScriptDriver::printToFile(const LaidOutReport& report, std::string_view printFile) {
  return writeReportFile(report, OutputKind::PostScript, printFile);
}

host::Error PostScriptDriver::printToPrinter(const LaidOutReport& report) {
  std::string dir = spoolDirectory();
  // Mode 0700 keeps a newly created directory to its owner; an existing one is used with the
  // permissions it has.
  if (!host::sys::directoryExists(dir) && !host::sys::makeDirectories(dir, 0700)) {
    host::Error e;
    e.number = kErrPrintOutput;
    e.message =
        std::string(kPostScriptPrinterName) + ": cannot create the spool directory '" + dir + "'";
    e.details = dir;
    return e;
  }
  std::string file = host::sys::addTrailingSeparator(dir) + host::sys::uniqueName() + ".ps";
  host::Error e = writeReportFile(report, OutputKind::PostScript, file);
  // After a failed write the name of the last successful spool file stays.
  if (!e.failed()) lastSpoolFile_ = file;
  return e;
}

}  // namespace host::report
