// qxPDF50 and the operations shared by the PDF classes.
#include "services/qx_pdf50.h"

#include "host/report/printers.h"
#include "host/sys/path.h"
#include "host/sys/unique_name.h"
#include "services/pdf_settings.h"
#include "services/quick_report.h"
#include "services/report_print.h"

namespace services {

// Prints a report to a uniquely named print file, works out the PDF's name from it and moves that
// PDF to the caller's path. PrintReport is the virtual centre: the to-string and quick-report
// methods reach it through callbacks, so a derived class changes them all by overriding it. The
// protected helpers are its separate steps, and they report failure through the shared cErrorMsg,
// which PrintReport clears at the start.
HOST_DEFINE_CLASS(qxPDF50, "qxPDF50")
void qxPDF50::describe(host::ClassBuilder<qxPDF50>& c) {
  c.property("cErrorMsg", &qxPDF50::cErrorMsg)
      .property("cPrinterDriver", &qxPDF50::cPrinterDriver)
      .method("PrintReport", &qxPDF50::PrintReport)
      .method("PrintReportToString", &qxPDF50::PrintReportToString)
      .method("QuickReport", &qxPDF50::QuickReport)
      .method("QuickReportToString", &qxPDF50::QuickReportToString);
}

host::Runtime* qxPDF50::runtime() {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) cErrorMsg = "No runtime is current to print on";
  return rt;
}

std::string qxPDF50::uniqueTempFile(const std::string& extension) {
  return tempFile(host::sys::uniqueName() + extension);
}

bool qxPDF50::selectPrinter(host::Runtime& rt) {
  host::Error e = host::report::Printers::of(rt).select(cPrinterDriver);
  if (!e.failed()) return true;
  showPdfNotice("ERROR: " + e.message);
  cErrorMsg = "Couldn't set printer to " + cPrinterDriver;
  return false;
}

bool qxPDF50::printToPrintFile(host::Runtime& rt, const std::string& report,
                               const std::string& extraClauses, const std::string& printFile) {
  host::Error e = printReportOn(rt, {report, extraClauses + " NOCONSOLE", printFile});
  // Runs before the error is looked at, so the default printer returns after a failed report too.
  host::report::Printers::of(rt).resetToDefault();
  if (!e.failed()) return true;
  cErrorMsg = e.message;
  return false;
}

bool qxPDF50::PrintReport(const std::string& report, const std::string& outputFile,
                          const std::string& extraClauses) {
  cErrorMsg.clear();
  host::Runtime* rt = runtime();
  if (!rt) return false;
  // Removed before printing, so that after a failure an older PDF is not mistaken for the new one.
  deleteFile(outputFile);
  if (!selectPrinter(*rt)) return false;
  std::string printFile = uniqueTempFile(".ps");
  bool printed = printToPrintFile(*rt, report, extraClauses, printFile);
  // The print file goes whether or not printing worked. Only its name is needed from here on.
  deleteFile(printFile);
  if (!printed) return false;
  // A print file "ab.ps" in the temp directory gives "ab.pdf" there. If the current directory
  // holds an "ab.pdf", the bare name replaces the full path and that copy is moved.
  std::string pdf = host::sys::forceExtension(printFile, "pdf");
  std::string inCurrentDir = host::sys::justFileName(pdf);
  if (host::sys::fileExists(inCurrentDir)) pdf = inCurrentDir;
  return moveDriverOutput(pdf, outputFile);
}

bool qxPDF50::moveDriverOutput(const std::string& pdf, const std::string& outputFile) {
  // A missing PDF and a failed move both fall through to the same message and the same clean-up.
  if (host::sys::fileExists(pdf) && moveFile(pdf, outputFile)) return true;
  // An output file that cannot be written must not leave the driver's document behind.
  deleteFile(pdf);
  cErrorMsg = "Output file not created";
  return false;
}

std::string qxPDF50::PrintReportToString(const std::string& report,
                                         const std::string& extraClauses) {
  return printToString(uniqueTempFile(".pdf"), [&](const std::string& file) {
    return PrintReport(report, file, extraClauses);
  });
}

bool qxPDF50::QuickReport(const std::string& outputFile, const std::string& extraClauses) {
  cErrorMsg.clear();
  host::Runtime* rt = runtime();
  if (!rt) return false;
  // Collected apart from cErrorMsg because PrintReport, run through the callback, clears and sets
  // that field itself. It is copied over only when not empty, so a message from PrintReport
  // survives.
  std::string error;
  bool ok = quickReport(
      *rt, outputFile, extraClauses,
      [this](const std::string& def, const std::string& out, const std::string& clauses) {
        return PrintReport(def, out, clauses);
      },
      &error);
  if (!error.empty()) cErrorMsg = error;
  return ok;
}

std::string qxPDF50::QuickReportToString(const std::string& extraClauses) {
  return printToString(reserveNumericTempFile(".pdf"),
                       [&](const std::string& file) { return QuickReport(file, extraClauses); });
}

}  // namespace services
