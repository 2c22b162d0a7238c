// Printers: the printers a runtime can print to, and which one is current.
//
// The installed drivers are the PDF writer ("Acrobat PDFWriter") and the PostScript printer
// ("Apple Color LW 12/660 PS"); more can be installed. The default printer is the PDF writer
// unless set otherwise. Selecting a name that no driver answers to is a host error with a
// message and leaves the current printer as it was, so a server that asks for a missing
// printer carries on. The language's SET PRINTER TO NAME and SET PRINTER TO DEFAULT map onto
// select() and resetToDefault(); Printers::of(runtime) reaches the runtime's set.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "host/core/error.h"
#include "host/core/runtime.h"
#include "host/report/pdf_writer_driver.h"
#include "host/report/postscript_driver.h"
#include "host/report/print_driver.h"

namespace host::report {

class Printers : public host::RuntimeExtension {
 public:
  Printers();
  static Printers& of(host::Runtime& runtime) { return runtime.extension<Printers>(); }

  // Adds a driver; one of the same name is replaced.
  void install(std::unique_ptr<PrintDriver> driver);
  PrintDriver* find(std::string_view name) const;
  std::vector<std::string> names() const;

  // Makes the named printer current. Unknown name: error kErrPrinterNotInstalled,
  // "Printer 'X' is not installed", and the current printer stays.
  host::Error select(std::string_view name);
  void resetToDefault();
  PrintDriver& current() const { return *current_; }

  host::Error setDefaultPrinter(std::string_view name);
  const std::string& defaultPrinter() const { return default_; }

  PdfWriterDriver& pdfWriter() const { return *pdfWriter_; }
  PostScriptDriver& postScript() const { return *postScript_; }

 private:
  std::vector<std::unique_ptr<PrintDriver>> drivers_;
  PdfWriterDriver* pdfWriter_ = nullptr;
  PostScriptDriver* postScript_ = nullptr;
  PrintDriver* current_ = nullptr;
  std::string default_;
};

}  // namespace host::report
