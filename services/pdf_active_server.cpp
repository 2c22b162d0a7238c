// The activePDF server object and its printer.
#include "services/pdf_active_server.h"

#include "host/report/printers.h"
#include "host/report/report_errors.h"
#include "host/report/report_output.h"
#include "host/sys/path.h"

namespace services {
namespace {

// Sends documents printed to the activePDF printer into one target PDF file per session. The
// server object and its driver share a session record: StartPrinting fills in the target path and
// orientation and installs a driver holding the same record. A later print reaches printToPrinter,
// which writes the target and sets the written flag that Wait reads. StopPrinting only clears the
// started flag, so a driver that is still installed refuses documents from then on.
// SetPrinterAsDefault works by printer name and belongs after StartPrinting.
class ActivePdfDriver : public host::report::PrintDriver {
 public:
  explicit ActivePdfDriver(std::shared_ptr<ActivePdfSession> s) : session_(std::move(s)) {}
  std::string name() const override { return kActivePdfPrinterName; }
  // The caller's path is used here, not the session's target. The session is neither checked nor
  // marked as written, so Wait does not count such a document.
  host::Error printToFile(const host::report::LaidOutReport& report,
                          std::string_view printFile) override {
    return host::report::writeReportFile(report, host::report::OutputKind::Pdf, printFile);
  }
  host::Error printToPrinter(const host::report::LaidOutReport& report) override {
    if (!session_->started) {
      host::Error e;
      e.number = host::report::kErrPrintOutput;
      e.message = std::string(kActivePdfPrinterName) + ": no print session is started";
      return e;
    }
    host::Error e =
        host::report::writeReportFile(report, host::report::OutputKind::Pdf, session_->target);
    // Set only on success, so after a failed first print Wait still returns 1. A failure after an
    // earlier success leaves the flag true.
    if (!e.failed()) session_->written = true;
    return e;
  }
  // Any orientation other than 2, including 0, answers false rather than an empty optional.
  std::optional<bool> landscape() const override { return session_->orientation == 2; }

 private:
  std::shared_ptr<ActivePdfSession> session_;
};

}  // namespace

HOST_DEFINE_CLASS(ActivePdfServer, kActivePdfClassName)
void ActivePdfServer::describe(host::ClassBuilder<ActivePdfServer>& c) {
  c.property("OutputDirectory", &ActivePdfServer::OutputDirectory)
      .property("NewDocumentName", &ActivePdfServer::NewDocumentName)
      .property("UseStaticPool", &ActivePdfServer::UseStaticPool)
      .property("Orientation", &ActivePdfServer::Orientation)
      .method("StartPrinting", &ActivePdfServer::StartPrinting)
      .method("SetPrinterAsDefault", &ActivePdfServer::SetPrinterAsDefault)
      .method("Wait", &ActivePdfServer::Wait)
      .method("StopPrinting", &ActivePdfServer::StopPrinting);
}

ActivePdfServer::ActivePdfServer() : session_(std::make_shared<ActivePdfSession>()) {}

// The checks come before any change to the session, so a call that returns 1, 2 or 3 leaves an
// earlier session running with its old target.
int ActivePdfServer::StartPrinting() {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return 3;
  if (OutputDirectory.empty() || !host::sys::directoryExists(OutputDirectory)) return 1;
  std::string name(host::sys::justFileName(NewDocumentName));
  if (name.empty()) return 2;
  // The session takes its own copy of the path and orientation, so changing the properties later
  // has no effect until the next StartPrinting.
  session_->target = host::sys::resolvePath(OutputDirectory) + "/" + name;
  session_->orientation = Orientation;
  session_->written = false;
  session_->started = true;
  host::report::Printers::of(*rt).install(std::make_unique<ActivePdfDriver>(session_));
  return 0;
}

bool ActivePdfServer::SetPrinterAsDefault() {
  host::Runtime* rt = host::Runtime::current();
  if (!rt) return false;
  auto& printers = host::report::Printers::of(*rt);
  if (printers.setDefaultPrinter(kActivePdfPrinterName).failed()) return false;
  return !printers.select(kActivePdfPrinterName).failed();
}

int ActivePdfServer::Wait(double) { return session_->written ? 0 : 1; }

bool ActivePdfServer::StopPrinting() {
  // The written flag stays as it is, so Wait still gives the right answer after the session has
  // ended.
  session_->started = false;
  return true;
}

}  // namespace services
