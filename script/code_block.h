// CusCodeBlock: host code run without compiling it — preprocessed into a table of clean
// statement lines and a diagram of its control structures, which execution then walks.
//
// Preprocessing (PreProcessCode) leaves one statement per code line: comments and
// continuations are gone, #DEFINE/#INCLUDE/#IF are resolved, WITH blocks are expanded,
// declarations rewritten, forbidden commands refused and structure keywords normalised and
// registered in aDiag with their depth. Every error it finds is number 1089, recorded with
// SetError, and ends preprocessing at once; the code table then holds what was emitted so far.
//
// Execution (Execute) walks the code table: control structures are run by the object, found
// through the diagram, each body one level deeper in a runtime frame of its own (variables a
// body creates end with it); loops are run by the host, which calls back once per pass; every
// other line is handed to the host as one statement. Text blocks and text-merge lines are
// merged and written, or collected (lAccumulateMergedText) and handed over at the end of a run.
// Host failures become the object's error state, attributed to the code line when the host ran
// that line's own text. The working variables the running lines can see start with _0_q.
//
// The host language is reached through CodeBlockHost (see code_block_host.h): the object's own
// host when setHost() gave one, else the host of the current runtime.
//
// Members carry the names scripts use. Line numbers and indexes count from 1, as scripts see
// them; aCode[i - 1] is code line i.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/class_builder.h"
#include "host/core/object.h"
#include "host/core/ref.h"
#include "host/core/value.h"
#include "script/code_block_host.h"

namespace varnex {

// One row of the code table.
struct CodeLine {
  std::string text;  // the clean statement, or the whole text of a text block
  int rawStart = 0;  // first raw line of the statement
  int rawEnd = 0;    // last raw line (a continued statement or a text block spans several)
};

// One row of the structure diagram: a structure keyword line.
struct DiagramItem {
  int line = 0;      // code-line index
  int depth = 0;     // 1 for an outermost structure
  std::string kind;  // "TEXT", "ENDTEXT", "DO WHILE", "ENDDO", "FOR", "FOR EACH", "ENDFOR",
                     // "SCAN", "ENDSCAN", "IF", "ELSE", "ENDIF", "DO CASE", "CASE",
                     // "OTHERWISE", "ENDCASE"
};

// Error number of every error the object detects itself.
constexpr int kCodeBlockError = 1089;
// Includes nested deeper than this are refused (a file that includes itself would never end).
constexpr int kMaxIncludeDepth = 16;
// Raw lines that includes may grow the source to.
constexpr size_t kMaxRawLines = 1'000'000;

class CodeBlockPreprocessor;
class CodeBlockRun;

class CusCodeBlock : public host::Custom {
  HOST_CLASS(CusCodeBlock, host::Custom)

 public:
  // Settings, set by the caller before a run.
  std::string cCodeBlock;
  bool lScript = false;               // the source is a script page, inverted first
  bool lInitializePrivates = true;    // PRIVATE lines are followed by STORE .F. TO ...
  bool lLocalToPrivate = true;        // LOCAL declarations become PRIVATE ones
  int nCodeCheckingLevel = 2;         // 0 no checks, 1 drop forbidden lines, 2 refuse them
  std::vector<std::string> aIllegal;  // forbidden command prefixes, upper case; "" = free slot
  std::string cReturnType = "X";
  host::Value xErrorReturn = false;
  host::Ref<host::Object> oCaller;
  bool lAccumulateMergedText = false;
  bool lWriteAccumulatedText = true;
  bool lClassicTextMerge = false;
  bool lShowTextMerge = false;
  std::string cAltMergeFunction;
  std::string cTextmergeVariable;

  // Preprocessed code.
  std::vector<std::string> aRawCode;
  int nRawLines = 0;
  std::vector<CodeLine> aCode;
  int nCodeLines = 0;
  std::vector<DiagramItem> aDiag;
  int nDiagCount = 0;
  int nRawStart = 0;  // raw range of the statement being preprocessed
  int nRawEnd = 0;
  bool lPreProcessed = false;

  // Run state, used by execution.
  int nRecursionLevel = 0;
  std::string cExitCode;  // "", "LOOP", "EXIT", "RETURN" or "ERROR"
  host::Value Result = true;
  std::string cMergedText;

  // Error state.
  bool lError = false;
  int nError = 0;
  std::string cErrorMessage;
  std::string cErrorCode;
  int nErrorLine = 0;
  int nRawErrorLine = 0;
  std::string cErrorMethod;
  bool lMacroError = false;
  int nErrorRecursionLevel = 0;

  // A new object with Init already run (what CREATEOBJECT("CusCodeBlock", ...) gives).
  static host::Ref<CusCodeBlock> create(std::span<const host::Value> args = {});

  // Adds "QUIT" and "CANC" to the illegal-command list, resets, stores code when args[0] is
  // non-empty text and the calling object when a second argument is there.
  bool Init(std::span<const host::Value> args = {});

  // Clears the error state, the code, the run state and every preprocessing result. Settings,
  // the illegal-command list, Result, xErrorReturn, cReturnType and oCaller stay.
  void ResetProperties();

  // Hooks for subclasses; returning false makes preprocessing fail.
  virtual bool BeforePreProcessCode() { return true; }
  virtual bool AfterPreProcessCode() { return true; }

  // Preprocesses cCodeBlock into aRawCode, aCode and aDiag. True when no error is recorded.
  bool PreProcessCode();

  // A script page turned into code with text blocks. A non-text argument means cCodeBlock.
  // Unless returnOnly, the result also replaces cCodeBlock and lScript is cleared.
  std::string InvertScript(const host::Value& text = {}, bool returnOnly = false);

  // The code table as text, lines first..last (non-numeric: 1 and nCodeLines), each followed
  // by CR LF except a text block (the line after one beginning with TEXT), which has its own.
  // With raw line numbers each line gets " [n]" or " [first, last]".
  std::string GetPreProcessedCodeBlock(const host::Value& first = {}, const host::Value& last = {},
                                       bool withRawLineNumbers = false) const;

  // Records an error (number 1089). Text arguments set the message and the code, a number sets
  // the line (and its first raw line when the code table has that row); others change nothing.
  void SetError(const host::Value& message = {}, const host::Value& code = {},
                const host::Value& line = {});

  void AddIllegalCommand(const std::string& command);
  void DropIllegalCommand(const std::string& command);

  // The whole content of a file; empty text when it cannot be read.
  std::string FileToStr(const std::string& fileName) const;

  // Writes code row index (growing the table as needed) with the current raw range.
  void SetCodeLine(int index, const std::string& text);

  // Loading and result settings. SetCodeBlock with a non-text argument only sets lError; none
  // of them resets the object, so code already preprocessed stays in force.
  void SetCodeBlock(const host::Value& code);
  void SetScript(const host::Value& code);
  void SetCodeBlockFromFile(const host::Value& fileName);
  void SetScriptFromFile(const host::Value& fileName);
  void SetReturnType(const host::Value& types);
  void SetErrorReturnValue(const host::Value& value = host::Value(false));
  void SetCallingObject(const host::Value& caller);

  // Runs the block: with text, resets and runs that code; at level 0 otherwise the loaded code
  // (preprocessed first when needed); at deeper levels the code lines first..last. Returns
  // Result, or xErrorReturn after an error. A level-0 run of code already run starts with its
  // exit code cleared, unless an error is recorded (which only ResetProperties clears).
  host::Value Execute(const host::Value& first = {}, const host::Value& last = {});

  // Text output. ProcessText merges text (with cAltMergeFunction when set) and collects it;
  // ProcessAccumulatedText hands the collection to cTextmergeVariable and the text-merge output.
  virtual void ProcessText(const std::string& text);
  virtual void ProcessAccumulatedText();
  // The text with every delimited expression replaced by its value (unchanged while the host's
  // text merge is off). A failing expression stops the merge: what was merged before it is
  // returned and the error is recorded with the expression as cErrorCode.
  std::string InternalMergeText(const std::string& text);
  // Hands the text to the host's own text-merge command, line by line.
  void ClassicMerge(const std::string& text);
  std::string GetMergedText() const { return cMergedText; }
  void SetTextmergeVariable(const host::Value& name);
  void SetAltMergeFunction(const host::Value& name);

  // The error report: empty without an error; for an error of a code line, the neighbouring
  // lines with raw numbers (the failing one in bold unless noHtml).
  std::string GetErrorContext(const host::Value& lines = {}, bool noHtml = false) const;

  // Records a failure the host reported while method ran. With a code line (index > 0) it is
  // an error of the block's code: cErrorCode becomes that line's text.
  void Error(const host::Error& error, std::string_view method, int codeLine = 0);

  // The host that evaluates #IF conditions for this object; null means the current runtime's.
  void setHost(CodeBlockHost* codeHost) { host_ = codeHost; }
  CodeBlockHost& host() const { return host_ ? *host_ : currentCodeBlockHost(); }

 protected:
  // Does the upper-cased line begin with a non-empty entry of aIllegal?
  bool IllegalCommandFound(std::string_view line) const;
  // Walks the diagram backwards to the first row not deeper than depth: a match when it has
  // that depth and its kind begins with kind1 or (non-empty) kind2.
  bool FindMatch(int depth, std::string_view kind1, std::string_view kind2 = {}) const;
  void AddDiagramItem(int index, int depth, std::string_view kind);
  // Records a failure that the host reported while the object's operation method ran.
  void recordHostError(const host::Error& error, std::string_view method);
  // FOR EACH: the line with every occurrence of the name (upper case) replaced by element.
  static std::string ForEachTran(std::string_view line, std::string_view name,
                                 std::string_view element);

 private:
  friend class CodeBlockPreprocessor;
  friend class CodeBlockRun;
  CodeBlockHost* host_ = nullptr;
  int runningLine_ = 0;  // the line the current level is running, for classic-merge errors
  CodeBlockRun* outermostRun_ = nullptr;  // the level-0 run in progress
};

// Adds the code block classes to the class table; the loader calls it once at start-up.
void registerCodeBlockClasses();

}  // namespace varnex
