// Driver of the declarative language cases: every *.test file in cases/ holds programs with
// the output or the error number they must give.
//
// File format:
//   === case name
//   @limit depth=N | text=N | array=N | budget=MS     (optional settings of the run)
//   source lines ...
//   --- output                                         (expected output of ? and ??), or
//   --- error N [line L]                               (the run must fail with error N, at L)
//   expected lines ...
// Expected output is compared after trailing blanks and line ends are dropped from the whole.
#include <gtest/gtest.h>

#include <sstream>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "tests/support/case_file.h"

namespace {

struct Case : varnex::testing::CaseText {
  host::lang::LanguageSettings limits;
};

// The "@limit depth=N text=N array=N budget=MS" directives.
void PrintTo(const Case& c, std::ostream* os) { varnex::testing::PrintTo(c, os); }

std::vector<Case> loadCases() {
  std::vector<Case> cases;
  for (auto& text : varnex::testing::readCaseFiles(LANG_CASES_DIR)) {
    Case c;
    static_cast<varnex::testing::CaseText&>(c) = std::move(text);
    for (const std::string& d : c.directives) {
      if (d.rfind("limit ", 0) != 0) continue;
      std::istringstream ss(d.substr(6));
      for (std::string kv; ss >> kv;) {
        auto eq = kv.find('=');
        std::string k = kv.substr(0, eq);
        long v = std::stol(kv.substr(eq + 1));
        if (k == "depth")
          c.limits.maxCallDepth = int(v);
        else if (k == "text")
          c.limits.maxTextLength = size_t(v);
        else if (k == "array")
          c.limits.maxArrayElements = size_t(v);
        else if (k == "budget")
          c.limits.timeBudget = std::chrono::milliseconds(v);
      }
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

std::string trimEnd(std::string s) { return varnex::testing::comparableOutput(std::move(s)); }

class LangCase : public testing::TestWithParam<Case> {};

TEST_P(LangCase, Runs) {
  const Case& c = GetParam();
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  std::string out;
  host::lang::setOutput(rt, [&](std::string_view s) { out += s; });
  host::lang::languageSettings(rt) = c.limits;
  host::Value result;
  host::Error err;
  bool ok = host::lang::runCode(rt, c.source, result, err);
  SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + " " + c.name);
  if (c.error) {
    EXPECT_FALSE(ok) << "expected error " << c.error << ", got output:\n" << out;
    EXPECT_EQ(err.number, c.error)
        << err.message << " (line " << err.line << ": " << err.code << ")";
    if (c.errorLine) {
      EXPECT_EQ(err.line, c.errorLine) << err.message;
    }
    if (!c.expected.empty()) {
      EXPECT_EQ(trimEnd(out), trimEnd(c.expected));
    }
  } else {
    EXPECT_TRUE(ok) << "error " << err.number << ": " << err.message << " at line " << err.line
                    << ": " << err.code;
    EXPECT_EQ(trimEnd(out), trimEnd(c.expected));
  }
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
  return varnex::testing::caseTestName(info.param, info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, LangCase, testing::ValuesIn(loadCases()), caseName);

}  // namespace
