// qxDistiller: a report to PostScript through a PostScript printer driver, turned into PDF by
// the distiller object ("pdfDistiller.PDFDistiller.1", FileToPDF). The PostScript print file
// stays in the temp directory.
#pragma once
#include "services/qx_pdf50.h"

namespace services {

class qxDistiller : public qxPDF50 {
  HOST_CLASS(qxDistiller, qxPDF50)
 public:
  qxDistiller() { cPrinterDriver = "Apple Color LW 12/660 PS"; }
  bool PrintReport(const std::string& report, const std::string& outputFile,
                   const std::string& extraClauses) override;
};

}  // namespace services
