// PrintDriver: one printer of the machine, as the report command prints through it.
//
// A report goes either "to the printer" (the driver decides where its output lands, as a real
// device would) or "to a print file" named by the caller (the driver writes what its device
// would receive into that file, or, for a PDF writer, the PDF next to it).
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include "host/core/error.h"
#include "host/report/page_layout.h"

namespace host::report {

class PrintDriver {
 public:
  virtual ~PrintDriver() = default;
  // The printer name it is selected by (compared without regard to case).
  virtual std::string name() const = 0;
  virtual host::Error printToFile(const LaidOutReport& report, std::string_view printFile) = 0;
  virtual host::Error printToPrinter(const LaidOutReport& report) = 0;
  // true when the driver is set to landscape paper: the report is then laid out with the long
  // side across. nullopt leaves the definition's orientation.
  virtual std::optional<bool> landscape() const { return std::nullopt; }
};

}  // namespace host::report
