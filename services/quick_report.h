// QuickReport: a plain list of the current table's fields, and the "to string" forms of the PDF
// classes' print operations.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "host/core/runtime.h"
#include "host/data/cursor.h"

namespace services {

// A report definition listing every field of the cursor: a title with the alias, a header row
// of field names, one detail line per record, page numbers in the footer. Columns get widths
// after their fields' widths; a table too wide for portrait paper is printed landscape, and one
// too wide for that shares the width out and shortens what does not fit (with an ellipsis).
std::string quickReportDefinition(const host::data::Cursor& cursor);

// Prints the quick report of rt's current table with print(definitionFile, outputFile,
// clauses), the calling class's PrintReport. The definition is a temporary file, removed
// afterwards. False with *error set when there is no table or the definition cannot be written.
using PrintReportCall = std::function<bool(
    const std::string& definitionFile, const std::string& outputFile, const std::string& clauses)>;
bool quickReport(host::Runtime& rt, const std::string& outputFile, const std::string& clauses,
                 const PrintReportCall& print, std::string* error);

// Runs print(file) on the file, then reads it whole and deletes it, also on failure: the
// document's bytes, or the empty text when print returned false or the file cannot be read.
std::string printToString(const std::string& file,
                          const std::function<bool(const std::string& file)>& print);

}  // namespace services
