// Printing a report definition over the runtime's current table: the report command as the PDF
// classes issue it (REPORT FORM <definition> <clauses> NOCONSOLE TO PRINTER | TO FILE <file>).
#pragma once
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "host/core/runtime.h"
#include "host/report/print_driver.h"

namespace services {

struct ReportPrint {
  std::string definition;  // the definition file; ".xml" is tried when it has no extension
  std::string clauses;     // the caller's extra clauses, may be empty
  std::string printFile;   // empty: to the printer
};

// Prints through driver over the selected work area of rt's data session, with expressions in
// the caller's scope. No table in the selected work area is error 52. Returns the engine's
// error, or no error when the driver has written its output.
host::Error printReportOn(host::Runtime& rt, const ReportPrint& print,
                          host::report::PrintDriver& driver);

// The same through the runtime's current printer.
host::Error printReportOn(host::Runtime& rt, const ReportPrint& print);

// The definition file a report name stands for.
std::string reportDefinitionFile(std::string_view report);

}  // namespace services
