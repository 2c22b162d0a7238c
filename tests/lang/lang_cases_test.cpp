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

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/core/runtime.h"
#include "host/lang/lang.h"

namespace {

struct Case {
  std::string file, name, source, expected;
  int line = 0;
  int error = 0;
  int errorLine = 0;
  host::lang::LanguageSettings limits;
};

// Line ends are compared as LF (text blocks write CR LF).
std::string trimEnd(std::string s) {
  for (size_t p; (p = s.find("\r\n")) != std::string::npos;) s.erase(p, 1);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

std::vector<Case> loadCases() {
  std::vector<Case> cases;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(LANG_CASES_DIR))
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
      if (!inExpected && line.rfind("@limit ", 0) == 0) {
        std::istringstream ss(line.substr(7));
        std::string kv;
        while (ss >> kv) {
          auto eq = kv.find('=');
          std::string k = kv.substr(0, eq);
          long v = std::stol(kv.substr(eq + 1));
          if (k == "depth") cur->limits.maxCallDepth = int(v);
          else if (k == "text") cur->limits.maxTextLength = size_t(v);
          else if (k == "array") cur->limits.maxArrayElements = size_t(v);
          else if (k == "budget") cur->limits.timeBudget = std::chrono::milliseconds(v);
        }
        continue;
      }
      if (line.rfind("--- output", 0) == 0) {
        inExpected = true;
        continue;
      }
      if (line.rfind("--- error ", 0) == 0) {
        inExpected = true;
        std::istringstream spec(line.substr(10));
        std::string word;
        spec >> cur->error;
        if (spec >> word && word == "line") spec >> cur->errorLine;
        continue;
      }
      (inExpected ? cur->expected : cur->source) += line + "\n";
    }
  }
  return cases;
}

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
    EXPECT_EQ(err.number, c.error) << err.message << " (line " << err.line << ": " << err.code << ")";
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
  std::string n = info.param.file.substr(0, info.param.file.find('.')) + "_" + info.param.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Cases, LangCase, testing::ValuesIn(loadCases()), caseName);

}  // namespace
