// qxDistiller: PostScript, then the distiller.
#include "services/qx_pdf_distiller.h"

#include "host/core/class_table.h"
#include "host/report/distiller_object.h"
#include "host/sys/path.h"
#include "services/pdf_settings.h"

namespace services {

// Prints the report to a PostScript file in the temp directory and has the distiller object
// convert that file to the PDF.
HOST_DEFINE_CLASS(qxDistiller, "qxDistiller")
void qxDistiller::describe(host::ClassBuilder<qxDistiller>&) {}

bool qxDistiller::PrintReport(const std::string& report, const std::string& outputFile,
                              const std::string& extraClauses) {
  cErrorMsg.clear();
  host::Runtime* rt = runtime();
  if (!rt) return false;
  // Once the old output is gone, the file test at the end can be met only by a new PDF.
  deleteFile(outputFile);
  if (!selectPrinter(*rt)) return false;
  std::string printFile = uniqueTempFile(".ps");
  if (!printToPrintFile(*rt, report, extraClauses, printFile)) return false;
  // Set ahead as the message for the failure returns below, and cleared again on success.
  cErrorMsg = "Output file not created";
  if (!host::sys::fileExists(printFile)) return false;
  host::Error err;
  host::Ref<host::Object> distiller =
      host::createObject(host::report::kDistillerClassName, {}, &err);
  if (!distiller) return false;
  host::Value args[] = {host::Value(printFile), host::Value(outputFile), host::Value("")};
  host::Value result;
  if (distiller->callMethod("FileToPDF", args, result, &err) != host::CallStatus::Ok) return false;
  // Success needs both the number 1 from FileToPDF and the file itself; a 1 without a file is
  // still a failure.
  if (!result.isNumber() || result.number() != 1 || !host::sys::fileExists(outputFile))
    return false;
  cErrorMsg.clear();
  return true;
}

}  // namespace services
