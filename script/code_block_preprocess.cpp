// PreProcessCode: one pass over the raw lines that emits the code table and the structure
// diagram.
//
// Each raw line goes through the steps below in this order, and a step may end the line's
// processing (a comment, a directive, a line inside a skipped #IF branch). Text blocks are
// collected verbatim. A statement continued with ";" is built across raw lines and keeps the
// raw range it was built from; a text block's two code rows get the range from its TEXT line
// to its ENDTEXT line. The first error ends the pass; what was emitted until then stays.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/core/text.h"
#include "host/sys/path.h"
#include "script/code_block.h"
#include "script/code_block_text.h"

namespace varnex {
namespace {

constexpr std::string_view kCrLf = "\r\n";

// Statements that would tear down the host's state or leave the block's control.
constexpr std::string_view kForbiddenPrefixes[] = {
    "CLEAR ALL", "CLEA ALL", "CLEAR MEMO", "CLEA MEMO",  "RETU TO",     "RETUR TO",
    "RETURN TO", "RELE ALL", "RELEA ALL",  "RELEAS ALL", "RELEASE ALL",
};

bool startsWith(std::string_view s, std::string_view prefix) { return s.starts_with(prefix); }

bool contains(std::string_view s, std::string_view part) {
  return s.find(part) != std::string_view::npos;
}

// "#IF" alone or followed by a blank.
bool isDirective(std::string_view upperStatement, std::string_view word) {
  return upperStatement.size() >= word.size() && upperStatement.starts_with(word) &&
         (upperStatement.size() == word.size() || upperStatement[word.size()] == ' ');
}

std::string replaceChar(std::string_view s, char from, char to) {
  std::string out(s);
  std::replace(out.begin(), out.end(), from, to);
  return out;
}

std::string removeChar(std::string_view s, char c) {
  std::string out(s);
  out.erase(std::remove(out.begin(), out.end(), c), out.end());
  return out;
}

// The text after the first blank, blanks removed at both ends; empty when there is no blank.
std::string afterFirstBlank(std::string_view s) {
  size_t blank = s.find(' ');
  if (blank == std::string_view::npos) return {};
  return std::string(host::trim(s.substr(blank + 1)));
}

}  // namespace

class CodeBlockPreprocessor {
 public:
  explicit CodeBlockPreprocessor(CusCodeBlock& block) : b_(block) {}

  void run() {
    b_.aRawCode = code_block_text::splitLines(b_.cCodeBlock);
    b_.nRawLines = int(b_.aRawCode.size());
    includeDepth_.assign(b_.aRawCode.size(), 0);
    b_.aCode.clear();
    b_.aCode.reserve(b_.aRawCode.size());
    b_.nCodeLines = 0;
    b_.aDiag.clear();
    b_.nDiagCount = 0;
    b_.nRawStart = 1;
    b_.nRawEnd = 0;
    // The list may grow while it is walked (#INCLUDE splices lines in after the current one).
    for (size_t i = 0; i < b_.aRawCode.size() && !b_.lError; ++i) {
      b_.nRawEnd = int(i + 1);
      std::string raw = b_.aRawCode[i];
      processRawLine(raw);
    }
    b_.nRawLines = int(b_.aRawCode.size());
  }

 private:
  struct ConditionalLevel {
    bool active = false;  // in the branch whose lines are kept
    bool taken = false;   // some #IF/#ELIF branch of this level was true
  };

  bool isLastRawLine() const { return size_t(b_.nRawEnd) == b_.aRawCode.size(); }
  int nextCodeLine() const { return b_.nCodeLines + 1; }
  void emit(const std::string& text) { b_.SetCodeLine(nextCodeLine(), text); }

  void processRawLine(const std::string& raw) {
    if (inText_) {
      collectText(raw);
      return;
    }
    buildStatement(raw);
    if (statement_.empty() || startsWith(statement_, "&&")) return;

    bool commentCut = false;
    size_t comment = statement_.find("&&");
    if (comment != std::string::npos) {
      statement_ = std::string(host::trimRight(std::string_view(statement_).substr(0, comment)));
      commentCut = true;
      if (statement_.empty()) return;
    }

    if (statement_.back() == ';' && !isLastRawLine()) {
      if (commentCut) {
        b_.SetError("Syntax Error: Semi-Colon and double-& on same line.", statement_);
        return;
      }
      statement_.pop_back();
      continuation_ = true;
      return;
    }
    continuation_ = false;

    if (startsWith(statement_, "*")) return;

    substituteConstants();
    if (handleConditional()) return;
    for (const ConditionalLevel& level : levels_)
      if (!level.active) return;
    if (handleInclude() || handleDefine() || handleWith()) return;
    if (!withStack_.empty())
      statement_ = code_block_text::expandWith(statement_, withStack_.back());
    if (refusedByChecks()) return;
    recognizeAndEmit();
  }

  // Inside a text block every line is kept as written, up to the line that closes it.
  void collectText(const std::string& raw) {
    std::string probe = removeChar(host::upper(raw), '\t');
    if (!startsWith(host::trimLeft(probe), "ENDT")) {
      blockText_ += raw;
      blockText_ += kCrLf;
      return;
    }
    emit(blockText_);
    b_.AddDiagramItem(nextCodeLine(), depth_, "ENDTEXT");
    --depth_;
    emit("ENDTEXT");
    inText_ = false;
    blockText_.clear();
  }

  void buildStatement(const std::string& raw) {
    std::string line = replaceChar(raw, '\t', ' ');
    if (continuation_) {
      statement_ += host::trimRight(line);
      return;
    }
    b_.nRawStart = b_.nRawEnd;
    statement_ = std::string(host::trim(line));
  }

  // Constants replace their names in order of definition. The name word of a #DEFINE line is
  // left alone, so that defining a constant twice is reported rather than defining its value.
  void substituteConstants() {
    if (constants_.empty()) return;
    size_t keep = 0;
    if (startsWith(host::upper(statement_), "#DEFINE ")) {
      keep = 8;
      while (keep < statement_.size() && statement_[keep] == ' ') ++keep;
      while (keep < statement_.size() && statement_[keep] != ' ') ++keep;
    }
    std::string tail = statement_.substr(keep);
    for (const auto& [name, value] : constants_)
      tail = code_block_text::substituteConstant(tail, name, value);
    statement_ = statement_.substr(0, keep) + tail;
  }

  // #IF, #ELIF, #ELSE, #ENDIF; true when the statement was one of them.
  bool handleConditional() {
    std::string up = host::upper(statement_);
    if (isDirective(up, "#IF")) {
      levels_.push_back({});
      std::optional<bool> value = condition(statement_.substr(3), "Invalid #IF directive: ");
      if (value && *value) levels_.back() = {true, true};
      return true;
    }
    if (isDirective(up, "#ELIF")) {
      if (levels_.empty()) {
        b_.SetError("Mismatched #ELIF directive.");
        return true;
      }
      ConditionalLevel& level = levels_.back();
      if (level.taken) {
        level.active = false;
        return true;
      }
      std::optional<bool> value = condition(statement_.substr(5), "Invalid #ELIF directive: ");
      if (value && *value) level = {true, true};
      return true;
    }
    if (startsWith(up, "#ELSE")) {
      if (levels_.empty()) {
        b_.SetError("Mismatched #ELSE directive.");
        return true;
      }
      ConditionalLevel& level = levels_.back();
      if (!level.active)
        level.active = !level.taken;
      else
        level.active = false;
      return true;
    }
    if (startsWith(up, "#ENDIF")) {
      if (levels_.empty())
        b_.SetError("Mismatched #ENDIF directive.");
      else
        levels_.pop_back();
      return true;
    }
    return false;
  }

  // The value of a directive condition, asked of the host now; nullopt after an error.
  std::optional<bool> condition(const std::string& text, std::string_view invalidMessage) {
    CodeBlockHost& host = b_.host();
    if (host::asciiUpper(host.typeOf(text)) != 'L') {
      b_.SetError(std::string(invalidMessage) + text);
      return std::nullopt;
    }
    host::Value value;
    host::Error error;
    if (!host.evaluate(text, value, error)) {
      if (error.code.empty()) error.code = text;
      b_.recordHostError(error, "PreProcessCode");
      return std::nullopt;
    }
    if (!value.isLogical()) {
      // The host's type inquiry and its evaluation disagree; the condition is not usable.
      b_.SetError(std::string(invalidMessage) + text);
      return std::nullopt;
    }
    return value.logical();
  }

  bool handleInclude() {
    if (!startsWith(host::upper(statement_), "#INCLUDE ")) return false;
    std::string name(host::trim(std::string_view(statement_).substr(9)));
    if (!host::sys::fileExists(name)) {
      b_.SetError("#INCLUDE file not found: " + name);
      return true;
    }
    size_t at = size_t(b_.nRawEnd);
    int depth = includeDepth_[at - 1] + 1;
    if (depth > kMaxIncludeDepth) {
      b_.SetError("#INCLUDE nested more than " + std::to_string(kMaxIncludeDepth) +
                  " levels deep: " + name);
      return true;
    }
    std::vector<std::string> lines = code_block_text::splitLines(b_.FileToStr(name));
    if (b_.aRawCode.size() + lines.size() > kMaxRawLines) {
      b_.SetError("#INCLUDE makes the code longer than " + std::to_string(kMaxRawLines) +
                  " lines: " + name);
      return true;
    }
    b_.aRawCode.insert(b_.aRawCode.begin() + std::ptrdiff_t(at), lines.begin(), lines.end());
    includeDepth_.insert(includeDepth_.begin() + std::ptrdiff_t(at), lines.size(), depth);
    b_.nRawLines = int(b_.aRawCode.size());
    return true;
  }

  bool handleDefine() {
    if (!startsWith(host::upper(statement_), "#DEFINE ")) return false;
    std::string_view rest = host::trimLeft(std::string_view(statement_).substr(8));
    size_t blank = rest.find(' ');
    if (rest.empty() || blank == std::string_view::npos) {
      b_.SetError("Illegal #DEFINE format.");
      return true;
    }
    std::string name = host::upper(rest.substr(0, blank));
    std::string value(host::trim(rest.substr(blank + 1)));
    if (value.empty()) {
      b_.SetError("Illegal #DEFINE format.");
      return true;
    }
    for (const auto& constant : constants_) {
      if (constant.first == name) {
        b_.SetError("Constant " + name + " was already created with a #DEFINE.");
        return true;
      }
    }
    constants_.emplace_back(std::move(name), std::move(value));
    return true;
  }

  bool handleWith() {
    std::string up = host::upper(statement_);
    if (isDirective(up, "WITH")) {
      std::string reference(host::trim(std::string_view(statement_).substr(4)));
      withStack_.push_back(withStack_.empty() ? reference : withStack_.back() + reference);
      return true;
    }
    if (startsWith(up, "ENDW")) {
      if (!withStack_.empty()) withStack_.pop_back();
      return true;
    }
    return false;
  }

  // True when the statement is forbidden and so produces no code (an error at level 2).
  bool refusedByChecks() {
    if (b_.nCodeCheckingLevel <= 0) return false;
    std::string up = host::upper(statement_);
    bool forbidden = b_.IllegalCommandFound(up);
    for (std::string_view prefix : kForbiddenPrefixes)
      forbidden = forbidden || startsWith(up, prefix);
    forbidden = forbidden ||
                (startsWith(up, "REST") && contains(up, "FROM ") && !contains(up, "ADDI")) ||
                startsWith(up, "PROC") || startsWith(up, "FUNC");
    if (!forbidden) return false;
    if (b_.nCodeCheckingLevel >= 2) b_.SetError("Command not supported.", up);
    return true;
  }

  // A closing or middle keyword must find its opener at the current depth.
  bool matched(std::string_view kind1, std::string_view kind2 = {}) {
    if (b_.FindMatch(depth_, kind1, kind2)) return true;
    b_.SetError("Nesting Error", statement_);
    return false;
  }

  void open(std::string_view kind) {
    ++depth_;
    b_.AddDiagramItem(nextCodeLine(), depth_, kind);
  }

  // Registers a structure keyword (normalising its spelling), then emits the statement.
  void recognizeAndEmit() {
    std::string up = host::upper(statement_);
    std::string text = statement_;
    int line = nextCodeLine();
    if (startsWith(up, "TEXT")) {
      open("TEXT");
      inText_ = true;
      blockText_.clear();
    } else if (startsWith(up, "DO WHIL")) {
      open("DO WHILE");
      size_t from = 7;
      if (from < up.size() && up[from] == 'E') ++from;
      text = "DO WHILE " + std::string(host::trimLeft(std::string_view(statement_).substr(from)));
    } else if (startsWith(up, "FOR EACH")) {
      open("FOR EACH");
    } else if (startsWith(up, "FOR ")) {
      open("FOR");
    } else if (startsWith(up, "SCAN")) {
      open("SCAN");
    } else if (startsWith(up, "IF ") || startsWith(up, "IF(")) {
      open("IF");
    } else if (startsWith(up, "DO CASE")) {
      open("DO CASE");
    } else if (startsWith(up, "CASE")) {
      if (!matched("CASE", "DO CASE")) return;
      b_.AddDiagramItem(line, depth_, "CASE");
    } else if (startsWith(up, "OTHE")) {
      text = "OTHERWISE";
      if (!matched("CASE")) return;
      b_.AddDiagramItem(line, depth_, "OTHERWISE");
    } else if (startsWith(up, "ELSE")) {
      if (!matched("IF")) return;
      b_.AddDiagramItem(line, depth_, "ELSE");
    } else if (startsWith(up, "ENDC")) {
      if (!close("ENDCASE", "CASE", "OTHERWISE")) return;
      text = "ENDCASE";
    } else if (startsWith(up, "ENDD")) {
      if (!close("ENDDO", "DO WHILE")) return;
      text = "ENDDO";
    } else if (startsWith(up, "ENDI")) {
      if (!close("ENDIF", "IF", "ELSE")) return;
      text = "ENDIF";
    } else if (startsWith(up, "ENDS")) {
      if (!close("ENDSCAN", "SCAN")) return;
      text = "ENDSCAN";
    } else if (startsWith(up, "ENDF") || startsWith(up, "NEXT")) {
      if (!close("ENDFOR", "FOR")) return;
      text = "ENDFOR";
    }
    emitStatement(text);
  }

  bool close(std::string_view kind, std::string_view opener1, std::string_view opener2 = {}) {
    if (!matched(opener1, opener2)) return false;
    b_.AddDiagramItem(nextCodeLine(), depth_, kind);
    --depth_;
    return true;
  }

  // Declarations are emitted in the forms that execution relies on.
  void emitStatement(const std::string& text) {
    std::string up = host::upper(text);
    if (startsWith(up, "PRIVATE") && b_.lInitializePrivates) {
      emit(text);
      emit("STORE .F. TO " + afterFirstBlank(text));
      return;
    }
    bool local = startsWith(up, "LOCAL") && b_.lLocalToPrivate;
    if (local && (contains(up, ")") || contains(up, "]"))) {
      emitLocalArrays(text);
      return;
    }
    if (local) {
      std::string names = afterFirstBlank(text);
      emit("PRIVATE " + names);
      emit("STORE .F. TO " + names);
      return;
    }
    emit(text);
  }

  // «LOCAL laRows(3), lnCount» gives «PRIVATE laRows, lnCount» and
  // «DIMENSION laRows(3), lnCount».
  void emitLocalArrays(const std::string& text) {
    std::string list = afterFirstBlank(text);
    if (host::istartsWith(list, "ARRAY "))
      list = std::string(host::trimLeft(std::string_view(list).substr(6)));
    std::string names = replaceChar(replaceChar(list, '(', '['), ')', ']');
    while (true) {
      size_t first = names.find('[');
      if (first == std::string::npos) break;
      size_t last = names.find(']');
      if (last == std::string::npos || last < first) {
        b_.SetError("Invalid dimension syntax for local arrays.");
        return;
      }
      names.erase(first, last - first + 1);
    }
    emit("PRIVATE " + names);
    emit("DIMENSION " + list);
  }

  CusCodeBlock& b_;
  int depth_ = 0;
  std::vector<ConditionalLevel> levels_;
  std::vector<std::pair<std::string, std::string>> constants_;  // name (upper case), value
  std::vector<std::string> withStack_;                          // full prefixes, innermost last
  bool inText_ = false;
  std::string blockText_;
  bool continuation_ = false;
  std::string statement_;
  std::vector<int> includeDepth_;  // per raw line: 0 for the block's own lines
};

bool CusCodeBlock::PreProcessCode() {
  if (!BeforePreProcessCode()) {
    if (!lError) SetError("BeforePreprocessCode hook returned FALSE.");
    return false;
  }
  if (lScript || std::string_view(cCodeBlock).starts_with("<HTML>")) InvertScript();

  CodeBlockPreprocessor(*this).run();

  nCodeLines = int(aCode.size());
  lPreProcessed = true;
  if (!lError && !AfterPreProcessCode()) {
    if (!lError) SetError("AfterPreprocessCode hook returned FALSE.");
    return false;
  }
  return !lError;
}

}  // namespace varnex
