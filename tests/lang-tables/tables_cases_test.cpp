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

namespace {

namespace fs = std::filesystem;

struct Case {
  std::string file, name, source, expected;
  int line = 0;
  int error = 0;
  std::vector<std::string> settings;
};

std::string trimEnd(std::string s) {
  for (size_t p; (p = s.find("\r\n")) != std::string::npos;) s.erase(p, 1);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  // Trailing blanks of each line do not count either (padded fields).
  std::string out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    out += l + "\n";
  }
  if (!out.empty()) out.pop_back();
  return out;
}

std::vector<Case> loadCases() {
  std::vector<Case> cases;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(LANG_TABLES_CASES_DIR))
    if (e.path().extension() == ".test") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path);
    std::string line;
    Case* cur = nullptr;
    bool inExpected = false;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      if (line.rfind("=== ", 0) == 0) {
        cases.push_back({});
        cur = &cases.back();
        cur->file = path.filename().string();
        cur->name = line.substr(4);
        cur->line = lineNo;
        inExpected = false;
        continue;
      }
      if (!cur) continue;
      if (!inExpected && line.rfind("@set ", 0) == 0) {
        std::istringstream ss(line.substr(5));
        for (std::string w; ss >> w;) cur->settings.push_back(w);
        continue;
      }
      if (line.rfind("--- output", 0) == 0) {
        inExpected = true;
        continue;
      }
      if (line.rfind("--- error ", 0) == 0) {
        inExpected = true;
        cur->error = std::stoi(line.substr(10));
        continue;
      }
      (inExpected ? cur->expected : cur->source) += line + "\n";
    }
  }
  return cases;
}

class TableCase : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("lang_tables_" + std::to_string(::getpid()) + "_" +
                                        std::to_string(counter_++));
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
      EXPECT_EQ(err.number, c.error) << err.message << " (line " << err.line << ": " << err.code << ")";
      if (!c.expected.empty()) {
        EXPECT_EQ(trimEnd(out), trimEnd(c.expected));
      }
    } else {
      EXPECT_TRUE(ok) << "error " << err.number << ": " << err.message << " at line " << err.line << ": "
                      << err.code << " [" << err.details << "]";
      EXPECT_EQ(trimEnd(out), trimEnd(c.expected));
    }
  }
}

std::string caseName(const testing::TestParamInfo<Case>& info) {
  std::string n = info.param.file.substr(0, info.param.file.find('.')) + "_" + info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableCase, testing::ValuesIn(loadCases()), caseName);

}  // namespace
