// qxPDF40: the PDF writer's older print-file naming, and the hand-over on the older family.
#include "services/qx_pdf40.h"

#include "host/core/class_table.h"
#include "host/report/printers.h"
#include "host/sys/machine_settings.h"
#include "host/sys/path.h"
#include "services/pdf_settings.h"
#include "services/qx_pdf.h"

namespace services {

// Prints to a print file and collects the PDF named after it with ".pdf" added, switching the
// driver's naming mode for that one print. Init fixes the route: on Win9x PrintReport forwards to
// a qxPDF object, otherwise it uses the helpers inherited from qxPDF50. The inherited to-string
// and quick-report methods call the virtual PrintReport, so they follow the same route.
HOST_DEFINE_CLASS(qxPDF40, "qxPDF40")
void qxPDF40::describe(host::ClassBuilder<qxPDF40>& c) { c.method("Init", &qxPDF40::Init); }

bool qxPDF40::Init() {
  host::Runtime* rt = host::Runtime::current();
  if (rt && pdfSettings(*rt).family == WindowsFamily::Win9x) {
    lWin95 = true;
    host::Value args[] = {host::Value("WIN95")};
    oOldqxPDF = host::createObject("qxPDF", args);
    return true;
  }
  host::sys::writeRegistryString(host::sys::RegistryRoot::CurrentUser,
                                 "Software\\Adobe\\Acrobat PDFWriter", "bExecViewer", "0");
  return true;
}

bool qxPDF40::PrintReport(const std::string& report, const std::string& outputFile,
                          const std::string& extraClauses) {
  if (lWin95) {
    // The cast gives null for an empty reference as well as for another class, and both end in
    // false.
    auto* old = dynamic_cast<qxPDF*>(oOldqxPDF.get());
    return old && old->PrintReport(report, outputFile, extraClauses);
  }
  cErrorMsg.clear();
  host::Runtime* rt = runtime();
  if (!rt) return false;
  deleteFile(outputFile);
  if (!selectPrinter(*rt)) return false;
  std::string printFile = uniqueTempFile(".ps");
  auto* writer = dynamic_cast<host::report::PdfWriterDriver*>(
      host::report::Printers::of(*rt).find(host::report::kPdfWriterName));
  using Naming = host::report::PdfWriterDriver::PrintFileNaming;
  Naming naming = writer ? writer->printFileNaming() : Naming::ChangeExtension;
  if (writer) writer->setPrintFileNaming(Naming::AppendExtension);
  bool printed = printToPrintFile(*rt, report, extraClauses, printFile);
  // Restored before the result is tested, so a failed print cannot leave AppendExtension set for a
  // qxPDF50, which looks for x.pdf.
  if (writer) writer->setPrintFileNaming(naming);
  deleteFile(printFile);
  if (!printed) return false;
  return moveDriverOutput(printFile + ".pdf", outputFile);
}

}  // namespace services
