// CusCodeBlock: properties, initialisation, error recording, the illegal-command list, the
// code table listing and the class-table description.
#include "script/code_block.h"

#include <algorithm>
#include <optional>

#include "host/core/array.h"
#include "host/core/class_table.h"
#include "host/core/text.h"
#include "host/sys/file_io.h"
#include "script/code_block_run_host_script.h"
#include "script/code_block_text.h"

namespace varnex {
namespace {

// Copies a list into a new host array on each property read, so a script that changes the array it
// got does not change the object's own vector.
host::Value textList(const std::vector<std::string>& items) {
  // Host arrays cannot be empty; an empty list reads as one .F. element.
  auto array = host::make<host::Array>(std::max<size_t>(items.size(), 1));
  // Array elements count from 1 and vector entries from 0: items[0] goes to element 1.
  for (size_t i = 0; i < items.size(); ++i) *array->at(i + 1) = host::Value(items[i]);
  return host::Value(array);
}

}  // namespace

// The constructor leaves aIllegal empty. The built-in prefixes come from Init, so a block made
// with host::make alone has none until Init is called.
host::Ref<CusCodeBlock> CusCodeBlock::create(std::span<const host::Value> args) {
  auto block = host::make<CusCodeBlock>();
  block->Init(args);
  return block;
}

bool CusCodeBlock::Init(std::span<const host::Value> args) {
  // Entries match as prefixes, so a short form covers the longer spellings: "CANC" catches both
  // CANC and CANCEL.
  AddIllegalCommand("QUIT");
  AddIllegalCommand("CANC");
  // Must come before the code is stored, because the reset empties cCodeBlock. It leaves aIllegal
  // alone, so the two entries just added survive.
  ResetProperties();
  // Other types are skipped here because SetCodeBlock would set lError for them. Empty text may be
  // passed to reach the second argument, as the editor does.
  if (!args.empty() && args[0].isText() && !args[0].str().empty()) SetCodeBlock(args[0]);
  if (args.size() >= 2) SetCallingObject(args[1]);
  return true;
}

void CusCodeBlock::ResetProperties() {
  lError = false;
  nError = 0;
  cErrorMessage.clear();
  cErrorCode.clear();
  nErrorLine = 0;
  nRawErrorLine = 0;
  cErrorMethod.clear();
  lMacroError = false;
  nErrorRecursionLevel = 0;

  cCodeBlock.clear();
  cMergedText.clear();
  cExitCode.clear();
  nRecursionLevel = 0;
  lPreProcessed = false;
  // A caller that resets the object has to mark its source as a script page again afterwards.
  lScript = false;
  aRawCode.clear();
  nRawLines = 0;
  aCode.clear();
  // SetCodeLine raises this count but never lowers it, so it has to be cleared with the table.
  // Left at 40, it would still read 40 after a new block of three lines.
  nCodeLines = 0;
  aDiag.clear();
  nDiagCount = 0;
  nRawStart = 0;
  nRawEnd = 0;
}

// An argument of another type leaves the earlier value standing: a second call with just a message
// keeps the code and line of the first. cErrorMethod and lMacroError are not touched here.
void CusCodeBlock::SetError(const host::Value& message, const host::Value& code,
                            const host::Value& line) {
  lError = true;
  cExitCode = "ERROR";
  nError = kCodeBlockError;
  // A snapshot of the level at which the error arose; later changes to nRecursionLevel do not
  // alter it.
  nErrorRecursionLevel = nRecursionLevel;
  if (message.isText()) cErrorMessage = message.str();
  if (code.isText()) cErrorCode = code.str();
  if (line.isNumber()) {
    nErrorLine = int(line.number());
    if (nErrorLine > 0 && size_t(nErrorLine) <= aCode.size())
      nRawErrorLine = aCode[size_t(nErrorLine) - 1].rawStart;
  }
}

// Unlike SetError, this keeps the host's own error number and always replaces message and code.
// The line fields are not set, so they hold what a reset or an earlier error left there.
void CusCodeBlock::recordHostError(const host::Error& error, std::string_view method) {
  lError = true;
  cExitCode = "ERROR";
  nError = error.number;
  nErrorRecursionLevel = nRecursionLevel;
  cErrorMessage = error.message;
  cErrorCode = error.code;
  cErrorMethod = std::string(method);
  lMacroError = false;
}

// Stored in upper case because IllegalCommandFound compares against an upper-cased line.
// Duplicates are not looked for: a command added twice takes two slots, and one DropIllegalCommand
// call frees just the first.
void CusCodeBlock::AddIllegalCommand(const std::string& command) {
  std::string entry = host::upper(command);
  // An empty string marks a slot freed by DropIllegalCommand. After dropping QUIT from {"QUIT",
  // "CANC"}, adding "run" gives {"RUN", "CANC"}, so list order is not the order of adding.
  auto free = std::find(aIllegal.begin(), aIllegal.end(), std::string());
  if (free != aIllegal.end())
    *free = std::move(entry);
  else
    aIllegal.push_back(std::move(entry));
}

// The entry is blanked, not erased, so the others keep their positions. The whole entry has to
// match: dropping "CANCEL" does not remove "CANC".
void CusCodeBlock::DropIllegalCommand(const std::string& command) {
  auto hit = std::find(aIllegal.begin(), aIllegal.end(), host::upper(command));
  if (hit != aIllegal.end()) hit->clear();
}

// The comparison starts at the first character, so the line has to arrive without leading blanks.
bool CusCodeBlock::IllegalCommandFound(std::string_view line) const {
  std::string upperLine = host::upper(line);
  // Free slots must be skipped: every string starts with the empty string, so one dropped command
  // would otherwise make every line illegal.
  for (const std::string& entry : aIllegal)
    if (!entry.empty() && std::string_view(upperLine).starts_with(entry)) return true;
  return false;
}

// The first row found at the wanted depth decides; the search does not go on past it. With rows IF
// (1), FOR (2), ENDFOR (2), a search for IF at depth 1 passes the two inner rows and matches the
// first.
bool CusCodeBlock::FindMatch(int depth, std::string_view kind1, std::string_view kind2) const {
  for (auto row = aDiag.rbegin(); row != aDiag.rend(); ++row) {
    if (row->depth > depth) continue;
    // A shallower row is the structure around the wanted depth, so nothing at that depth has been
    // opened inside it. Searching further would find a row of an earlier, unrelated structure.
    if (row->depth < depth) return false;
    std::string_view kind = row->kind;
    // Kinds compare as prefixes, so "FOR" also accepts "FOR EACH". An empty kind2 has to be
    // excluded because it would match any row.
    return kind.starts_with(kind1) || (!kind2.empty() && kind.starts_with(kind2));
  }
  return false;
}

// Rows have to be added in code order, since FindMatch takes the last row as the nearest one.
void CusCodeBlock::AddDiagramItem(int index, int depth, std::string_view kind) {
  aDiag.push_back(DiagramItem{index, depth, std::string(kind)});
  nDiagCount = int(aDiag.size());
}

// nRawStart and nRawEnd must already describe the statement, as the row copies them. An existing
// row is overwritten, text and range alike.
void CusCodeBlock::SetCodeLine(int index, const std::string& text) {
  if (index < 1) return;
  // Skipped rows become blank ones with raw range 0. Writing row 5 of a two-row table creates rows
  // 3 and 4 that way.
  if (aCode.size() < size_t(index)) aCode.resize(size_t(index));
  aCode[size_t(index) - 1] = CodeLine{text, nRawStart, nRawEnd};
  nCodeLines = std::max(nCodeLines, index);
}

// An unreadable file and an empty one look the same to the caller. SetCodeBlockFromFile reads the
// file directly because it has to tell them apart.
std::string CusCodeBlock::FileToStr(const std::string& fileName) const {
  return host::sys::readFile(fileName).value_or(std::string());
}

std::string CusCodeBlock::InvertScript(const host::Value& text, bool returnOnly) {
  std::string result = code_block_text::invertScript(text.isText() ? text.str() : cCodeBlock);
  // lScript has to be cleared together with the replacement, or the inverted code would be taken
  // for a script page and inverted again.
  if (!returnOnly) {
    cCodeBlock = result;
    lScript = false;
  }
  return result;
}

std::string CusCodeBlock::GetPreProcessedCodeBlock(const host::Value& first,
                                                   const host::Value& last,
                                                   bool withRawLineNumbers) const {
  // Fractions are cut off and low values raised to 1: 2.9 gives 2, and -3 gives 1. If first ends
  // up beyond last, the loop does not run and the result is empty.
  int from = first.isNumber() ? std::max(int(first.number()), 1) : 1;
  int to = last.isNumber() ? std::min(int(last.number()), nCodeLines) : nCodeLines;
  // nCodeLines is a field of its own, so the table size limits the range too. With a count of 10
  // and 6 rows, the loop stops at 6 and does not read past the table.
  to = std::min(to, int(aCode.size()));
  std::string out;
  // Tells whether the row before began with TEXT. For TEXT, "Hello" with its own break, and
  // ENDTEXT, it is set after the first row, keeps the second from getting another break, and is
  // cleared for the third.
  bool afterText = false;
  for (int i = from; i <= to; ++i) {
    const CodeLine& row = aCode[size_t(i) - 1];
    out += row.text;
    if (withRawLineNumbers) {
      out += " [" + std::to_string(row.rawStart);
      if (row.rawEnd != row.rawStart) out += ", " + std::to_string(row.rawEnd);
      out += "]";
    }
    // A text block already ends with its own line break.
    if (!afterText) out += "\r\n";
    afterText = host::istartsWith(row.text, "TEXT");
  }
  return out;
}

// After a non-text argument the earlier code is still in cCodeBlock, and the error number, message
// and exit code are unchanged.
void CusCodeBlock::SetCodeBlock(const host::Value& code) {
  if (!code.isText()) {
    lError = true;
    return;
  }
  cCodeBlock = code.str();
}

// A later SetCodeBlock does not clear lScript. ResetProperties does, and so does InvertScript when
// it replaces the code.
void CusCodeBlock::SetScript(const host::Value& code) {
  SetCodeBlock(code);
  lScript = true;
}

// Both failure paths empty cCodeBlock before recording the error, so the code loaded earlier
// cannot be mistaken for the file's.
void CusCodeBlock::SetCodeBlockFromFile(const host::Value& fileName) {
  if (!fileName.isText()) {
    cCodeBlock.clear();
    SetError("No file name passed to SetCodeBlockFromFile() method.");
    return;
  }
  std::optional<std::string> content = host::sys::readFile(fileName.str());
  // Only a failed read counts as an error; an empty file is accepted and gives empty code.
  if (!content) {
    cCodeBlock.clear();
    SetError("File " + fileName.str() + " not found.");
    return;
  }
  cCodeBlock = std::move(*content);
}

void CusCodeBlock::SetScriptFromFile(const host::Value& fileName) {
  SetCodeBlockFromFile(fileName);
  lScript = true;
}

void CusCodeBlock::SetReturnType(const host::Value& types) {
  if (types.isText()) cReturnType = host::upper(host::trim(types.str()));
}

void CusCodeBlock::SetErrorReturnValue(const host::Value& value) { xErrorReturn = value; }

// The block holds a counted reference to its caller. Any value that is not an object releases it,
// which is how the editor lets go after a run.
void CusCodeBlock::SetCallingObject(const host::Value& caller) {
  oCaller = caller.isObject() ? caller.object() : host::Ref<host::Object>();
}

HOST_DEFINE_CLASS(CusCodeBlock, "CusCodeBlock")

void CusCodeBlock::describe(host::ClassBuilder<CusCodeBlock>& c) {
  using Self = CusCodeBlock;
  // The vectors are not host values, so aIllegal, aRawCode, aCode and aDiag are read through
  // functions that build an array each time.
  c.property("cCodeBlock", &Self::cCodeBlock)
      .property("lScript", &Self::lScript)
      .property("lInitializePrivates", &Self::lInitializePrivates)
      .property("lLocalToPrivate", &Self::lLocalToPrivate)
      .property("nCodeCheckingLevel", &Self::nCodeCheckingLevel)
      .property("aIllegal", [](const Self& s) { return textList(s.aIllegal); })
      .property("cReturnType", &Self::cReturnType)
      .property("xErrorReturn", &Self::xErrorReturn)
      .property("oCaller", &Self::oCaller)
      .property("lAccumulateMergedText", &Self::lAccumulateMergedText)
      .property("lWriteAccumulatedText", &Self::lWriteAccumulatedText)
      .property("lClassicTextMerge", &Self::lClassicTextMerge)
      .property("lShowTextMerge", &Self::lShowTextMerge)
      .property("cAltMergeFunction", &Self::cAltMergeFunction)
      .property("cTextmergeVariable", &Self::cTextmergeVariable)
      .property("aRawCode", [](const Self& s) { return textList(s.aRawCode); })
      .property("nRawLines", &Self::nRawLines)
      .property("aCode",
                [](const Self& s) {
                  // An empty table still reads as one row of three elements, so a script has to go
                  // by nCodeLines and not by the array's size.
                  auto array = host::make<host::Array>(std::max<size_t>(s.aCode.size(), 1), 3);
                  for (size_t i = 0; i < s.aCode.size(); ++i) {
                    *array->at(i + 1, 1) = host::Value(s.aCode[i].text);
                    *array->at(i + 1, 2) = host::Value(s.aCode[i].rawStart);
                    *array->at(i + 1, 3) = host::Value(s.aCode[i].rawEnd);
                  }
                  return host::Value(array);
                })
      .property("nCodeLines", &Self::nCodeLines)
      .property("aDiag",
                [](const Self& s) {
                  // Columns are code line, depth and kind. As with aCode, nDiagCount tells an
                  // empty diagram from one with a single row.
                  auto array = host::make<host::Array>(std::max<size_t>(s.aDiag.size(), 1), 3);
                  for (size_t i = 0; i < s.aDiag.size(); ++i) {
                    *array->at(i + 1, 1) = host::Value(s.aDiag[i].line);
                    *array->at(i + 1, 2) = host::Value(s.aDiag[i].depth);
                    *array->at(i + 1, 3) = host::Value(s.aDiag[i].kind);
                  }
                  return host::Value(array);
                })
      .property("nDiagCount", &Self::nDiagCount)
      .property("nRawStart", &Self::nRawStart)
      .property("nRawEnd", &Self::nRawEnd)
      .property("lPreProcessed", &Self::lPreProcessed)
      .property("nRecursionLevel", &Self::nRecursionLevel)
      .property("cExitCode", &Self::cExitCode)
      .property("Result", &Self::Result)
      .property("cMergedText", &Self::cMergedText)
      .property("lError", &Self::lError)
      .property("nError", &Self::nError)
      .property("cErrorMessage", &Self::cErrorMessage)
      .property("cErrorCode", &Self::cErrorCode)
      .property("nErrorLine", &Self::nErrorLine)
      .property("nRawErrorLine", &Self::nRawErrorLine)
      .property("cErrorMethod", &Self::cErrorMethod)
      .property("lMacroError", &Self::lMacroError)
      .property("nErrorRecursionLevel", &Self::nErrorRecursionLevel)
      .rawMethod(
          "Init",
          [](Self& s, std::span<host::Value> args, host::Value& result, host::Error&) {
            result = host::Value(s.Init(args));
            return true;
          },
          2)
      .method("ResetProperties", &Self::ResetProperties)
      .method("BeforePreProcessCode", &Self::BeforePreProcessCode)
      .method("AfterPreProcessCode", &Self::AfterPreProcessCode)
      .method("PreProcessCode", &Self::PreProcessCode)
      .method("InvertScript", &Self::InvertScript)
      .method("GetPreProcessedCodeBlock", &Self::GetPreProcessedCodeBlock)
      .method("SetError", &Self::SetError)
      .method("AddIllegalCommand", &Self::AddIllegalCommand)
      .method("DropIllegalCommand", &Self::DropIllegalCommand)
      .method("FileToStr", &Self::FileToStr)
      .method("SetCodeLine", &Self::SetCodeLine)
      .method("SetCodeBlock", &Self::SetCodeBlock)
      .method("SetScript", &Self::SetScript)
      .method("SetCodeBlockFromFile", &Self::SetCodeBlockFromFile)
      .method("SetScriptFromFile", &Self::SetScriptFromFile)
      .method("SetReturnType", &Self::SetReturnType)
      .rawMethod(
          "SetErrorReturnValue",
          [](Self& s, std::span<host::Value> args, host::Value& result, host::Error&) {
            // A call without an argument sets the value back to .F., the same default the C++
            // declaration has.
            s.SetErrorReturnValue(args.empty() ? host::Value(false) : args[0]);
            result = host::Value(true);
            return true;
          },
          1)
      .method("SetCallingObject", &Self::SetCallingObject)
      .rawMethod(
          "Execute",
          [](Self& s, std::span<host::Value> args, host::Value& result, host::Error&) {
            host::Value first = args.size() > 0 ? args[0] : host::Value();
            host::Value last = args.size() > 1 ? args[1] : host::Value();
            // The call itself succeeds even when the block fails. The failure shows in lError and
            // the other error fields, while the result is then xErrorReturn.
            result = s.Execute(first, last);
            return true;
          },
          2)
      .method("ProcessText", &Self::ProcessText)
      .method("ProcessAccumulatedText", &Self::ProcessAccumulatedText)
      .method("InternalMergeText", &Self::InternalMergeText)
      .method("ClassicMerge", &Self::ClassicMerge)
      .method("GetMergedText", &Self::GetMergedText)
      .method("SetTextmergeVariable", &Self::SetTextmergeVariable)
      .method("SetAltMergeFunction", &Self::SetAltMergeFunction)
      .method("GetErrorContext", &Self::GetErrorContext);
}

void registerCodeBlockClasses() {
  host::ClassTable::global().add<CusCodeBlock>();
  host::ClassTable::global().add<RunHostScript>();
}

}  // namespace varnex
