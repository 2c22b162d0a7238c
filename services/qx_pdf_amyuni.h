// qxPDFAmyuni: a report to a PDF file through the Amyuni PDF Converter printer, told by its
// interface library to write the next document to the output file without asking. Printing is
// serialised by the PDF semaphore, shared with qxPDF. PrintReport does not wait for the file:
// the driver has written it when the report returns.
#pragma once
#include <cstdint>

#include "services/qx_pdf50.h"

namespace services {

class qxPDFAmyuni : public qxPDF50 {
  HOST_CLASS(qxPDFAmyuni, qxPDF50)
 public:
  qxPDFAmyuni();

  int64_t oPDF = 0;   // the driver handle
  int nTimeout = 20;  // lock attempts, one "waiting for lock" pause between two
  std::string cTempOutputFile;

  // Loads the interface library (the setting PdfSettings::amyuniLibrary) and opens the driver;
  // false (no object) when either fails.
  bool Init();
  void Destroy() override;
  bool PrintReport(const std::string& report, const std::string& outputFile,
                   const std::string& extraClauses) override;

  const std::string& semaphoreFile() const { return cSemaphoreFile; }

 protected:
  bool LockSemaphore();
  void UnlockSemaphore();

  std::string cSemaphoreFile;

 private:
  host::Runtime* runtime_ = nullptr;
};

}  // namespace services
