// Copies a cursor to a spreadsheet file: Excel 5 (BIFF5) in an OLE2 compound file.
#pragma once

#include <string>

#include "host/core/error.h"
#include "host/data/cursor.h"

namespace host::data {

// One worksheet named after the cursor's alias: a header row of field names, then one row per
// visible record in the current order. Numbers are number cells, dates and date-times number
// cells with a date format, logicals boolean cells, texts (right-trimmed) label cells; null and
// empty dates are blank. Limits of the format: 16,383 records, 256 fields, 255 bytes of text per
// cell (longer texts are cut). The record pointer is left where it was.
bool exportSpreadsheet(Cursor& c, const std::string& path, Error& err);

}  // namespace host::data
