// The host script language as other components call it: evaluate, run, call, loop, merge.
//
// Every operation runs on the given runtime (made current for the call) in the scope of the code
// that is running there: a C++ handler's PrivateFrame variables are visible, and variables that
// run code creates become private variables of the caller's frame. Failures come back as a false
// result with a host error (number, message, routine, line, code text), never as an exception.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "host/core/array.h"
#include "host/core/error.h"
#include "host/core/object.h"
#include "host/core/runtime.h"
#include "host/core/value.h"

namespace host::lang {

class TableProvider;

struct LanguageSettings {
  int maxCallDepth = 128;                         // nested routine calls
  size_t maxTextLength = 16'777'184;              // bytes of one text value
  size_t maxArrayElements = Array::kMaxElements;  // elements of one array
  std::chrono::milliseconds timeBudget{0};        // per outermost run; 0 is none
  bool fileWrites = true;  // false: STRTOFILE and SET TEXTMERGE TO file fail (sandboxed runs)
};

LanguageSettings& languageSettings(Runtime& rt);
// The time limit of the request the runtime serves, counted from now: past it, every check of
// every run on the runtime fails with kErrRequestTime (which TRY does not catch) until the limit
// is cleared with 0. Checks come with routine calls and loop passes.
void setRequestTimeLimit(Runtime& rt, std::chrono::milliseconds limit);
// Cuts every run of every runtime of the program off at its next check with kErrRunCancelled,
// and every later run at its first: for a program that is stopping. Cannot be undone.
void cancelAllRuns();
// The table engine for table statements, fields and table functions; null detaches it.
void setTableProvider(Runtime& rt, TableProvider* provider);
// Where ? and ?? write; by default nowhere.
void setOutput(Runtime& rt, std::function<void(std::string_view)> sink);

// Evaluates an expression.
bool evaluate(Runtime& rt, std::string_view expr, Value& out, Error& err);
// The TYPE() inquiry: the type letter of the expression's value, "U" when it cannot be
// evaluated (undefined name, syntax error, failure). Never fails.
char typeOf(Runtime& rt, std::string_view expr);
// Runs one statement (a line; no block structure) in the caller's scope.
bool runStatement(Runtime& rt, std::string_view statement, Error& err);
// Runs a block of code from memory in the caller's scope; result is its RETURN value (.T.
// without one). Routines and classes it defines stay registered for the runtime.
bool runCode(Runtime& rt, std::string_view code, Value& result, Error& err);
// Runs a source (.hsc) or compiled (.hcb) file in a new frame with the arguments.
bool runFile(Runtime& rt, const std::string& path, std::span<const Value> args, Value& result,
             Error& err);
// The same with every argument passed by reference: what the file assigns to its parameters is
// in the cells afterwards.
bool runFileByReference(Runtime& rt, const std::string& path, std::span<const VariableRef> args,
                        Value& result, Error& err);
// Loads the routines and classes of a source or compiled file (SET PROCEDURE TO ... ADDITIVE).
bool loadLibrary(Runtime& rt, const std::string& path, Error& err);
// Releases a loaded library by name (path or stem); false when none was loaded under it.
bool releaseLibrary(Runtime& rt, std::string_view name);
// Forgets the class definition of that name, so that the next use reads its file afresh; false
// when no class of that name is defined.
bool releaseClass(Runtime& rt, std::string_view name);
// Forgets the programs run from files of that stem (by runFile and its kin), so that their
// routines are no longer found and their memory goes; false when none was kept.
bool releaseProgram(Runtime& rt, std::string_view name);
// Calls a routine of the running program or of a loaded library by name. Arguments are by
// value; result is its return value.
bool callRoutine(Runtime& rt, std::string_view name, std::span<const Value> args, Value& result,
                 Error& err);

// CREATEOBJECT: an object of a script class known to the running code or of a registered native
// class, its Init run with the arguments. Null with err set when the class is unknown or Init
// failed; null with err.number 0 when Init returned .F.
Ref<Object> createObject(Runtime& rt, std::string_view className, std::span<Value> args,
                         Error& err);

// Loops the code block engine asks the host to run. The body is called once per pass.
enum class LoopControl { Next, Exit };
using LoopBody = std::function<LoopControl()>;
// DO WHILE: the condition is evaluated before every pass.
bool runWhileLoop(Runtime& rt, std::string_view condition, const LoopBody& body, Error& err);
// FOR: header "var = start TO end [STEP step]"; the variable is set before every pass.
bool runCountedLoop(Runtime& rt, std::string_view header, const LoopBody& body, Error& err);
// SCAN: clauses "[FOR cond] [WHILE cond]" over the current work area (needs a table engine).
bool runRecordLoop(Runtime& rt, std::string_view clauses, const LoopBody& body, Error& err);

// The template merger: <%= expr %>, <% code %> and <<expr>> in text, run in the caller's scope;
// out receives the merged text. An error leaves out with what was merged before it.
bool mergeTemplate(Runtime& rt, std::string_view text, std::string& out, Error& err);
// Replaces <<expr>> fields (the current delimiters) in text, whether text merge is on or not.
bool mergeText(Runtime& rt, std::string_view text, std::string& out, Error& err);

// Text-merge state (SET TEXTMERGE) as the code block engine reads and changes it.
struct TextMergeInfo {
  bool on = false;
  std::string open, close;  // delimiters
  std::string outputFile;   // empty when no output is open
};
TextMergeInfo textMergeInfo(Runtime& rt);
// Writes text to the text-merge output (or the template being merged); nothing when none.
void writeTextMerge(Runtime& rt, std::string_view text);

// Registers the language's native classes (HostEvaluator) in the class table; idempotent.
void registerLanguageClasses();

}  // namespace host::lang
