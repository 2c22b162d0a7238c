// Test support: declarative case files — programs beside the output or error they must give.
//
//   === case name
//   @directive words ...                 (optional, before the source; the driver reads them)
//   source lines ...
//   --- output                           (the expected output follows), or
//   --- error N [line L]                 (the run must fail with error N, at line L)
//   expected lines ...
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace varnex::testing {

struct CaseText {
  std::string file, name, source, expected;
  int line = 0;                         // of the "===" line
  int error = 0;                        // expected error number, 0 for none
  int errorLine = 0;                    // expected error line, 0 when not given
  std::vector<std::string> directives;  // "@..." lines without the "@"
};

// How test output names a case (GoogleTest finds it by argument-dependent lookup).
inline void PrintTo(const CaseText& c, std::ostream* os) {
  *os << c.file << ":" << c.line << " " << c.name;
}

// Every *.test file of dir, in name order.
std::vector<CaseText> readCaseFiles(const std::string& dir);

// Output as the cases compare it: CR LF as LF, and trailing blanks and line ends dropped from
// the whole text (and from every line when eachLine is set).
std::string comparableOutput(std::string text, bool eachLine = false);

// A test name made of the file's stem, the case name and the index.
std::string caseTestName(const CaseText& c, size_t index);

}  // namespace varnex::testing
