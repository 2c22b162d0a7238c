// CusCodeBlock execution: the line loop, the control structures found through the diagram, the
// loops run by the host, FOR EACH, finishing a run, error capture and the error report.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/core/runtime.h"
#include "host/core/text.h"
#include "script/code_block.h"

namespace varnex {
namespace {

// Execute walks a block's code table line by line: at level 0 it prepares the code, copies it into
// a RunCode and lets a CodeBlockRun dispatch each line by its leading keyword. Loops and branches
// find their closing row in the diagram, run the body through a nested CodeBlockRun and return the
// closer's line, where the walk resumes; FOR EACH hands its rewritten lines straight to the host.
// Errors and early exits travel as lError and cExitCode on the block, tested after each line so
// that nested levels unwind. A failed run ends with xErrorReturn as Result.
bool logicalOrFail(const host::Value& v, std::string_view what, host::Error& error) {
  if (v.isLogical()) return true;
  error = host::makeError(host::kErrTypeMismatch);
  error.code = std::string(what);
  return false;
}

}  // namespace

// The code a run walks: a copy of the code table and diagram taken when the run starts, so code
// that the running lines change (a line may preprocess or reset its own block) cannot move them
// under the run, with where each structure's rows are.
struct RunCode {
  std::vector<CodeLine> code;
  std::vector<DiagramItem> diag;
  std::vector<int> rowOfLine;    // for each code line (1-based), its first diagram row or -1
  std::vector<int> nextAtDepth;  // for each row, the next row of the same depth or -1

  explicit RunCode(const CusCodeBlock& b) : code(b.aCode), diag(b.aDiag) {
    rowOfLine.assign(code.size() + 1, -1);
    nextAtDepth.assign(diag.size(), -1);
    std::map<int, int> laterAtDepth;
    // Going backwards, laterAtDepth holds the nearest later row of each depth, and the lowest row
    // of a line is written last and stays. Rows of depths 1, 2, 2, 1 get the next rows 3, 2, -1,
    // -1.
    for (int r = int(diag.size()) - 1; r >= 0; --r) {
      const DiagramItem& d = diag[size_t(r)];
      if (d.line >= 1 && size_t(d.line) <= code.size()) rowOfLine[size_t(d.line)] = r;
      auto it = laterAtDepth.find(d.depth);
      if (it != laterAtDepth.end()) nextAtDepth[size_t(r)] = it->second;
      laterAtDepth[d.depth] = r;
    }
  }
  // A diagram row's code line, when it is one (a row of a table made by hand may not be).
  bool valid(int row) const {
    return row >= 0 && size_t(row) < diag.size() && diag[size_t(row)].line >= 1 &&
           size_t(diag[size_t(row)].line) <= code.size();
  }
};

// One level of a run: the object's line loop over a range of code lines, in a runtime frame of
// its own that holds the working variables the running lines can see.
class CodeBlockRun {
 public:
  // The working variables belong to the level-0 frame; deeper levels, which run inside it,
  // update the same cells (a variable per body pass would cost more than the line it runs).
  CodeBlockRun(CusCodeBlock& block, host::Runtime& rt, const RunCode& code, CodeBlockRun* outer)
      : b_(block), rt_(rt), c_(code), frame_(rt, "Execute") {
    if (outer) {
      line_ = outer->line_;
      pointer_ = outer->pointer_;
      macro_ = outer->macro_;
    } else {
      // frame_ is built in the initializer list, before this body runs, so the variables are
      // declared in the frame just opened.
      line_ = &rt.declarePrivate("_0_qcLine");
      pointer_ = &rt.declarePrivate("_0_qnPointer");
      macro_ = &rt.declarePrivate("_0_qcMacroString");
    }
  }

  const RunCode& code() const { return c_; }

  void lines(int from, int to) {
    from = std::max(from, 1);
    to = std::min(to, int(c_.code.size()));
    for (int i = from; i <= to; ++i) {
      // The view points into the run's own copy of the code, so it stays valid when the line
      // resets or reloads the block.
      std::string_view line = host::trimLeft(c_.code[size_t(i) - 1].text);
      line_->value = host::Value(line);
      pointer_->value = host::Value(i);
      b_.runningLine_ = i;
      i = one(i, line);
      // cExitCode is left set here, because the enclosing loop or level has to see it to stop in
      // turn.
      if (b_.lError || !b_.cExitCode.empty()) break;
    }
  }

 private:
  // Runs the line at index i; returns the index of the last line it took (a structure's closer).
  int one(int i, std::string_view line) {
    CodeBlockHost& host = b_.host();
    host::Error error;
    if (host::istartsWith(line, "TEXT")) return text(i, line);
    // Two backslashes must be tested before one, since the test for one matches both. This form
    // continues the current output line; the single backslash starts a new one by putting CR LF
    // before its text.
    if (line.starts_with("\\\\")) {
      std::string body(line.substr(2));
      if (b_.lAccumulateMergedText) {
        b_.ProcessText(body);
      } else if (b_.lClassicTextMerge) {
        if (!host.runStatement(line, error)) b_.Error(error, "Execute", i);
      } else {
        direct(body, {}, false);
      }
      return i;
    }
    if (line.starts_with("\\")) {
      std::string body(line.substr(1));
      if (b_.lAccumulateMergedText)
        b_.ProcessText("\r\n" + body);
      else if (b_.lClassicTextMerge)
        b_.ClassicMerge(body);
      else
        direct(body, "\r\n", true);
      return i;
    }
    if (line.starts_with("=")) {
      host::Value ignored;
      if (!host.evaluate(line.substr(1), ignored, error)) b_.Error(error, "Execute");
      return i;
    }
    if (host::istartsWith(line, "DO WHILE"))
      return loop(i, line, "DO WHILE", "ENDDO", CodeBlockHost::Loop::While, line.substr(8));
    if (host::istartsWith(line, "SCAN"))
      return loop(i, line, "SCAN", "ENDSCAN", CodeBlockHost::Loop::Record, line.substr(4));
    // Must come before the plain FOR test, which would match this line too.
    if (host::istartsWith(line, "FOR EACH ")) return forEach(i, line);
    if (host::istartsWith(line, "FOR "))
      return loop(i, line, "FOR", "ENDFOR", CodeBlockHost::Loop::Counted, line.substr(4));
    if (host::istartsWith(line, "IF ") || host::istartsWith(line, "IF(")) return ifElse(i, line);
    if (host::istartsWith(line, "DO CASE")) return doCase(i, line);
    // Nothing jumps here: the code is only recorded, the levels in between stop on it, and the
    // callback in loop() consumes it. At level 0 no loop could do so, hence the error.
    if (host::istartsWith(line, "LOOP") || host::istartsWith(line, "EXIT")) {
      bool isLoop = host::istartsWith(line, "LOOP");
      if (b_.nRecursionLevel == 0)
        b_.SetError(isLoop ? "LOOP statement not within control structure."
                           : "EXIT statement not within control structure.",
                    host::Value(line));
      else
        b_.cExitCode = isLoop ? "LOOP" : "EXIT";
      return i;
    }
    if (host::istartsWith(line, "RETU")) {
      b_.cExitCode = "RETURN";
      // Set first, so a RETURN without an expression yields .T.; an expression after the first
      // blank overwrites it.
      b_.Result = true;
      size_t blank = line.find(' ');
      if (blank != std::string_view::npos) {
        std::string_view expression = host::trim(line.substr(blank + 1));
        if (!expression.empty() && !host.evaluate(expression, b_.Result, error))
          b_.Error(error, "Execute");
      }
      return i;
    }
    if (b_.cExitCode.empty()) {
      macro_->value = host::Value(line);
      if (!host.runStatement(line, error)) b_.Error(error, "Execute", i);
    }
    return i;
  }

  // The diagram row of the structure opened at line i, checked to be of kind; -1 after
  // recording the diagram error.
  int opener(int i, std::string_view line, std::string_view kind) {
    int row = size_t(i) < c_.rowOfLine.size() ? c_.rowOfLine[size_t(i)] : -1;
    if (row < 0 || c_.diag[size_t(row)].kind != kind) {
      diagramError(i, line);
      return -1;
    }
    return row;
  }

  // Also gives -1 when the next row names no line of the code table, so callers may use the line
  // of a row they get from here without checking it.
  int next(int row) const {
    int n = c_.nextAtDepth[size_t(row)];
    return c_.valid(n) ? n : -1;
  }
  const DiagramItem& item(int row) const { return c_.diag[size_t(row)]; }

  void diagramError(int i, std::string_view line) {
    b_.SetError("Code diagram error.", host::Value(line), host::Value(i));
  }

  // The closer row of a loop or text block opened at line i, or -1 after the diagram error.
  int closer(int i, std::string_view line, int row, std::string_view kind) {
    int end = next(row);
    if (end < 0 || item(end).kind != kind) {
      diagramError(i, line);
      return -1;
    }
    return end;
  }

  // Runs a body one level deeper; its return value becomes Result.
  void body(int from, int to) {
    if (from > to) return;
    ++b_.nRecursionLevel;
    CodeBlockRun(b_, rt_, c_, this).lines(from, to);
    if (b_.lError) b_.Result = b_.xErrorReturn;
    // Tested before lowering because the body's lines can change the block's own fields; a level
    // already at 0 then stays there.
    if (b_.nRecursionLevel > 0) --b_.nRecursionLevel;
  }

  // The host owns the loop condition or counter taken from header; the callback runs one pass of
  // the body and tells the host whether to go on. Both ends of the structure are checked before
  // the first pass, so a broken diagram runs nothing.
  int loop(int i, std::string_view line, std::string_view kind, std::string_view closeKind,
           CodeBlockHost::Loop hostLoop, std::string_view header) {
    int row = opener(i, line, kind);
    if (row < 0) return i;
    int end = closer(i, line, row, closeKind);
    if (end < 0) return i;
    int from = i + 1, to = item(end).line - 1;
    host::Error error;
    bool ok = b_.host().runLoop(
        hostLoop, header,
        [&] {
          body(from, to);
          if (b_.cExitCode == "LOOP") {
            b_.cExitCode.clear();
            return true;
          }
          if (b_.cExitCode == "EXIT") {
            b_.cExitCode.clear();
            return false;
          }
          // LOOP and EXIT have been cleared above, as they concern this loop alone. RETURN stays
          // set: it ends this loop and then also the walk of the level around it.
          return b_.cExitCode.empty();
        },
        error);
    // An error recorded inside the body is kept, since it names the line that failed; only a
    // failure of the loop itself is recorded against the header line.
    if (!ok && !b_.lError) b_.Error(error, "Execute", i);
    return item(end).line;
  }

  int forEach(int i, std::string_view line) {
    // The header is upper-cased and cut after the nine characters of "FOR EACH ". "FOR EACH o IN
    // oList" gives the name "O" and the collection "OLIST", so the substituted text is in upper
    // case.
    std::string header(host::trim(host::upper(line).substr(9)));
    size_t blank = header.find(' ');
    std::string name = header.substr(0, blank);
    std::string_view rest =
        blank == std::string::npos ? std::string_view() : std::string_view(header).substr(blank);
    rest = host::trimLeft(rest);
    if (!rest.starts_with("IN ") || host::trim(rest.substr(3)).empty()) {
      b_.SetError("FOR EACH syntax error.", host::Value(line), host::Value(i));
      return i;
    }
    std::string collection(host::trim(rest.substr(3)));
    int row = opener(i, line, "FOR EACH");
    if (row < 0) return i;
    int end = closer(i, line, row, "ENDFOR");
    if (end < 0) return i;
    int from = i + 1, to = item(end).line - 1;

    CodeBlockHost& host = b_.host();
    host::Error error;
    std::string count = "ALEN(" + collection + ")";
    // If ALEN() of the collection has a numeric type, it is walked as an array; anything else is
    // walked by index until an element is not an object.
    bool isArray = host.typeOf(count) == 'N';
    double elements = 0;
    if (isArray) {
      host::Value n;
      if (!host.evaluate(count, n, error)) {
        b_.Error(error, "Execute");
        return item(end).line;
      }
      elements = n.isNumber() ? n.number() : 0;
    }
    // An array's length is read once, before the first pass. Without a length, the type test below
    // ends the loop: with objects at 1 and 2 and a character value at 3, the body runs twice.
    for (int n = 1; !isArray || n <= elements; ++n) {
      std::string element = collection + "[" + std::to_string(n) + "]";
      if (!isArray && host.typeOf(element) != 'O') break;
      for (int k = from; k <= to; ++k) {
        // Each pass rewrites the body text, so "? o.Name" becomes "? OLIST[2].Name" on the second
        // pass, and no loop variable is assigned.
        std::string statement =
            CusCodeBlock::ForEachTran(host::trimLeft(c_.code[size_t(k) - 1].text), name, element);
        macro_->value = host::Value(statement);
        if (!host.runStatement(statement, error)) {
          b_.Error(error, "Execute");
          return item(end).line;
        }
      }
    }
    return item(end).line;
  }

  int ifElse(int i, std::string_view line) {
    int row = opener(i, line, "IF");
    if (row < 0) return i;
    host::Value condition;
    host::Error error;
    // substr(2) drops just "IF", so "IF(x)" leaves "(x)" as the condition.
    if (!b_.host().evaluate(line.substr(2), condition, error)) {
      b_.Error(error, "Execute", i);
      return i;
    }
    int middle = next(row);
    if (middle < 0) {
      b_.SetError("Code error: missing ENDIF.", host::Value(line), host::Value(i));
      return i;
    }
    if (item(middle).kind != "ELSE" && item(middle).kind != "ENDIF") {
      diagramError(i, line);
      return i;
    }
    // middle equal to end means that there is no ELSE, and a false condition then runs nothing.
    int end = middle;
    if (item(middle).kind == "ELSE") {
      end = next(middle);
      if (end < 0 || item(end).kind != "ENDIF") {
        b_.SetError("Code error: missing ENDIF.", host::Value(line), host::Value(i));
        return i;
      }
    }
    // A condition that is not logical fails when it is tested, not as an error of the line.
    if (!logicalOrFail(condition, line.substr(2), error)) {
      b_.Error(error, "Execute");
      return item(end).line;
    }
    if (condition.logical())
      body(i + 1, item(middle).line - 1);
    else if (middle != end)
      body(item(middle).line + 1, item(end).line - 1);
    return item(end).line;
  }

  int doCase(int i, std::string_view line) {
    int row = opener(i, line, "DO CASE");
    if (row < 0) return i;
    int chosenFrom = 0, chosenTo = -1;
    bool chosen = false, ended = false;
    for (int r = next(row);; r = next(r)) {
      if (r < 0) {
        diagramError(i, line);
        return i;
      }
      const DiagramItem& part = item(r);
      // Computed before this row can be chosen itself, so the range is closed by the row after the
      // chosen one, and by the first such row only.
      bool endsChosen = chosen && !ended;
      if (part.kind == "CASE" || part.kind == "OTHERWISE" || part.kind == "ENDCASE") {
        if (endsChosen) {
          chosenTo = part.line - 1;
          ended = true;
        }
      } else {
        diagramError(i, line);
        return i;
      }
      if (part.kind == "ENDCASE") {
        if (chosen) body(chosenFrom, chosenTo);
        return part.line;
      }
      // Once a part is chosen, later conditions are not evaluated, so their side effects do not
      // happen.
      if (chosen) continue;
      if (part.kind == "OTHERWISE") {
        chosen = true;
        chosenFrom = part.line + 1;
        continue;
      }
      std::string_view caseLine = host::trimLeft(c_.code[size_t(part.line) - 1].text);
      std::string_view test = caseLine.size() > 4 ? caseLine.substr(4) : std::string_view();
      host::Value value;
      host::Error error;
      // The logical test runs only after a successful evaluation; either failure leaves its
      // details in error.
      if (!b_.host().evaluate(test, value, error) || !logicalOrFail(value, test, error)) {
        b_.Error(error, "Execute");
        return i;
      }
      if (value.logical()) {
        chosen = true;
        chosenFrom = part.line + 1;
      }
    }
  }

  int text(int i, std::string_view line) {
    int row = opener(i, line, "TEXT");
    if (row < 0) return i;
    int end = closer(i, line, row, "ENDTEXT");
    if (end < 0) return i;
    int closeLine = item(end).line;
    if (closeLine < 2) {
      diagramError(i, line);
      return i;
    }
    const std::string& block = c_.code[size_t(closeLine) - 2].text;
    if (b_.lAccumulateMergedText)
      b_.ProcessText(block);
    else if (b_.lClassicTextMerge)
      b_.ClassicMerge(block);
    else
      direct(block, {}, true, true);
    return closeLine;
  }

  // The direct mode: merge, write, and show on the screen when asked.
  void direct(const std::string& text, std::string_view before, bool newScreenLine,
              bool dropFinalLineEnd = false) {
    std::string merged = b_.InternalMergeText(text);
    // A failed merge writes and shows nothing, not even the leading line end.
    if (b_.lError) return;
    CodeBlockHost& host = b_.host();
    // The host writes nothing while no output is open.
    host.writeTextMerge(before.empty() ? merged : std::string(before) + merged);
    if (b_.lShowTextMerge) {
      std::string_view shown = merged;
      // Only the screen copy loses its final line end; the host has already been given the full
      // text.
      if (dropFinalLineEnd && shown.ends_with("\r\n")) shown.remove_suffix(2);
      host.show(shown, newScreenLine);
    }
  }

  CusCodeBlock& b_;
  host::Runtime& rt_;
  // Held by reference: the RunCode is a local of the level-0 Execute, declared before the run and
  // so destroyed after it.
  const RunCode& c_;
  host::FrameScope frame_;
  host::Variable* line_;
  host::Variable* pointer_;
  host::Variable* macro_;
};

host::Value CusCodeBlock::Execute(const host::Value& first, const host::Value& last) {
  host::Runtime* rt = host::Runtime::current();
  if (nRecursionLevel == 0) {
    if (first.isText()) {
      ResetProperties();
      cCodeBlock = first.str();
    }
    // A second Execute without new text reuses the prepared table instead of preparing it again.
    if (!lPreProcessed) PreProcessCode();
    // A "RETURN" left from the previous run would otherwise stop this walk after its first line.
    if (!lError) cExitCode.clear();
    if (!lError && !rt) {
      host::Error error = host::makeError(host::kErrSyntax);
      error.message = "No host runtime is current to run the code block.";
      Error(error, "Execute");
    }
    if (!lError) {
      RunCode code(*this);
      CodeBlockRun run(*this, *rt, code, nullptr);
      // A line at level 0 may call Execute on this same block, which starts another full run; the
      // saved pointer is put back so that the outer run can go on.
      CodeBlockRun* enclosing = outermostRun_;
      outermostRun_ = &run;
      run.lines(1, nCodeLines);
      outermostRun_ = enclosing;
    }
    if (!lError) {
      // cReturnType is a set of type letters: "CN" accepts a character or numeric Result and
      // rejects a logical one, while an empty set or one holding X accepts any type.
      bool anyType = cReturnType.empty() || cReturnType.find('X') != std::string::npos;
      char type = Result.code();
      if (!anyType && cReturnType.find(type) == std::string::npos)
        SetError("RETURN type did not match requirement. + ",
                 std::string(1, type) + " was attempted, when " + cReturnType + " was specified.");
    }
    // Comes after the type check, so a run rejected for its type does not process its accumulated
    // text.
    if (!lError && lAccumulateMergedText) ProcessAccumulatedText();
    runningLine_ = 0;
  } else if (!lError && rt && outermostRun_ && first.isNumber() && last.isNumber()) {
    // A range of the code being run, one level deeper than the caller asked from.
    CodeBlockRun(*this, *rt, outermostRun_->code(), outermostRun_)
        .lines(int(first.number()), int(last.number()));
  }
  // Also covers an error recorded before the call, such as a file that was not found: the walk is
  // skipped and xErrorReturn comes back.
  if (lError) Result = xErrorReturn;
  return Result;
}

void CusCodeBlock::Error(const host::Error& error, std::string_view method, int codeLine) {
  recordHostError(error, method);
  // Checked against the block's present table, which the running lines may have made shorter than
  // the run's copy; past its end no line details are filled in.
  if (codeLine > 0 && size_t(codeLine) <= aCode.size()) {
    lMacroError = true;
    cErrorCode = std::string(host::trimLeft(aCode[size_t(codeLine) - 1].text));
    nErrorLine = codeLine;
    nRawErrorLine = aCode[size_t(codeLine) - 1].rawStart;
  }
}

// Copies the line from left to right and replaces name, in any case, where it stands between a
// character that may come before a name, or the line's start, and one that may follow it, or the
// line's end.
std::string CusCodeBlock::ForEachTran(std::string_view line, std::string_view name,
                                      std::string_view element) {
  auto startsName = [](char ch) {
    return std::string_view(" ([*-+!#$%^&/<>=.@").find(ch) != std::string_view::npos;
  };
  auto endsName = [](char ch) {
    return std::string_view(" )]*-+!#$%^&/<>=.@").find(ch) != std::string_view::npos;
  };
  std::string out;
  bool canStart = true;
  for (size_t i = 0; i < line.size();) {
    if (canStart && !name.empty() && host::istartsWith(line.substr(i), name)) {
      size_t after = i + name.size();
      // For the name OITEM, "oItem.Name" is replaced because "." ends a name, while "oItemCount"
      // is copied as written because "C" does not.
      bool whole = after == line.size() || endsName(line[after]);
      out += whole ? element : line.substr(i, name.size());
      i = after;
      canStart = false;
      continue;
    }
    canStart = startsName(line[i]);
    out += line[i++];
  }
  return out;
}

std::string CusCodeBlock::GetErrorContext(const host::Value& lines, bool noHtml) const {
  if (!lError) return {};
  if (nError == kCodeBlockError) return "Structural error in code: " + cErrorCode;
  if (!lMacroError) return "Error in CodeBlock processing program: " + cErrorCode;
  int around = lines.isNumber() ? int(lines.number()) : 2;
  std::string out;
  for (int i = nErrorLine - around; i <= nErrorLine + around; ++i) {
    if (i < 1 || i > nCodeLines || size_t(i) > aCode.size()) continue;
    const CodeLine& row = aCode[size_t(i) - 1];
    std::string listing = row.text + " [" + std::to_string(row.rawStart);
    if (row.rawEnd != row.rawStart) listing += ", " + std::to_string(row.rawEnd);
    listing += "]\r\n";
    if (noHtml)
      out += listing + "\r\n";
    else if (i == nErrorLine)
      out += "<B>" + listing + "</B><BR>\r\n";
    else
      out += listing + "<BR>\r\n";
  }
  // If the range held no line of the table, the recorded error code stands in for the listing.
  return out.empty() ? cErrorCode : out;
}

}  // namespace varnex
