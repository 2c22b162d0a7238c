// PdfDistillerObject: the distiller as the automation object "pdfDistiller.PDFDistiller.1",
// which scripts and the PDF classes create by name and call FileToPDF(ps, pdf, jobOptions) on
// (1 on success, 0 on failure; the reason is kept in cLastError).
#pragma once
#include <string>
#include "host/core/class_builder.h"
#include "host/core/object.h"

namespace host::report {

inline constexpr const char* kDistillerClassName = "pdfDistiller.PDFDistiller.1";

class PdfDistillerObject : public host::Custom {
  HOST_CLASS(PdfDistillerObject, host::Custom)
 public:
  std::string cLastError;
  int FileToPDF(const std::string& postScriptFile, const std::string& pdfFile,
                const std::string& jobOptions);
};

// Adds the report layer's classes to the global class table (safe to call more than once).
void registerReportClasses();

}  // namespace host::report
