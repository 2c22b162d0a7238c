// Translates an index tag expression over fields into the SQLite expression its index is built on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "host/data/field.h"

namespace host::data {

// Accepts field names, UPPER LOWER ALLTRIM TRIM RTRIM LTRIM DTOS, quoted text literals, numbers,
// parentheses and + (concatenation when both sides are texts). Only SQLite's built-in functions
// appear in the result, so any SQLite tool can read and write the file.
std::optional<std::string> translateTagExpression(std::string_view expression,
                                                  const FieldList& fields, Error& err);

}  // namespace host::data
