// Error numbers of the report engine and the print drivers (listed in docs/reports.md).
#pragma once

namespace host::report {

enum ReportErrorNumber : int {
  kErrReportDefinition = 2001,     // the definition file breaks the format
  kErrPrinterNotInstalled = 2002,  // no printer of that name
  kErrPrintOutput = 2003,          // the output file cannot be written
  kErrReportClauses = 2004,        // the extra clauses of the report command do not parse
  kErrDistiller = 2005,            // PostScript could not be converted to PDF
};

}  // namespace host::report
