// qxPDF50: a report to a PDF file through the PDF writer printing to a print file — and the
// operations every PDF class offers (PrintReportToString, QuickReport, QuickReportToString).
//
//   loPDF = CREATEOBJECT("qxPDF50")
//   IF !loPDF.PrintReport("rpt/members", lcPdfFile, "FOR lActive")
//      ? loPDF.cErrorMsg
//
// The class selects cPrinterDriver, prints to a uniquely named print file in the temp directory
// and moves the PDF the driver writes beside it (x.ps -> x.pdf, looked for in the current
// directory, then in the temp directory) onto the output file. It takes no lock: its temporary
// names are unique per call. Failures return false with cErrorMsg set.
#pragma once
#include <string>

#include "host/core/class_builder.h"
#include "host/core/object.h"
#include "host/core/runtime.h"

namespace services {

class qxPDF50 : public host::Custom {
  HOST_CLASS(qxPDF50, host::Custom)
 public:
  qxPDF50() = default;

  std::string cErrorMsg;
  std::string cPrinterDriver = "Acrobat PDFWriter";

  // True when outputFile was produced; extraClauses are the report command's scope, FOR and
  // other clauses as the caller writes them.
  virtual bool PrintReport(const std::string& report, const std::string& outputFile,
                           const std::string& extraClauses);
  // The PDF's bytes, or the empty text; the temporary file is deleted either way.
  std::string PrintReportToString(const std::string& report, const std::string& extraClauses);
  // A plain list of the current table's fields to outputFile.
  bool QuickReport(const std::string& outputFile, const std::string& extraClauses);
  std::string QuickReportToString(const std::string& extraClauses);

 protected:
  // The runtime to print on; null with cErrorMsg set outside any runtime.
  host::Runtime* runtime();
  // Selects cPrinterDriver. On failure the notice "ERROR: " + message, cErrorMsg "Couldn't set
  // printer to " + cPrinterDriver, false.
  bool selectPrinter(host::Runtime& rt);
  // Prints the report to the print file through the current printer (NOCONSOLE), then resets
  // the printer to the default. False with cErrorMsg set to the report's error.
  bool printToPrintFile(host::Runtime& rt, const std::string& report,
                        const std::string& extraClauses, const std::string& printFile);
  // Moves the driver's PDF onto the output file; else "Output file not created" and the PDF is
  // deleted.
  bool moveDriverOutput(const std::string& pdf, const std::string& outputFile);
  // temp directory + "/" + ten-character unique name + extension.
  static std::string uniqueTempFile(const std::string& extension);
};

}  // namespace services
