// qxActivePDF: a report to a PDF file through the activePDF server object, which puts the
// document printed to its printer into the output file's directory under the file's name.
// Takes no lock; the current printer is left on the activePDF printer and the output file is
// not verified (the server reports its own failures).
#pragma once
#include "host/core/ref.h"
#include "services/qx_pdf50.h"

namespace services {

class qxActivePDF : public qxPDF50 {
  HOST_CLASS(qxActivePDF, qxPDF50)
 public:
  qxActivePDF() { cPrinterDriver.clear(); }

  host::Ref<host::Object> oPDF;
  double nTimeout = 20;
  std::string cTempOutputFile;

  // Creates the "APServer.Object" server object; false (no object) when it cannot be created.
  bool Init();
  void Destroy() override;
  void SetLandscapeMode(bool landscape);
  bool PrintReport(const std::string& report, const std::string& outputFile,
                   const std::string& extraClauses) override;
};

}  // namespace services
