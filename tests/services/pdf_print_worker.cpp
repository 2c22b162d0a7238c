// A server process that prints a PDF with qxPDF, for the tests of the PDF semaphore.
//
//   pdf_print_worker print TABLE DEFINITION OUTPUT INIFILE LOG
//       prints the table's report with qxPDF through a PDF writer that takes its time and logs
//       "begin PID MS" and "end PID MS" around each document it writes; exit 0 on success
//   pdf_print_worker hold MILLISECONDS LOG
//       takes the PDF semaphore, logs "locked PID", keeps it that long, exits
// The temp directory (and with it the semaphore table) comes from TMPDIR.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "host/core/class_table.h"
#include "host/data/data_session.h"
#include "host/report/printers.h"
#include "host/sys/system.h"
#include "services/pdf_classes.h"
#include "services/pdf_semaphore.h"
#include "services/pdf_settings.h"
#include "services/qx_pdf.h"

namespace {

std::string logPath;

void logLine(const std::string& text) {
  int fd = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  std::string line = text + "\n";
  (void)!::write(fd, line.data(), line.size());
  ::close(fd);
}

long long nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

class SlowPdfWriter : public host::report::PdfWriterDriver {
 public:
  host::Error printToPrinter(const host::report::LaidOutReport& report) override {
    std::string pid = std::to_string(host::sys::processId());
    logLine("begin " + pid + " " + std::to_string(nowMs()));
    host::sys::sleepMilliseconds(700);
    host::Error e = PdfWriterDriver::printToPrinter(report);
    logLine("end " + pid + " " + std::to_string(nowMs()));
    return e;
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  rt.settings().deleted = true;
  services::registerPdfClasses();
  if (mode == "hold" && argc == 4) {
    logPath = argv[3];
    host::Error err;
    services::PdfSemaphore semaphore(services::tempFile("qxPDF"));
    if (!semaphore.lockWithin(rt, 10, err)) return 2;
    logLine("locked " + std::to_string(host::sys::processId()));
    host::sys::sleepMilliseconds(std::stoi(argv[2]));
    return 0;
  }
  if (mode != "print" || argc != 7) {
    std::fprintf(stderr, "usage: pdf_print_worker print TABLE DEFINITION OUTPUT INIFILE LOG\n");
    return 64;
  }
  logPath = argv[6];
  host::Error err;
  if (host::data::dataSession(rt).use(argv[2], {}, "members", err) == 0) {
    std::fprintf(stderr, "%s\n", err.message.c_str());
    return 3;
  }
  host::report::Printers::of(rt).install(std::make_unique<SlowPdfWriter>());
  host::Value init[] = {host::Value(argv[5])};
  host::Ref<host::Object> pdf = host::createObject("qxPDF", init, &err);
  if (!pdf) return 4;
  pdf->setProperty("nTimeout", host::Value(30));
  host::Value args[] = {host::Value(argv[3]), host::Value(argv[4])};
  host::Value result;
  pdf->callMethod("PrintReport", args, result, &err);
  if (result.isLogical() && result.logical()) return 0;
  if (auto* qx = dynamic_cast<services::qxPDF*>(pdf.get()))
    std::fprintf(stderr, "PrintReport failed: %d %s\n", qx->lastError().number,
                 qx->lastError().message.c_str());
  return 1;
}
