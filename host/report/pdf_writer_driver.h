// PdfWriterDriver: the PDF-producing printer, selected by the name "Acrobat PDFWriter".
//
// To a print file it writes the PDF beside the print file's name: by default the name with its
// extension changed to "pdf" (x.ps -> x.pdf), or with ".pdf" appended (x.ps -> x.ps.pdf) when
// set to the older naming. To the printer it writes the file named by the key PDFFileName of
// the section "Acrobat PDFWriter" of its INI file, and reads the paper orientation from the key
// "orient" of that section ("2" is landscape).
#pragma once
#include <string>
#include "host/report/print_driver.h"

namespace host::report {

inline constexpr const char* kPdfWriterName = "Acrobat PDFWriter";

class PdfWriterDriver : public PrintDriver {
 public:
  enum class PrintFileNaming { ChangeExtension, AppendExtension };

  std::string name() const override { return kPdfWriterName; }
  host::Error printToFile(const LaidOutReport& report, std::string_view printFile) override;
  host::Error printToPrinter(const LaidOutReport& report) override;
  std::optional<bool> landscape() const override;

  // The driver's INI file; empty until set (printing to the printer then fails with a message).
  void setIniFile(std::string path) { iniFile_ = std::move(path); }
  const std::string& iniFile() const { return iniFile_; }
  void setPrintFileNaming(PrintFileNaming n) { naming_ = n; }
  PrintFileNaming printFileNaming() const { return naming_; }

  // Where a print file's PDF goes under the current naming.
  std::string pdfNameFor(std::string_view printFile) const;

 private:
  std::string iniFile_;
  PrintFileNaming naming_ = PrintFileNaming::ChangeExtension;
};

}  // namespace host::report
