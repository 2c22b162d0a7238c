// Runs the declarative code block cases (*.txt beside this file): source in, code table,
// diagram, listing, properties or error out; for cases that run, the result, the text-merge
// output and the error report too.
//
// Case file format. Lines before the first case are a comment. A case starts with
// "==> name"; sections start with "--- kind" and hold the lines up to the next section or case
// (blank lines at the end of a section are dropped; a line "{}" is an empty line that stays).
//   --- source          the code, its lines joined with CR LF
//   --- file NAME       a file written into the case's temp directory (lines + CR LF each)
//   --- set             "property = value" (.T. .F. numbers "text") or "Method argument"
//   --- host            "NAME = value" variables of the stand-in host; "broken NAME"
//   --- code            expected code rows "[first] text" or "[first, last] text"
//   --- diagram         expected diagram rows "line depth KIND"
//   --- listing [FROM TO] [raw]   expected GetPreProcessedCodeBlock text, lines concatenated
//   --- expect          "property = text form" after preprocessing
//   --- error           the expected message; then "code: ...", "number: N", "line: N",
//                       "method: ..." as needed. Without this section the case must succeed.
// A case with any of the sections below (or an empty "--- run") is run (Execute) on the host
// language instead of only preprocessed on the stand-in host; text merge is on, with its output
// in a file of the case.
//   --- before          statements the language runs first, in the caller's scope
//   --- result          the text form of Execute's return value, then its type letter
//   --- output          the text-merge output, lines concatenated
//   --- screen          what ? and ?? printed
//   --- values          "expression => text form" evaluated after the run
//   --- context [noHtml]  expected GetErrorContext(), lines concatenated
// In run cases the error section also takes "raw: N" and "macro: .T./.F.".
// Escapes, in every section: {CRLF} {CR} {LF} {TAB}, {DIR} (the temp directory), {} (nothing).
// In expected code rows the actual text is shown with the same escapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/core/text.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine.h"
#include "host/sys/file_io.h"
#include "host/sys/test_dir.h"
#include "script/code_block.h"
#include "script/code_block_language_host.h"
#include "script/code_block_test_host.h"

namespace varnex {
namespace {

struct Section {
  std::string kind;  // first word after "--- "
  std::string arg;   // the rest of the header line
  std::vector<std::string> lines;
};

struct Case {
  std::string file;
  std::string name;
  int line = 0;  // where "==>" stands, for failure messages
  std::vector<Section> sections;

  const Section* find(std::string_view kind) const {
    for (const Section& s : sections)
      if (s.kind == kind) return &s;
    return nullptr;
  }
  bool runs() const {
    for (const char* kind : {"run", "before", "result", "output", "screen", "values", "context"})
      if (find(kind)) return true;
    return false;
  }
};

// Keeps test names readable in listings instead of a byte dump.
void PrintTo(const Case& c, std::ostream* os) { *os << c.file << ".txt:" << c.line; }

std::string caseDirectory() {
  if (const char* root = std::getenv("VARNEX_SOURCE_DIR"))
    return std::string(root) + "/tests/codeblock";
  return CODE_BLOCK_CASE_DIR;
}

void dropTrailingBlankLines(Section& s) {
  while (!s.lines.empty() && host::trim(s.lines.back()).empty()) s.lines.pop_back();
}

std::vector<Case> parseFile(const std::filesystem::path& path) {
  std::vector<Case> cases;
  std::ifstream in(path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("==> ")) {
      if (!cases.empty() && !cases.back().sections.empty())
        dropTrailingBlankLines(cases.back().sections.back());
      cases.push_back(Case{path.stem().string(), line.substr(4), number, {}});
    } else if (line.starts_with("--- ") && !cases.empty()) {
      if (!cases.back().sections.empty()) dropTrailingBlankLines(cases.back().sections.back());
      std::string header = line.substr(4);
      size_t blank = header.find(' ');
      Section s;
      s.kind = header.substr(0, blank);
      if (blank != std::string::npos) s.arg = std::string(host::trim(header.substr(blank + 1)));
      cases.back().sections.push_back(std::move(s));
    } else if (!cases.empty() && !cases.back().sections.empty()) {
      cases.back().sections.back().lines.push_back(line);
    }
  }
  if (!cases.empty() && !cases.back().sections.empty())
    dropTrailingBlankLines(cases.back().sections.back());
  return cases;
}

std::vector<Case> loadCases() {
  std::vector<Case> all;
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(caseDirectory(), ec))
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::vector<Case> cases = parseFile(f);
    all.insert(all.end(), cases.begin(), cases.end());
  }
  return all;
}

std::string expand(std::string_view text, const std::string& dir) {
  static const std::pair<std::string_view, std::string_view> kEscapes[] = {
      {"{CRLF}", "\r\n"}, {"{CR}", "\r"}, {"{LF}", "\n"}, {"{TAB}", "\t"}, {"{}", ""}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool done = false;
    for (const auto& [from, to] : kEscapes) {
      if (text.substr(i).starts_with(from)) {
        out += to;
        i += from.size();
        done = true;
        break;
      }
    }
    if (!done && text.substr(i).starts_with("{DIR}")) {
      out += dir;
      i += 5;
      done = true;
    }
    if (!done) out += text[i++];
  }
  return out;
}

std::string escape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "{CRLF}";
      ++i;
    } else if (text[i] == '\r') {
      out += "{CR}";
    } else if (text[i] == '\n') {
      out += "{LF}";
    } else if (text[i] == '\t') {
      out += "{TAB}";
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string joinLines(const std::vector<std::string>& lines, const std::string& dir,
                      bool finalLineEnd) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += expand(lines[i], dir);
  }
  if (finalLineEnd && !lines.empty()) out += "\r\n";
  return out;
}

// ".T.", ".F.", a number, or a quoted text.
host::Value parseValue(std::string_view text) {
  std::string_view t = host::trim(text);
  if (host::iequals(t, ".T.")) return host::Value(true);
  if (host::iequals(t, ".F.")) return host::Value(false);
  if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
    return host::Value(t.substr(1, t.size() - 2));
  int decimals = 0;
  return host::Value(host::parseNumber(t, &decimals), decimals);
}

class CodeBlockCase : public ::testing::TestWithParam<Case> {};

TEST_P(CodeBlockCase, Preprocesses) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.file + ".txt:" + std::to_string(c.line) + ": " + c.name);
  host::sys::TestDir dir;
  host::Runtime runtime;
  host::RuntimeScope scope(runtime);
  testing::TestHost fake;
  const bool runs = c.runs();
  std::string screen;
  std::string outputFile = dir.path() + "/merge-output.txt";
  if (runs) {
    host::lang::attachTableEngine(runtime);
    host::lang::setOutput(runtime, [&screen](std::string_view text) { screen += text; });
    setCodeBlockHost(runtime, makeLanguageCodeBlockHost(runtime));
    host::Error err;
    ASSERT_TRUE(
        host::lang::runStatement(runtime, "SET TEXTMERGE ON TO \"" + outputFile + "\" NOSHOW", err))
        << err.message;
  }

  registerCodeBlockClasses();
  host::Error createError;
  host::Ref<host::Object> object = host::createObject("CusCodeBlock", {}, &createError);
  ASSERT_TRUE(object) << createError.message;
  auto block = host::refCast<CusCodeBlock>(object);
  ASSERT_TRUE(block);
  if (!runs) block->setHost(&fake);
  if (const Section* before = c.find("before")) {
    for (const std::string& line : before->lines) {
      host::Error err;
      ASSERT_TRUE(host::lang::runStatement(runtime, expand(line, dir.path()), err))
          << line << ": " << err.message;
    }
  }

  for (const Section& s : c.sections) {
    if (s.kind == "file") {
      std::ofstream out(dir / s.arg, std::ios::binary);
      out << joinLines(s.lines, dir.path(), true);
    } else if (s.kind == "host") {
      for (const std::string& line : s.lines) {
        if (line.starts_with("broken ")) {
          fake.broken.insert(host::upper(host::trim(line.substr(7))));
          continue;
        }
        size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        fake.variables[host::upper(host::trim(line.substr(0, eq)))] =
            parseValue(line.substr(eq + 1));
      }
    } else if (s.kind == "set") {
      for (const std::string& line : s.lines) {
        size_t eq = line.find(" = ");
        host::Error err;
        if (eq != std::string::npos) {
          std::string name(host::trim(line.substr(0, eq)));
          ASSERT_EQ(block->setProperty(name, parseValue(line.substr(eq + 3)), &err),
                    host::CallStatus::Ok)
              << line << ": " << err.message;
        } else {
          size_t blank = line.find(' ');
          std::vector<host::Value> args;
          if (blank != std::string::npos)
            args.emplace_back(expand(line.substr(blank + 1), dir.path()));
          host::Value result;
          ASSERT_EQ(block->callMethod(line.substr(0, blank), args, result, &err),
                    host::CallStatus::Ok)
              << line << ": " << err.message;
        }
      }
    }
  }

  const Section* source = c.find("source");
  ASSERT_TRUE(source || runs) << "a case needs a source section";
  if (source) block->cCodeBlock = joinLines(source->lines, dir.path(), false);
  bool ok = true;
  host::Value result;
  if (runs) {
    result = block->Execute();
    ok = !block->lError;
    host::Error err;
    ASSERT_TRUE(host::lang::runStatement(runtime, "SET TEXTMERGE TO", err)) << err.message;
  } else {
    ok = block->PreProcessCode();
    EXPECT_TRUE(block->lPreProcessed || !ok);
  }

  if (const Section* error = c.find("error")) {
    EXPECT_FALSE(ok);
    EXPECT_TRUE(block->lError);
    ASSERT_FALSE(error->lines.empty()) << "an error section needs the message";
    EXPECT_EQ(block->cErrorMessage, expand(error->lines[0], dir.path()));
    int number = kCodeBlockError;
    for (size_t i = 1; i < error->lines.size(); ++i) {
      const std::string& line = error->lines[i];
      size_t colon = line.find(": ");
      ASSERT_NE(colon, std::string::npos) << line;
      std::string key = line.substr(0, colon), value = expand(line.substr(colon + 2), dir.path());
      if (key == "code")
        EXPECT_EQ(block->cErrorCode, value);
      else if (key == "number")
        number = std::stoi(value);
      else if (key == "line")
        EXPECT_EQ(block->nErrorLine, std::stoi(value));
      else if (key == "method")
        EXPECT_EQ(block->cErrorMethod, value);
      else if (key == "raw")
        EXPECT_EQ(block->nRawErrorLine, std::stoi(value));
      else if (key == "macro")
        EXPECT_EQ(block->lMacroError, value == ".T.");
      else
        ADD_FAILURE() << "unknown error field " << key;
    }
    EXPECT_EQ(block->nError, number);
    EXPECT_EQ(block->cExitCode, "ERROR");
  } else {
    EXPECT_TRUE(ok) << block->cErrorMessage << " / " << block->cErrorCode;
    EXPECT_FALSE(block->lError);
  }

  if (const Section* code = c.find("code")) {
    std::vector<std::string> actual, expected;
    for (const CodeLine& row : block->aCode) {
      std::string range = "[" + std::to_string(row.rawStart);
      if (row.rawEnd != row.rawStart) range += ", " + std::to_string(row.rawEnd);
      actual.push_back(range + "] " + escape(row.text));
    }
    for (const std::string& line : code->lines)
      expected.push_back(escape(expand(line, dir.path())));
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(block->nCodeLines, int(block->aCode.size()));
  }

  if (const Section* diagram = c.find("diagram")) {
    std::vector<std::string> actual;
    for (const DiagramItem& row : block->aDiag)
      actual.push_back(std::to_string(row.line) + " " + std::to_string(row.depth) + " " + row.kind);
    EXPECT_EQ(actual, diagram->lines);
    EXPECT_EQ(block->nDiagCount, int(block->aDiag.size()));
  }

  for (const Section& listing : c.sections) {
    if (listing.kind != "listing") continue;
    std::istringstream args(listing.arg);
    std::vector<std::string> words;
    for (std::string w; args >> w;) words.push_back(w);
    bool raw = !words.empty() && words.back() == "raw";
    if (raw) words.pop_back();
    host::Value first, last;
    if (words.size() >= 1) first = host::Value(std::stoi(words[0]));
    if (words.size() >= 2) last = host::Value(std::stoi(words[1]));
    std::string expected;
    for (const std::string& line : listing.lines) expected += expand(line, dir.path());
    EXPECT_EQ(escape(block->GetPreProcessedCodeBlock(first, last, raw)), escape(expected))
        << "listing " << listing.arg;
  }

  if (const Section* expected = c.find("result")) {
    ASSERT_EQ(expected->lines.size(), 2u) << "a result section holds the text and the type";
    EXPECT_EQ(escape(result.text()), escape(expand(expected->lines[0], dir.path())));
    EXPECT_EQ(std::string(1, result.code()), expected->lines[1]);
  }
  if (const Section* output = c.find("output")) {
    std::string expected;
    for (const std::string& line : output->lines) expected += expand(line, dir.path());
    EXPECT_EQ(escape(host::sys::readFile(outputFile).value_or("(no output file)")),
              escape(expected));
  }
  if (const Section* shown = c.find("screen")) {
    std::string expected;
    for (const std::string& line : shown->lines) expected += expand(line, dir.path());
    EXPECT_EQ(escape(screen), escape(expected));
  }
  if (const Section* values = c.find("values")) {
    for (const std::string& line : values->lines) {
      size_t arrow = line.find(" => ");
      ASSERT_NE(arrow, std::string::npos) << line;
      host::Value v;
      host::Error err;
      ASSERT_TRUE(host::lang::evaluate(runtime, line.substr(0, arrow), v, err))
          << line << ": " << err.message;
      EXPECT_EQ(escape(v.text()), escape(expand(line.substr(arrow + 4), dir.path()))) << line;
    }
  }
  if (const Section* context = c.find("context")) {
    std::string expected;
    for (const std::string& line : context->lines) expected += expand(line, dir.path());
    EXPECT_EQ(escape(block->GetErrorContext(host::Value(2), context->arg == "noHtml")),
              escape(expected));
  }

  if (const Section* expect = c.find("expect")) {
    for (const std::string& line : expect->lines) {
      size_t eq = line.find(" = ");
      ASSERT_NE(eq, std::string::npos) << line;
      host::Value v;
      ASSERT_TRUE(block->getProperty(host::trim(line.substr(0, eq)), v)) << line;
      EXPECT_EQ(escape(v.text()), escape(expand(line.substr(eq + 3), dir.path()))) << line;
    }
  }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.file + "_" + std::to_string(info.index) + "_";
  for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, CodeBlockCase, ::testing::ValuesIn(loadCases()), caseName);

}  // namespace
}  // namespace varnex
