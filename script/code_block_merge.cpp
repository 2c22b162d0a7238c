// CusCodeBlock text output: the built-in merge, the host's own text-merge lines, and collecting
// text to hand it over at the end of a run.
#include <string>

#include "host/core/text.h"
#include "script/code_block.h"

namespace varnex {
namespace {

// Turns the text of code blocks into output, either by evaluating delimited expressions or by
// running each line as a host text-merge statement. ProcessText() merges one piece, with the
// built-in merge or a named host function, and appends it to cMergedText. ProcessAccumulatedText()
// then hands the collected text to a variable, to the open merge output, or to both.
// ClassicMerge() bypasses cMergedText and lets the host write each line itself.
constexpr size_t kMemoWidth = 254;

// The lines of a text as the host splits memo text: at CR LF, CR or LF (a final line end starts
// no line), a line longer than the width broken after its last blank within it, else at it.
std::vector<std::string> memoLines(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("\r\n", i);
    std::string_view line = text.substr(i, end == std::string_view::npos ? end : end - i);
    while (line.size() > kMemoWidth) {
      size_t cut = line.substr(0, kMemoWidth).rfind(' ');
      // With the last blank at index 250, 251 characters are taken and the blank stays on the
      // first piece. A blank at index 0 is ignored, since breaking there would yield a line
      // holding just that blank.
      size_t take = cut == std::string_view::npos || cut == 0 ? kMemoWidth : cut + 1;
      out.emplace_back(line.substr(0, take));
      line.remove_prefix(take);
    }
    out.emplace_back(line);
    if (end == std::string_view::npos) break;
    // CR LF is skipped as one line end; stepping by one would add an empty line between the two
    // characters.
    i = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return out;
}

}  // namespace

std::string CusCodeBlock::InternalMergeText(const std::string& text) {
  CodeBlockHost& h = host();
  CodeBlockHost::TextMerge state = h.textMerge();
  if (!state.on) return text;
  std::string_view delimiters = state.delimiters;
  // "<<>>" splits into "<<" and ">>". A single character leaves the opening half empty, and the
  // text is returned unmerged.
  std::string_view open = delimiters.substr(0, delimiters.size() / 2);
  std::string_view close = delimiters.substr(delimiters.size() / 2);
  if (open.empty() || close.empty()) return text;

  std::string out;
  std::string_view rest = text;
  while (true) {
    size_t at = rest.find(open);
    // An opener with nothing after it, or one without a closer, ends the merging, and the
    // remaining text is copied as written.
    if (at == std::string_view::npos || at + open.size() >= rest.size()) break;
    size_t shut = rest.find(close, at + open.size());
    if (shut == std::string_view::npos) break;
    out += rest.substr(0, at);
    // In "a<<b>>c", at is 1 and shut is 4, so one character is taken from index 3: "b". Dropping
    // six characters then leaves "c" to scan.
    std::string expression(rest.substr(at + open.size(), shut - at - open.size()));
    host::Value value;
    host::Error error;
    if (!h.evaluate(expression, value, error)) {
      Error(error, "InternalMergeText");
      cErrorCode = expression;
      nErrorLine = 0;
      nRawErrorLine = 0;
      lMacroError = true;
      // Returns only what was merged before the failing expression; ProcessText() discards it when
      // lError is set.
      return out;
    }
    if (value.isText())
      out += value.str();
    else if (value.isUndefined())
      out += "[Script Error: " + expression + "]";
    else
      out += value.text();
    rest.remove_prefix(shut + close.size());
    if (rest.empty()) return out;
  }
  out += rest;
  return out;
}

void CusCodeBlock::ClassicMerge(const std::string& text) {
  CodeBlockHost& h = host();
  for (const std::string& line : memoLines(text)) {
    host::Error error;
    // The leading backslash makes the line a text-merge statement, so the host expands it and
    // writes it.
    if (!h.runStatement("\\" + line, error)) {
      Error(error, "ClassicMerge", runningLine_);
      return;
    }
  }
}

void CusCodeBlock::ProcessText(const std::string& text) {
  if (cAltMergeFunction.empty()) {
    std::string merged = InternalMergeText(text);
    if (!lError) cMergedText += merged;
    return;
  }
  host::Value merged;
  host::Error error;
  if (!host().call(cAltMergeFunction, host::Value(text), merged, error)) {
    Error(error, "ProcessText");
    return;
  }
  cMergedText += merged.isText() ? merged.str() : merged.text();
}

void CusCodeBlock::ProcessAccumulatedText() {
  CodeBlockHost& h = host();
  if (!cTextmergeVariable.empty()) {
    host::Error error;
    // Assigned even when the text is empty, so the variable does not keep an older result. A
    // failure here also skips the output below.
    if (!h.assign(cTextmergeVariable, host::Value(cMergedText), error)) {
      Error(error, "ProcessAccumulatedText");
      return;
    }
  }
  if (lWriteAccumulatedText && !cMergedText.empty() && h.textMerge().outputOpen)
    h.writeTextMerge(cMergedText);
}

void CusCodeBlock::SetTextmergeVariable(const host::Value& name) {
  cTextmergeVariable = name.isText() ? std::string(host::trim(name.str())) : std::string();
}

void CusCodeBlock::SetAltMergeFunction(const host::Value& name) {
  std::string kept;
  if (name.isText())
    for (char ch : name.str())
      if (ch != '(' && ch != ')' && ch != '[' && ch != ']') kept += ch;
  cAltMergeFunction = std::string(host::trim(kept));
}

}  // namespace varnex
