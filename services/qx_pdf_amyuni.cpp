// qxPDFAmyuni: the Amyuni printer with its file-name options, under the PDF semaphore.
#include "services/qx_pdf_amyuni.h"

#include "host/data/data_session.h"
#include "host/report/printers.h"
#include "host/sys/path.h"
#include "services/pdf_amyuni_library.h"
#include "services/pdf_semaphore.h"
#include "services/pdf_settings.h"
#include "services/report_print.h"

namespace services {
namespace {

// Deleting the old output file is retried this often, 100 ms apart, before giving up.
constexpr int kDeleteAttempts = 50;

}  // namespace

HOST_DEFINE_CLASS(qxPDFAmyuni, "qxPDFAmyuni")
void qxPDFAmyuni::describe(host::ClassBuilder<qxPDFAmyuni>& c) {
  c.property("oPDF", &qxPDFAmyuni::oPDF)
      .property("nTimeout", &qxPDFAmyuni::nTimeout)
      .property("cTempOutputFile", &qxPDFAmyuni::cTempOutputFile)
      .method("Init", &qxPDFAmyuni::Init)
      .method("Destroy", &qxPDFAmyuni::Destroy);
}

// tempFile("qxPDF") is also the semaphore name of qxPDF, so both classes wait for one another.
qxPDFAmyuni::qxPDFAmyuni() : cSemaphoreFile(tempFile("qxPDF")) {
  cPrinterDriver = "Amyuni PDF Converter";
}

bool qxPDFAmyuni::Init() {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return false;
  host::Error err;
  if (!loadAmyuniLibrary(*rt, pdfSettings(*rt).amyuniLibrary, err)) {
    cErrorMsg = err.message;
    return false;
  }
  // Set as soon as the library is loaded, because Destroy does nothing while runtime_ is null.
  runtime_ = rt;
  oPDF = DriverInit(*rt, cPrinterDriver);
  return oPDF != 0;
}

// Makes up to nTimeout tries with a notice and a pause after each failure, then one last try. With
// nTimeout 2 that is three tries and two pauses; with 0 it is a single try. The selected work area
// is put back whatever the result.
bool qxPDFAmyuni::LockSemaphore() {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return false;
  PdfSemaphore semaphore(cSemaphoreFile);
  host::data::DataSession& session = host::data::dataSession(*rt);
  int area = session.selected();
  host::Error err;
  bool locked = false;
  for (int attempt = 0; attempt < nTimeout && !locked; ++attempt) {
    locked = semaphore.tryLock(*rt, err);
    if (!locked) {
      showPdfNotice("waiting for lock");
      Sleep(pdfSettings(*rt).amyuniLockPauseMs);
    }
  }
  if (!locked) locked = semaphore.tryLock(*rt, err);
  session.select(area);
  return locked;
}

void qxPDFAmyuni::UnlockSemaphore() {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return;
  host::data::DataSession& session = host::data::dataSession(*rt);
  int area = session.selected();
  // The lock outlives the PdfSemaphore object that took it, so a new one on the same file can
  // release it.
  PdfSemaphore(cSemaphoreFile).unlock(*rt);
  session.select(area);
}

bool qxPDFAmyuni::PrintReport(const std::string& report, const std::string& outputFile,
                              const std::string& extraClauses) {
  cErrorMsg.clear();
  host::Runtime* rt = runtime();
  if (!rt) return false;
  if (!LockSemaphore()) return false;
  // Options and file name belong to the shared printer, so they are set only while the semaphore
  // is held. Each return below this point must release it.
  FileNameOptions(*rt, oPDF, kAmyuniNoPrompt | kAmyuniUseFileName | kAmyuniBroadcast);
  DefaultFileName(*rt, oPDF, host::sys::normalizeSeparators(outputFile));
  int attempt = 0;
  while (host::sys::fileExists(outputFile)) {
    if (deleteFile(outputFile)) continue;
    // Only failed deletions count: the 50th gives up, after 49 pauses or about 4.9 seconds.
    if (++attempt >= kDeleteAttempts) {
      cErrorMsg = "Can't delete the old output file " + outputFile;
      UnlockSemaphore();
      return false;
    }
    Sleep(100);
  }
  if (!selectPrinter(*rt)) {
    UnlockSemaphore();
    return false;
  }
  host::Error e = printReportOn(*rt, {report, extraClauses + " NOCONSOLE NOEJECT", ""});
  // The printer reset and the unlock come before the error test, so that a failed report does them
  // too.
  host::report::Printers::of(*rt).resetToDefault();
  UnlockSemaphore();
  if (e.failed()) {
    cErrorMsg = e.message;
    return false;
  }
  return true;
}

void qxPDFAmyuni::Destroy() {
  host::Runtime* rt = host::Runtime::current();
  // Makes a second call, or a call under another runtime, do nothing.
  if (!runtime_ || rt != runtime_) return;
  UnlockSemaphore();
  // The options are cleared and the driver ended while the library is still loaded; unloading
  // comes last.
  FileNameOptions(*rt, oPDF, 0);
  DriverEnd(*rt, oPDF);
  oPDF = 0;
  unloadAmyuniLibrary(*rt);
  runtime_ = nullptr;
}

}  // namespace services
