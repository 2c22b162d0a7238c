// qxPDF40: as qxPDF50, for the PDF writer's older naming, which writes the PDF under the print
// file's full name with ".pdf" appended (x.ps -> x.ps.pdf) in the temp directory.
//
// Init on the NT family writes bExecViewer = "0" under the current user's key
// "Software\Adobe\Acrobat PDFWriter" (no viewer after printing); on the older Windows family it
// creates a qxPDF (INI choice "WIN95") and hands every PrintReport to it, returning its result
// unchanged (cErrorMsg then stays empty).
#pragma once
#include "host/core/ref.h"
#include "services/qx_pdf50.h"

namespace services {

class qxPDF;

class qxPDF40 : public qxPDF50 {
  HOST_CLASS(qxPDF40, qxPDF50)
 public:
  bool Init();
  bool PrintReport(const std::string& report, const std::string& outputFile,
                   const std::string& extraClauses) override;

  bool win95() const { return lWin95; }
  const host::Ref<host::Object>& oldPdf() const { return oOldqxPDF; }

 protected:
  bool lWin95 = false;
  host::Ref<host::Object> oOldqxPDF;
};

}  // namespace services
