// CodeBlockHost: the narrow window through which a code block reaches the host language.
//
// The code block object prepares and routes code; evaluating it is the host language's job.
// Preprocessing needs two operations, both for the conditions of #IF and #ELIF, evaluated at
// preprocessing time in the host's current state:
//   - typeOf(expression): the one-letter type of the expression's value ('L', 'N', 'C', ...),
//     'U' when it cannot be evaluated. It never fails and leaves no error pending.
//   - evaluate(expression): the value, or false with the host's error filled in.
// Execution of code blocks adds its operations here when it is built.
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
