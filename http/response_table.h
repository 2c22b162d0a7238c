// The current table as the response's data widgets see it: a narrow view of the selected work
// area, provided by the table engine and the host language once they are wired in.
//
// The widgets (DBFPopup, IEChart) read the table from the top in its current order and filter,
// deleted records hidden, and leave the record pointer at the end. They evaluate host
// expressions against each record. That is all they need, so that is all this view offers.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "host/core/value.h"

namespace host {

class CurrentTable {
 public:
  virtual ~CurrentTable() = default;

  virtual size_t fieldCount() const = 0;
  // Name of field index (0-based), as the table defines it.
  virtual std::string fieldName(size_t index) const = 0;

  // Moves to the first visible record. False with error set when the table cannot be read.
  virtual bool goTop(Error& error) = 0;
  // True past the last visible record (at once for a table without visible records).
  virtual bool eof() const = 0;
  // Moves to the next visible record.
  virtual bool skip(Error& error) = 0;

  // Field index (0-based) of the current record.
  virtual bool field(size_t index, Value& value, Error& error) const = 0;
  // Evaluates a host expression against the current record, in the calling handler's scope.
  virtual bool evaluate(std::string_view expression, Value& value, Error& error) = 0;
};

// Returns the selected work area of the current runtime, or null when no table is selected.
using CurrentTableProvider = std::function<std::unique_ptr<CurrentTable>()>;

// Installs the provider at start-up (an empty function uninstalls it).
void setCurrentTableProvider(CurrentTableProvider provider);
bool hasCurrentTableProvider();
// The selected table, or null when no table is selected or no provider is installed.
std::unique_ptr<CurrentTable> currentTable();

}  // namespace host
