// ExpressionEvaluator: what the report engine needs from the host language.
//
// Every expression of a definition (fields, group keys, variables, FOR and WHILE clauses) is
// compiled once before anything is printed, so that a syntax error stops the run before a page
// exists, and then evaluated for each record the engine is on. The host language plugs in by
// compiling the text with its parser and evaluating the result in the caller's scope, where an
// unqualified name that is a field of the current record means that field. Report variables
// (_PAGENO and the definition's own <variable> elements) reach the expressions through
// setVariable; the language can hold them as private variables of a frame that lives for the
// run. The number of pages is not a variable: <pageNumber> items resolve it when pages are drawn.
#pragma once
#include <memory>
#include <string_view>
#include "host/core/error.h"
#include "host/core/value.h"

namespace host::report {

class ReportExpression {
 public:
  virtual ~ReportExpression() = default;
  // Evaluates the expression for the current record. A failure returns an error whose number
  // and message are the language's; result is then unspecified.
  virtual host::Error evaluate(host::Value& result) = 0;
};

struct CompiledExpression {
  std::unique_ptr<ReportExpression> expression;  // null when error is set
  host::Error error;
};

class ExpressionEvaluator {
 public:
  virtual ~ExpressionEvaluator() = default;
  virtual CompiledExpression compile(std::string_view text) = 0;
  // Makes a report variable visible by name to later evaluations of this run; called again
  // whenever its value changes.
  virtual void setVariable(std::string_view name, const host::Value& value) = 0;
};

}  // namespace host::report
