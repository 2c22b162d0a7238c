// The report command over the current table.
#include "services/report_print.h"

#include "host/data/data_errors.h"
#include "host/data/data_session.h"
#include "host/report/printers.h"
#include "host/report/report_command.h"
#include "host/sys/path.h"
#include "services/report_print_evaluator.h"
#include "services/report_print_source.h"

namespace services {

// Prints a report definition over the selected table: the name becomes a file, the cursor the
// record source, the host language the evaluator, and the engine writes through the driver. The
// extension is added only when the name has none and no such file exists, so invoice becomes
// invoice.xml.
std::string reportDefinitionFile(std::string_view report) {
  std::string file(report);
  if (host::sys::justExtension(file).empty() && !host::sys::fileExists(file)) file += ".xml";
  return file;
}

host::Error printReportOn(host::Runtime& rt, const ReportPrint& print,
                          host::report::PrintDriver& driver) {
  host::RuntimeScope scope(rt);
  auto& session = host::data::dataSession(rt);
  host::data::Cursor* cursor = session.current();
  if (!cursor)
    return host::data::dataError(host::data::kErrNoTable,
                                 "No table is open in the current work area.");
  // Source and evaluator borrow the cursor and session and live for this call only; the report's
  // variables go with the evaluator.
  WorkAreaDataSource source(*cursor);
  LanguageEvaluator evaluator(rt, session);
  host::report::ReportRequest request;
  request.definitionFile = reportDefinitionFile(print.definition);
  request.clauses = print.clauses;
  request.printFile = print.printFile;
  return host::report::printReport(request, driver, source, evaluator).error;
}

host::Error printReportOn(host::Runtime& rt, const ReportPrint& print) {
  return printReportOn(rt, print, host::report::Printers::of(rt).current());
}

}  // namespace services
