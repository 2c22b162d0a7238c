// PostScriptDriver: a PostScript printer, selected by the name "Apple Color LW 12/660 PS".
//
// To a print file it writes the PostScript document into that file. To the printer it spools
// the document as a uniquely named ".ps" file into its spool directory (the temp directory's
// "varnex-spool" unless set), since this machine has no device behind it.
#pragma once
#include <string>
#include "host/report/print_driver.h"

namespace host::report {

inline constexpr const char* kPostScriptPrinterName = "Apple Color LW 12/660 PS";

class PostScriptDriver : public PrintDriver {
 public:
  std::string name() const override { return kPostScriptPrinterName; }
  host::Error printToFile(const LaidOutReport& report, std::string_view printFile) override;
  host::Error printToPrinter(const LaidOutReport& report) override;

  void setSpoolDirectory(std::string dir) { spoolDirectory_ = std::move(dir); }
  std::string spoolDirectory() const;
  // The file the last printToPrinter wrote.
  const std::string& lastSpoolFile() const { return lastSpoolFile_; }

 private:
  std::string spoolDirectory_;
  std::string lastSpoolFile_;
};

}  // namespace host::report
