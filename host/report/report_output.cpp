// Writes laid-out reports through cairo's PDF and PostScript surfaces.
#include "host/report/report_output.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/report/report_errors.h"
#include "host/sys/path.h"
#include "host/sys/unique_name.h"

namespace host::report {
namespace {

// All output failures share one error number, so the reason is found only in the message. The path
// is shown as the caller gave it, not in its resolved form.
host::Error outputError(std::string_view path, const std::string& why) {
  host::Error e;
  e.number = kErrPrintOutput;
  e.message = "Cannot write the report to '" + std::string(path) + "': " + why;
  e.details = std::string(path);
  return e;
}

}  // namespace

// Draws into a temporary file and renames it at the end, so a failed run leaves an earlier report
// of that name untouched. Each error exit removes the temporary file.
host::Error writeReportFile(const LaidOutReport& report, OutputKind kind, std::string_view path) {
  std::string target = host::sys::resolvePath(path);
  std::string dir = host::sys::justPath(target);
  // The file stays in the target's directory because rename cannot cross file systems.
  std::string temp = (dir.empty() ? std::string() : host::sys::addTrailingSeparator(dir)) + "." +
                     host::sys::justFileName(target) + host::sys::uniqueName() + ".part";
  cairo_surface_t* surface =
      kind == OutputKind::Pdf
          ? cairo_pdf_surface_create(temp.c_str(), report.pageWidth(), report.pageHeight())
          : cairo_ps_surface_create(temp.c_str(), report.pageWidth(), report.pageHeight());
  // Cairo returns an error surface instead of null, so it must be destroyed here too.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::string why = cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    std::remove(temp.c_str());
    return outputError(path, why);
  }
  if (kind == OutputKind::Pdf) {
    if (!report.title().empty())
      cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, report.title().c_str());
    cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATOR, "Varnex report engine");
  } else if (!report.title().empty()) {
    // The comment has to be added before drawing starts to land in the header of the PostScript
    // file.
    std::string line = "%%Title: " + report.title();
    cairo_ps_surface_dsc_comment(surface, line.c_str());
  }
  cairo_t* cr = cairo_create(surface);
  report.draw(cr);
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  // Finishing writes out what is still buffered, so a full disk may show only in the surface
  // status read afterwards. An earlier drawing error is kept.
  cairo_surface_finish(surface);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    std::remove(temp.c_str());
    return outputError(path, cairo_status_to_string(status));
  }
  if (std::rename(temp.c_str(), target.c_str()) != 0) {
    // Read before remove, which may overwrite errno.
    std::string why = std::strerror(errno);
    std::remove(temp.c_str());
    return outputError(path, why);
  }
  return {};
}

}  // namespace host::report
