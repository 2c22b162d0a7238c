// The PDF writer printer driver.
#include "host/report/pdf_writer_driver.h"

#include "host/core/text.h"
#include "host/report/report_errors.h"
#include "host/report/report_output.h"
#include "host/sys/ini_file.h"
#include "host/sys/path.h"

namespace host::report {

// Writes a laid-out report as a PDF through writeReportFile. A print file's name is turned into
// the target name, while printing to the printer looks the target up in the INI file. That file is
// read on each call, so an edit there applies to the next report.
std::string PdfWriterDriver::pdfNameFor(std::string_view printFile) const {
  if (naming_ == PrintFileNaming::AppendExtension) return std::string(printFile) + ".pdf";
  return host::sys::forceExtension(printFile, "pdf");
}

host::Error PdfWriterDriver::printToFile(const LaidOutReport& report, std::string_view printFile) {
  return writeReportFile(report, OutputKind::Pdf, pdfNameFor(printFile));
}

host::Error PdfWriterDriver::printToPrinter(const LaidOutReport& report) {
  std::string target;
  if (!iniFile_.empty())
    target =
        std::string(host::trim(host::sys::readIniValue(iniFile_, kPdfWriterName, "PDFFileName")));
  // A value of blanks only is trimmed to nothing and refused like a missing key.
  if (target.empty()) {
    host::Error e;
    e.number = kErrPrintOutput;
    e.message = std::string(kPdfWriterName) + ": no PDFFileName in section [" + kPdfWriterName +
                "] of its INI file" + (iniFile_.empty() ? " (none is set)" : " '" + iniFile_ + "'");
    e.details = iniFile_;
    return e;
  }
  return writeReportFile(report, OutputKind::Pdf, target);
}

std::optional<bool> PdfWriterDriver::landscape() const {
  if (iniFile_.empty()) return std::nullopt;
  std::string orient(host::trim(host::sys::readIniValue(iniFile_, kPdfWriterName, "orient")));
  // Other values give nullopt, not false, since false would force a landscape definition to
  // portrait.
  if (orient == "2") return true;
  return std::nullopt;
}

}  // namespace host::report
