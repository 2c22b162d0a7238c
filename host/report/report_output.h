// Writing a laid-out report as a PDF or PostScript file, all or nothing.
//
// The document is written under a temporary name in the target's directory and renamed onto the
// target only when cairo reports success, so a failed run never leaves a partial file behind
// (and an existing file of that name stays as it was).
#pragma once
#include <string_view>
#include "host/core/error.h"
#include "host/report/page_layout.h"

namespace host::report {

enum class OutputKind { Pdf, PostScript };

host::Error writeReportFile(const LaidOutReport& report, OutputKind kind, std::string_view path);

}  // namespace host::report
