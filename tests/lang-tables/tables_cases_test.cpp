// Driver of the table cases: every *.test file in cases/ holds programs that run with the table
// engine attached, each in a fresh temporary directory (the current directory of the run), with
// the output or the error number they must give.
//
// File format:
//   === case name
//   @set exact | deleted | shared                     (optional settings of the run)
//   source lines ...
//   --- output                                         (expected output of ? and ??), or
//   --- error N                                        (the run must fail with error N)
//   expected lines ...
// Expected output is compared after trailing blanks and line ends are dropped from the whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/core/runtime.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "tests/support/case_file.h"

namespace {

namespace fs = std::filesystem;

// The "@set exact | deleted | shared" directives name settings of the run.
struct Case : varnex::testing::CaseText {
  std::vector<std::string> settings;
};

void PrintTo(const Case& c, std::ostream* os) { varnex::testing::PrintTo(c, os); }

std::vector<Case> loadCases() {
  std::vector<Case> cases;
  for (auto& text : varnex::testing::readCaseFiles(LANG_TABLES_CASES_DIR)) {
    Case c;
    static_cast<varnex::testing::CaseText&>(c) = std::move(text);
    for (const std::string& d : c.directives) {
      if (d.rfind("set ", 0) != 0) continue;
      std::istringstream ss(d.substr(4));
      for (std::string w; ss >> w;) c.settings.push_back(w);
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

// Trailing blanks of each line do not count either (padded fields).
std::string trimEnd(std::string s) { return varnex::testing::comparableOutput(std::move(s), true); }

class TableCase : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = fs::temp_directory_path() /
           ("lang_tables_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(saved_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path saved_, dir_;
  static inline int counter_ = 0;
};

TEST_P(TableCase, Runs) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.file + ":" + std::to_string(c.line) + " " + c.name);
  std::string out;
  {
    host::Runtime rt;
    host::RuntimeScope scope(rt);
    for (const std::string& s : c.settings) {
      if (s == "exact") rt.settings().exact = true;
      if (s == "deleted") rt.settings().deleted = true;
      if (s == "shared") rt.settings().exclusive = false;
    }
    host::lang::attachTableEngine(rt);
    host::lang::setOutput(rt, [&](std::string_view s) { out += s; });
    host::Value result;
    host::Error err;
    bool ok = host::lang::runCode(rt, c.source, result, err);
    if (c.error) {
      EXPECT_FALSE(ok) << "expected error " << c.error << ", got output:\n" << out;
      EXPECT_EQ(err.number, c.error)
          << err.message << " (line " << err.line << ": " << err.code << ")";
      if (!c.expected.empty()) {
        EXPECT_EQ(trimEnd(out), trimEnd(c.expected));
      }
    } else {
      EXPECT_TRUE(ok) << "error " << err.number << ": " << err.message << " at line " << err.line
                      << ": " << err.code << " [" << err.details << "]";
      EXPECT_EQ(trimEnd(out), trimEnd(c.expected));
    }
  }
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
  return varnex::testing::caseTestName(info.param, info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableCase, testing::ValuesIn(loadCases()), caseName);

}  // namespace
