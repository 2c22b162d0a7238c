// The report engine: runs a definition over the records of a data source and lays out pages.
//
// Order of work for one run: compile every expression (fields, groups, variables, FOR and
// WHILE), so that a bad expression fails before a page exists; walk the records of the scope;
// for each record that passes FOR (and while WHILE holds) print the footers of the groups that
// ended (on the last record of the group), the headers of the groups that begin, accumulate the
// variables, and print the detail band. Bands never split across pages: a band that does not
// fit on what is left of the page goes to the next one, after the page footer. A page-reset
// variable counts a record on the page its detail band appears on.
//
// Layout does not touch any file: drivers draw the result on their own surfaces.
#pragma once
#include <memory>
#include "host/core/error.h"
#include "host/report/expression_evaluator.h"
#include "host/report/page_layout.h"
#include "host/report/report_clauses.h"
#include "host/report/report_data_source.h"
#include "host/report/report_definition.h"

namespace host::report {

struct LayoutResult {
  std::unique_ptr<LaidOutReport> report;  // null when error is set
  host::Error error;
  int64_t recordsPrinted = 0;
};

// Expression errors name the definition file, the band and the expression:
// "Report 'members.xml', band 'detail', expression 'nAmount * ': <the language's message>",
// with the language's error number, code = the expression and details = the file.
LayoutResult layoutReport(const ReportDefinition& definition, const ReportClauses& clauses,
                          ReportDataSource& data, ExpressionEvaluator& evaluator);

}  // namespace host::report
