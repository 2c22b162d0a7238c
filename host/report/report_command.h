// printReport: the report command — print a definition over a data source through a printer.
//
//   REPORT FORM <definition> [clauses] NOCONSOLE TO PRINTER      -> printFile empty
//   REPORT FORM <definition> [clauses] NOCONSOLE TO FILE <file>  -> printFile set
//
// The definition is read and checked, the clauses parsed, every expression compiled and the
// report laid out before the driver writes anything; any failure returns its error and leaves
// no output file. The language's REPORT FORM statement builds a ReportRequest with a data
// source over the selected work area and an evaluator in the caller's scope.
#pragma once
#include <string>
#include "host/core/error.h"
#include "host/report/expression_evaluator.h"
#include "host/report/print_driver.h"
#include "host/report/report_data_source.h"

namespace host::report {

struct ReportRequest {
  std::string definitionFile;
  std::string clauses;    // extra clauses as the caller writes them, may be empty
  std::string printFile;  // empty: to the printer
};

struct ReportOutcome {
  host::Error error;
  int pages = 0;
  int64_t records = 0;
};

ReportOutcome printReport(const ReportRequest& request, PrintDriver& printer,
                          ReportDataSource& data, ExpressionEvaluator& evaluator);

}  // namespace host::report
