// The printers of a runtime.
#include "host/report/printers.h"

#include <algorithm>

#include "host/core/text.h"
#include "host/report/report_errors.h"

namespace host::report {

// Owns the installed drivers and tracks the current one by pointer and the default by name. The
// constructor installs both built-in drivers, so the list is never empty and current_ always has a
// driver to point to. Lookups ignore case, and drivers are replaced but never removed.
Printers::Printers() {
  auto pdf = std::make_unique<PdfWriterDriver>();
  auto ps = std::make_unique<PostScriptDriver>();
  pdfWriter_ = pdf.get();
  postScript_ = ps.get();
  drivers_.push_back(std::move(pdf));
  drivers_.push_back(std::move(ps));
  default_ = kPdfWriterName;
  current_ = pdfWriter_;
}

void Printers::install(std::unique_ptr<PrintDriver> driver) {
  std::string name = driver->name();
  for (auto& d : drivers_)
    if (host::upper(d->name()) == host::upper(name)) {
      // The comparisons with the old driver come before the move below, which destroys it; a
      // replaced current driver hands its place to the new one.
      bool wasCurrent = current_ == d.get();
      if (d.get() == pdfWriter_) pdfWriter_ = dynamic_cast<PdfWriterDriver*>(driver.get());
      if (d.get() == postScript_) postScript_ = dynamic_cast<PostScriptDriver*>(driver.get());
      d = std::move(driver);
      if (wasCurrent) current_ = d.get();
      return;
    }
  drivers_.push_back(std::move(driver));
}

PrintDriver* Printers::find(std::string_view name) const {
  std::string wanted = host::upper(host::trim(name));
  for (auto& d : drivers_)
    if (host::upper(d->name()) == wanted) return d.get();
  return nullptr;
}

std::vector<std::string> Printers::names() const {
  std::vector<std::string> out;
  for (auto& d : drivers_) out.push_back(d->name());
  return out;
}

host::Error Printers::select(std::string_view name) {
  PrintDriver* d = find(name);
  if (!d) {
    host::Error e;
    e.number = kErrPrinterNotInstalled;
    e.message = "Printer '" + std::string(name) + "' is not installed";
    e.details = std::string(name);
    return e;
  }
  current_ = d;
  return {};
}

void Printers::resetToDefault() {
  PrintDriver* d = find(default_);
  // The first driver stands in if the default name finds none.
  current_ = d ? d : drivers_.front().get();
}

host::Error Printers::setDefaultPrinter(std::string_view name) {
  PrintDriver* d = find(name);
  if (!d) return select(name);  // the same error
  // Keeps the driver's own spelling of the name; the current printer is not touched here.
  default_ = d->name();
  return {};
}

}  // namespace host::report
