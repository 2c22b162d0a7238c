// CodeBlockHost: the narrow window through which a code block reaches the host language.
//
// The code block object prepares and routes code; evaluating it is the host language's job.
// Preprocessing needs two operations, both for the conditions of #IF and #ELIF, evaluated at
// preprocessing time in the host's current state:
//   - typeOf(expression): the one-letter type of the expression's value ('L', 'N', 'C', ...),
//     'U' when it cannot be evaluated. It never fails and leaves no error pending.
//   - evaluate(expression): the value, or false with the host's error filled in.
// Execution adds the statement runner, the three loops the host runs, the text-merge state and
// output, a function call, an assignment to a named target and the desktop screen; the base
// versions fail (or do nothing), so a host made only for preprocessing stays small.
//
// How the language plugs in: the language layer implements this interface over its
// interpreter and, once at program start, installs a factory with setCodeBlockHostFactory().
// Each runtime then gets its own host object on first use (codeBlockHost()), so servers on
// several threads do not share one. A test or an embedding program may instead install a host
// for one runtime with setCodeBlockHost(), or hand one to a single code block object
// (CusCodeBlock::setHost). Without any of these the inert host answers 'U' to every type
// inquiry, so an #IF is reported as invalid instead of being guessed at.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "host/core/error.h"
#include "host/core/runtime.h"
#include "host/core/value.h"

namespace varnex {

class CodeBlockHost {
 public:
  virtual ~CodeBlockHost() = default;

  // The type letter of the expression's value; 'U' when it cannot be evaluated. Never fails.
  virtual char typeOf(std::string_view expression) = 0;

  // Evaluates the expression in the host's current scope. On failure returns false and fills
  // error (number, message and, when the host knows it, the failing text in error.code).
  virtual bool evaluate(std::string_view expression, host::Value& result, host::Error& error) = 0;

  // Runs one statement (no block structure) in the scope of the running code block.
  virtual bool runStatement(std::string_view statement, host::Error& error);

  // The loops the host runs; pass() runs one pass and returns false to leave the loop.
  enum class Loop { While, Counted, Record };
  virtual bool runLoop(Loop kind, std::string_view header, const std::function<bool()>& pass,
                       host::Error& error);

  struct TextMerge {
    bool on = false;
    std::string delimiters = "<<>>";  // the opening half, then the closing half
    bool outputOpen = false;
  };
  virtual TextMerge textMerge() { return {}; }
  virtual bool setTextMergeOn(host::Error& error);
  // Writes to the text-merge output; nothing when none is open.
  virtual void writeTextMerge(std::string_view) {}
  // Calls the function by name with one argument.
  virtual bool call(std::string_view function, const host::Value& argument, host::Value& result,
                    host::Error& error);
  // Assigns the value to a variable, or to whatever the target text names (o.cText).
  virtual bool assign(std::string_view target, const host::Value& value, host::Error& error);
  // The desktop screen: text on a new line, or on the current one.
  virtual void show(std::string_view, bool /*newLine*/) {}
};

using CodeBlockHostFactory = std::function<std::unique_ptr<CodeBlockHost>(host::Runtime&)>;

// Program-wide: how a runtime gets its host. Set once at start-up, before runtimes use it.
void setCodeBlockHostFactory(CodeBlockHostFactory factory);

// Installs a host for one runtime (replacing any it had); null removes it.
void setCodeBlockHost(host::Runtime& runtime, std::unique_ptr<CodeBlockHost> codeHost);

// The host of a runtime: the installed one, else one made by the factory, else the inert host.
CodeBlockHost& codeBlockHost(host::Runtime& runtime);

// The host of the current thread's runtime; the inert host when no runtime is current.
CodeBlockHost& currentCodeBlockHost();

}  // namespace varnex
