// Reading declarative case files.
#include "tests/support/case_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace varnex::testing {

std::vector<CaseText> readCaseFiles(const std::string& dir) {
  std::vector<CaseText> cases;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".test") files.push_back(e.path());
  // Directory iteration comes in no set order, so the sort keeps the cases in the same sequence
  // from run to run.
  std::sort(files.begin(), files.end());
  for (const auto& path : files) {
    std::ifstream in(path);
    std::string line;
    CaseText* cur = nullptr;
    bool inExpected = false;
    int lineNo = 0;
    while (std::getline(in, line)) {
      ++lineNo;
      if (line.rfind("=== ", 0) == 0) {
        cases.push_back({});
        // The pointer is taken again after each push_back, because growing the vector may move its
        // elements. It starts null for each file, so lines above the first "=== " are skipped.
        cur = &cases.back();
        cur->file = path.filename().string();
        cur->name = line.substr(4);
        cur->line = lineNo;
        inExpected = false;
        continue;
      }
      if (!cur) continue;
      // Directives count only while the source is still empty. Even a blank line is stored as "\n"
      // and ends them, so a later line starting with "@" is source.
      if (!inExpected && cur->source.empty() && line.rfind('@', 0) == 0) {
        cur->directives.push_back(line.substr(1));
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

std::string comparableOutput(std::string s, bool eachLine) {
  for (size_t p; (p = s.find("\r\n")) != std::string::npos;) s.erase(p, 1);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  if (!eachLine) return s;
  std::string out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    out += l + "\n";
  }
  // Drops the line end the loop added after the last line. With eachLine, "a \r\nb \n" becomes
  // "a\nb"; without it, the inner blank stays and the result is "a \nb".
  if (!out.empty()) out.pop_back();
  return out;
}

// GoogleTest names allow just letters, digits and underscores, so other characters become "_".
// File "loops.test", name "for each" and index 3 give "loops_for_each_3"; the index separates
// names that end up alike.
std::string caseTestName(const CaseText& c, size_t index) {
  std::string n = c.file.substr(0, c.file.find('.')) + "_" + c.name;
  for (char& ch : n)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n + "_" + std::to_string(index);
}

}  // namespace varnex::testing
