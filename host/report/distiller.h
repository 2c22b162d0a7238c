// Distiller: converts a PostScript file to PDF with Ghostscript's pdfwrite device.
//
// Ghostscript runs as a child process with an argument vector (never through a shell), in its
// SAFER mode, with both file names made absolute so that neither can read as an option or an
// output pipe; "%" in the output name is escaped, since Ghostscript reads it as a page-number
// pattern. The PDF is written under a temporary name and renamed onto the target on success.
#pragma once
#include <string>
#include <string_view>
#include "host/core/error.h"

namespace host::report {

struct DistillerOptions {
  std::string program = "gs";  // looked up on PATH unless it holds a "/"
  int timeoutSeconds = 120;    // a conversion that runs longer is stopped and fails
};

// Job options: empty for the defaults, or one of the preset names "screen", "ebook",
// "printer", "prepress", "default". Anything else fails without starting Ghostscript.
host::Error distillToPdf(std::string_view postScriptFile, std::string_view pdfFile,
                         std::string_view jobOptions, const DistillerOptions& options = {});

// The automation-style call: 1 on success, 0 on failure (the error then in *error).
int FileToPDF(std::string_view postScriptFile, std::string_view pdfFile,
              std::string_view jobOptions, host::Error* error = nullptr);

}  // namespace host::report
