// qxPDF: the PDF writer printing to its INI-named file, serialised by the PDF semaphore.
#include "services/qx_pdf.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "host/core/text.h"
#include "host/report/printers.h"
#include "host/sys/ini_file.h"
#include "host/sys/path.h"
#include "services/pdf_settings.h"
#include "services/quick_report.h"
#include "services/report_print.h"

namespace services {
namespace {

// Prints reports through a driver that puts every document in one shared file, then moves that
// file to the caller's path. Init chooses the driver's INI file and writes its starting keys, and
// it has to come first because writeIni writes nothing while cAcrobatIni is empty. PrintReport
// holds the semaphore around printLocked, which prints, waits for the file and moves it. The
// quick-report and to-string methods end in PrintReport too, so they queue on the same semaphore.
// Destroy blanks the keys and gives up the semaphore table.
constexpr const char* kSection = "Acrobat PDFWriter";

}  // namespace

HOST_DEFINE_CLASS(qxPDF, "qxPDF")
void qxPDF::describe(host::ClassBuilder<qxPDF>& c) {
  c.property("nTimeout", &qxPDF::nTimeout)
      .property("cPrinterDriver", &qxPDF::cPrinterDriver)
      .property("cTempOutputFile", &qxPDF::cTempOutputFile)
      .method("Init", &qxPDF::Init)
      .method("SetAcrobatIniFile", &qxPDF::SetAcrobatIniFile)
      .rawMethod(
          "SetLandscapeMode",
          [](qxPDF& self, std::span<host::Value> args, host::Value& result, host::Error&) {
            // No argument means landscape.
            self.SetLandscapeMode(args.empty() || !args[0].isLogical() || args[0].logical());
            result = host::Value(true);
            return true;
          },
          1)
      .method("PrintReport", &qxPDF::PrintReport)
      .method("PrintReportToString", &qxPDF::PrintReportToString)
      .method("QuickReport", &qxPDF::QuickReport)
      .method("QuickReportToString", &qxPDF::QuickReportToString)
      .method("Destroy", &qxPDF::Destroy);
}

qxPDF::qxPDF() : cTempOutputFile(tempFile("__qxpdf.pdf")), cSemaphoreFile(tempFile("qxPDF")) {}

bool qxPDF::Init(const std::string& iniFile) {
  // The result is dropped, so Init returns true even when the INI file does not exist. A caller
  // that needs to know calls SetAcrobatIniFile itself.
  SetAcrobatIniFile(iniFile, false);
  return true;
}

bool qxPDF::SetAcrobatIniFile(const std::string& iniFile, bool interactive) {
  // The trimmed, upper-case copy serves only to recognise the keywords, so " winnt " counts as
  // WINNT. A path is stored exactly as it was passed.
  std::string choice = host::upper(host::trim(iniFile));
  host::Runtime* rt = host::Runtime::current();
  std::string system = rt ? pdfSettings(*rt).systemDirectory : PdfSettings().systemDirectory;
  if (choice == "WIN95")
    cAcrobatIni = host::sys::fullPath(host::sys::addTrailingSeparator(system) + "../win.ini");
  else if (choice.empty() || choice == "WINNT")
    cAcrobatIni = host::sys::addTrailingSeparator(system) + "spool/DRIVERS/W32X86/__pdf.ini";
  else
    cAcrobatIni = iniFile;
  // cAcrobatIni already holds the new path here, so a false return does not bring back the earlier
  // choice.
  if (!host::sys::fileExists(cAcrobatIni)) return false;
  // printLocked reads this flag later: in interactive mode it leaves PDFFileName alone instead of
  // naming cTempOutputFile again.
  interactive_ = interactive;
  bool written =
      interactive
          ? writeIni({{"PDFFileName", ""}, {"bDocInfo", "1"}, {"bExecViewer", "0"}})
          : writeIni({{"PDFFileName", cTempOutputFile}, {"bDocInfo", "0"}, {"bExecViewer", "0"}});
  if (!written) return false;
  // Blanks "orient", so a landscape setting left in the INI file by earlier work does not carry
  // over.
  SetLandscapeMode(false);
  // The driver object gets the same resolved path that writeIni writes to, so both work on one
  // file.
  if (rt)
    if (auto* writer = dynamic_cast<host::report::PdfWriterDriver*>(
            host::report::Printers::of(*rt).find(host::report::kPdfWriterName)))
      writer->setIniFile(host::sys::resolvePath(cAcrobatIni));
  return true;
}

bool qxPDF::writeIni(std::initializer_list<std::pair<const char*, std::string>> keys) {
  if (cAcrobatIni.empty() || !host::sys::fileExists(cAcrobatIni)) return false;
  std::string path = host::sys::resolvePath(cAcrobatIni);
  // Every server process of the machine writes this file: a side lock file keeps one process's
  // read-change-write from undoing another's.
  std::string lockPath = path + ".lock";
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  // Blocks until any other holder lets go. The load has to come after this, or the save could put
  // back values read before another process's change.
  if (fd >= 0) ::flock(fd, LOCK_EX);
  host::sys::IniFile ini;
  ini.load(path);
  for (const auto& [key, value] : keys) ini.set(kSection, key, value);
  bool ok = ini.save(path);
  // Closing the descriptor also drops the flock, so it must follow the save. The lock file itself
  // stays on disk for the next writer.
  if (fd >= 0) ::close(fd);
  return ok;
}

void qxPDF::SetLandscapeMode(bool landscape) { writeIni({{"orient", landscape ? "2" : ""}}); }

bool qxPDF::LockSemaphore() {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return false;
  // Recorded before the lock is tried, so Destroy can close the table in the right runtime even
  // when the wait for the lock failed.
  runtime_ = rt;
  // Each call builds its own PdfSemaphore from the same file name. The lock has to outlast this
  // local object, since UnlockSemaphore releases it through another one.
  PdfSemaphore semaphore(cSemaphoreFile);
  lastError_ = {};
  return semaphore.lockWithin(*rt, nTimeout, lastError_);
}

void qxPDF::UnlockSemaphore() {
  if (host::Runtime* rt = host::Runtime::current()) PdfSemaphore(cSemaphoreFile).unlock(*rt);
}

bool qxPDF::PrintReport(const std::string& report, const std::string& outputFile,
                        const std::string& extraClauses) {
  if (!LockSemaphore()) return false;
  // runtime_ cannot be null here: LockSemaphore returns true only after setting it.
  bool ok = printLocked(*runtime_, report, outputFile, extraClauses);
  UnlockSemaphore();
  return ok;
}

bool qxPDF::printLocked(host::Runtime& rt, const std::string& report, const std::string& outputFile,
                        const std::string& extraClauses) {
  auto& printers = host::report::Printers::of(rt);
  if (printers.select("Acrobat PDFWriter").failed()) {
    showPdfNotice("Adobe Acrobate PDFWriter not installed");
    return false;
  }
  // Another process may have changed the shared INI file since Init (its Destroy clears the
  // file name), and a file left by a print that timed out must not pass for this one.
  if (!interactive_) writeIni({{"PDFFileName", cTempOutputFile}});
  if (auto* writer = dynamic_cast<host::report::PdfWriterDriver*>(&printers.current()))
    if (!cAcrobatIni.empty()) writer->setIniFile(host::sys::resolvePath(cAcrobatIni));
  deleteFile(cTempOutputFile);

  // The leading space keeps NOCONSOLE apart from the caller's last clause: "FOR lActive" becomes
  // "FOR lActive NOCONSOLE".
  lastError_ = printReportOn(rt, {report, extraClauses + " NOCONSOLE", ""});
  // Comes before the error test so that a refused report also leaves the default printer selected.
  printers.resetToDefault();
  // The report engine refused the report: no driver file is coming.
  if (lastError_.failed()) return false;

  // A steady clock keeps the wait correct when the system time is changed meanwhile.
  auto start = std::chrono::steady_clock::now();
  std::string temp = host::sys::normalizeSeparators(cTempOutputFile);
  FILE* f = nullptr;
  for (;;) {
    // Opening is tried before the time is checked, so an nTimeout of 0 still gets one attempt.
    // With 20 seconds and a 200 ms pause there are about 100 attempts.
    f = std::fopen(temp.c_str(), "rb");
    if (f) break;
    std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
    if (waited.count() >= nTimeout) return false;
    Sleep(200);
  }
  // An earlier output file is removed only once the driver's file has turned up, so a refused
  // report or a timeout leaves it in place.
  deleteFile(outputFile);
  std::fclose(f);
  if (moveFile(temp, outputFile)) return true;
  deleteFile(temp);
  return false;
}

std::string qxPDF::PrintReportToString(const std::string& report, const std::string& extraClauses) {
  return printToString(reserveNumericTempFile(".pdf"), [&](const std::string& file) {
    return PrintReport(report, file, extraClauses);
  });
}

bool qxPDF::QuickReport(const std::string& outputFile, const std::string& extraClauses) {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return false;
  // quickReport hands the report definition to the callback, and the semaphore is taken inside
  // PrintReport, not here. The null last argument means no error text is collected.
  return quickReport(
      *rt, outputFile, extraClauses,
      [this](const std::string& def, const std::string& out, const std::string& clauses) {
        return PrintReport(def, out, clauses);
      },
      nullptr);
}

std::string qxPDF::QuickReportToString(const std::string& extraClauses) {
  return printToString(reserveNumericTempFile(".pdf"),
                       [&](const std::string& file) { return QuickReport(file, extraClauses); });
}

void qxPDF::Destroy() {
  writeIni({{"orient", ""}, {"PDFFileName", ""}});
  // The table is in the session of the runtime that opened it; touch it only from there (a
  // runtime going away closes its work areas, and the lock with them).
  if (runtime_ && host::Runtime::current() == runtime_) {
    PdfSemaphore semaphore(cSemaphoreFile);
    semaphore.unlock(*runtime_);
    semaphore.close(*runtime_);
  }
  // With this cleared, a second Destroy skips the semaphore table.
  runtime_ = nullptr;
}

}  // namespace services
