// Error numbers of the table engine and helpers that build its errors with the file or field named.
#pragma once

#include <string>
#include <string_view>

#include "host/core/error.h"

namespace host::data {

enum DataError : int {
  kErrRecordOutOfRange = 5,  // GO to a record number that does not exist
  kErrFileExists = 7,
  kErrAliasNotFound = 13,
  kErrNotTable = 15,  // not a table of ours, or damaged
  kErrAliasInUse = 24,
  kErrNumericOverflow = 39,  // a number does not fit its field
  kErrNoTable = 52,          // no table is open in the work area
  kErrFieldNotFound = 47,
  kErrFileInUse = 108,  // opened exclusively by another, or open elsewhere for exclusive use
  kErrExclusiveRequired = 110,
  kErrValueTooLong = 1881,     // a text does not fit its field's width
  kErrFieldDefinition = 1880,  // a field definition that is not valid
  kErrQuery = 1810,            // a query failed (SQL error text in details)
  kErrSqlDriver = 1526,        // a SQL pass-through driver reported an error
};

// An error with its own message text; details keeps the name the message is about.
inline Error dataError(int number, std::string message, std::string_view details = {}) {
  Error e;
  e.number = number;
  e.message = std::move(message);
  e.details = std::string(details);
  return e;
}

}  // namespace host::data
