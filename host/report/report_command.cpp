// The report command.
#include "host/report/report_command.h"

#include <algorithm>

#include "host/report/report_clauses.h"
#include "host/report/report_definition.h"
#include "host/report/report_engine.h"
#include "host/report/report_errors.h"

namespace host::report {

// Runs one report from definition to output: load, parse the clauses, fit the paper to the
// printer, lay out, then print. The first step that fails puts its error in the outcome and ends
// the run, so bad clauses are reported before any layout starts. Page and record counts are filled
// in only after the output succeeded.
ReportOutcome printReport(const ReportRequest& request, PrintDriver& printer,
                          ReportDataSource& data, ExpressionEvaluator& evaluator) {
  ReportOutcome outcome;
  DefinitionResult def = loadReportDefinition(request.definitionFile);
  if (def.error.failed()) {
    outcome.error = def.error;
    return outcome;
  }
  ClausesResult clauses = parseReportClauses(request.clauses);
  if (clauses.error.failed()) {
    outcome.error = clauses.error;
    return outcome;
  }
  if (std::optional<bool> landscape = printer.landscape()) {
    ReportDefinition& d = *def.definition;
    bool isLandscape = d.pageWidth > d.pageHeight;
    // Only the paper sides swap, so 595 x 842 becomes 842 x 595 while margins and bands keep their
    // sizes.
    if (*landscape != isLandscape) std::swap(d.pageWidth, d.pageHeight);
    double body =
        d.pageHeight - d.marginTop - d.marginBottom - d.pageHeader.height - d.pageFooter.height;
    // A page turned to landscape is lower: at 595 high, with margins of 40 each, a header of 300
    // and a footer of 215, body is 0 and is refused, though a height of 842 would have left 247.
    if (body <= 0) {
      outcome.error.number = kErrReportDefinition;
      outcome.error.message = "Report definition '" + request.definitionFile +
                              "': the page header and footer leave no room on " +
                              (*landscape ? "landscape" : "portrait") + " paper";
      outcome.error.details = request.definitionFile;
      return outcome;
    }
  }
  LayoutResult laid = layoutReport(*def.definition, *clauses.clauses, data, evaluator);
  if (laid.error.failed()) {
    outcome.error = laid.error;
    return outcome;
  }
  outcome.error = request.printFile.empty() ? printer.printToPrinter(*laid.report)
                                            : printer.printToFile(*laid.report, request.printFile);
  if (!outcome.error.failed()) {
    outcome.pages = int(laid.report->pages().size());
    outcome.records = laid.recordsPrinted;
  }
  return outcome;
}

}  // namespace host::report
