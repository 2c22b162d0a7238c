// ReportClauses: the extra clauses of the report command (scope, FOR, WHILE and flags), as the
// calling code writes them after the definition's name.
//
//   [ALL | NEXT n | RECORD n | REST] [FOR expr] [WHILE expr]
//   [NOCONSOLE] [NOEJECT] [NOOPTIMIZE] [PLAIN] [SUMMARY]
//
// Keywords are case-insensitive and may be shortened to four letters. An expression runs to the
// next keyword that stands outside quotes, brackets and parentheses.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include "host/core/error.h"

namespace host::report {

enum class Scope { All, Next, Record, Rest };

struct ReportClauses {
  Scope scope = Scope::All;
  int64_t scopeCount = 0;  // NEXT n, RECORD n
  std::string forCondition;
  std::string whileCondition;
  bool noEject = false;      // no form feed after the last page (no effect on PDF and PostScript)
  bool plain = false;        // the page header on the first page only
  bool summaryOnly = false;  // no detail bands
};

struct ClausesResult {
  std::optional<ReportClauses> clauses;
  host::Error error;
};

ClausesResult parseReportClauses(std::string_view text);

}  // namespace host::report
