// qxActivePDF: printing through the activePDF server object.
#include "services/qx_active_pdf.h"

#include <unistd.h>

#include "host/core/class_table.h"
#include "host/core/text.h"
#include "host/sys/path.h"
#include "services/pdf_active_server.h"
#include "services/pdf_settings.h"
#include "services/report_print.h"

namespace services {
namespace {

// A call that cannot be carried out comes back as the number -1, so PrintReport can test one value
// for both kinds of failure: whatever is not the number 0 from StartPrinting stops the print.
host::Value call(host::Object& o, std::string_view method, std::span<host::Value> args = {}) {
  host::Value result;
  host::Error err;
  if (o.callMethod(method, args, result, &err) != host::CallStatus::Ok) return host::Value(-1);
  return result;
}

std::string currentDirectory() {
  char buf[4096];
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

}  // namespace

HOST_DEFINE_CLASS(qxActivePDF, "qxActivePDF")
void qxActivePDF::describe(host::ClassBuilder<qxActivePDF>& c) {
  c.property("oPDF", &qxActivePDF::oPDF)
      .property("nTimeout", &qxActivePDF::nTimeout)
      .property("cTempOutputFile", &qxActivePDF::cTempOutputFile)
      .method("Init", &qxActivePDF::Init)
      .method("Destroy", &qxActivePDF::Destroy)
      .rawMethod(
          "SetLandscapeMode",
          [](qxActivePDF& self, std::span<host::Value> args, host::Value& result, host::Error&) {
            // Without an argument, or with one that is not logical, the mode is landscape; only an
            // explicit false sets Orientation back to 1.
            self.SetLandscapeMode(args.empty() || !args[0].isLogical() || args[0].logical());
            result = host::Value(true);
            return true;
          },
          1);
}

bool qxActivePDF::Init() {
  host::Error err;
  oPDF = host::createObject(kActivePdfClassName, {}, &err);
  // oPDF stays null here, and PrintReport then refuses with the same -1 text that a failed
  // StartPrinting call gives.
  if (!oPDF) cErrorMsg = err.message;
  return bool(oPDF);
}

void qxActivePDF::Destroy() { oPDF.reset(); }

void qxActivePDF::SetLandscapeMode(bool landscape) {
  if (oPDF) oPDF->setProperty("Orientation", host::Value(landscape ? 2 : 1));
}

bool qxActivePDF::PrintReport(const std::string& report, const std::string& outputFile,
                              const std::string& extraClauses) {
  cErrorMsg.clear();
  host::Runtime* rt = runtime();
  if (!rt) return false;
  if (!oPDF) {
    cErrorMsg = "PDF StartPrinting() Error# -1";
    return false;
  }
  // The directory check, the deletion and the two names given to the server all use this
  // lowercased path, so they agree on one file.
  std::string output = host::lower(outputFile);
  std::string dir = host::sys::justPath(output);
  if (dir.empty()) dir = currentDirectory();
  // A directory without a drive is tried on the current drive; this host has one root, so
  // that is the same directory.
  if (!host::sys::directoryExists(dir)) {
    cErrorMsg = "Can't find PDF output directory: " + dir;
    return false;
  }
  oPDF->setProperty("OutputDirectory", host::Value(host::sys::addTrailingSeparator(dir)));
  oPDF->setProperty("NewDocumentName", host::Value(host::sys::justFileName(output)));
  // An earlier document of this name is removed before printing starts, so that it is not taken
  // for the new one.
  deleteFile(output);
  oPDF->setProperty("UseStaticPool", host::Value(true));
  host::Value started = call(*oPDF, "StartPrinting");
  if (!started.isNumber() || started.number() != 0) {
    cErrorMsg = "PDF StartPrinting() Error# " + started.text();
    return false;
  }
  call(*oPDF, "SetPrinterAsDefault");
  // The print error is kept instead of returned at once: the server has started, and Wait and
  // StopPrinting must follow also when the report fails.
  host::Error e = printReportOn(*rt, {report, extraClauses + " NOCONSOLE", ""});
  host::Value seconds[] = {host::Value(8)};
  call(*oPDF, "Wait", seconds);
  call(*oPDF, "StopPrinting");
  if (e.failed()) {
    cErrorMsg = e.message;
    return false;
  }
  return true;
}

}  // namespace services
