// LanguageEvaluator: the report engine's expressions, evaluated by the host language.
//
// Expressions run in the scope of the code that prints the report: its private and public
// variables and the language's functions. The report's own variables (_PAGENO and the
// definition's <variable> elements) are private variables of a frame that lives as long as the
// evaluator, so they hide the caller's variables of the same name only for the run.
//
// A bare field name ("m_lname", "member.m_lname") is read straight from the work area, without
// the language: that is the common case of a report column, and it works whether or not the
// language has a table engine attached. Every other expression goes to host::lang::evaluate,
// where field names resolve only through the language's own table provider.
#pragma once
#include <optional>
#include <string_view>

#include "host/core/runtime.h"
#include "host/data/data_session.h"
#include "host/report/expression_evaluator.h"

namespace services {

class LanguageEvaluator : public host::report::ExpressionEvaluator {
 public:
  LanguageEvaluator(host::Runtime& rt, host::data::DataSession& session);
  ~LanguageEvaluator() override;
  LanguageEvaluator(const LanguageEvaluator&) = delete;
  LanguageEvaluator& operator=(const LanguageEvaluator&) = delete;

  host::report::CompiledExpression compile(std::string_view text) override;
  void setVariable(std::string_view name, const host::Value& value) override;

 private:
  host::Runtime& rt_;
  host::data::DataSession& session_;
  host::FrameScope frame_;
};

}  // namespace services
