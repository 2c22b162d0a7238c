// The distiller automation object.
#include "host/report/distiller_object.h"

#include "host/core/class_table.h"
#include "host/report/distiller.h"

namespace host::report {

// Exposes the distiller to scripts as a class with one method and one property, forwarding the
// call and keeping its error text.
HOST_DEFINE_CLASS(PdfDistillerObject, kDistillerClassName)
void PdfDistillerObject::describe(host::ClassBuilder<PdfDistillerObject>& c) {
  c.property("cLastError", &PdfDistillerObject::cLastError)
      .method("FileToPDF", &PdfDistillerObject::FileToPDF);
}

int PdfDistillerObject::FileToPDF(const std::string& postScriptFile, const std::string& pdfFile,
                                  const std::string& jobOptions) {
  host::Error e;
  // The full qualification is needed: inside the class, plain FileToPDF would name this method.
  int result = host::report::FileToPDF(postScriptFile, pdfFile, jobOptions, &e);
  // Assigned after each call, replacing the earlier text.
  cLastError = e.message;
  return result;
}

void registerReportClasses() { host::ClassTable::global().add<PdfDistillerObject>(); }

}  // namespace host::report
