// Report expressions through the host language, with bare field names read directly.
#include "services/report_print_evaluator.h"

#include <cctype>
#include <string>

#include "host/core/text.h"
#include "host/lang/lang.h"
#include "host/lang/parser.h"

namespace services {
namespace {

using host::Error;
using host::Value;
using host::report::CompiledExpression;

bool isName(std::string_view s) {
  if (s.empty() || !(std::isalpha((unsigned char)s[0]) || s[0] == '_')) return false;
  for (char c : s)
    if (!(std::isalnum((unsigned char)c) || c == '_')) return false;
  return true;
}

// A field of a work area, read from the record the cursor is on.
class FieldExpression : public host::report::ReportExpression {
 public:
  FieldExpression(host::data::DataSession& session, std::string alias, int field)
      : session_(session), alias_(std::move(alias)), field_(field) {}
  Error evaluate(Value& result) override {
    // Looked up per record: the expression must not hold a cursor the report may outlive.
    host::data::Cursor* c = session_.find(alias_);
    if (!c) {
      Error e = host::makeError(13, alias_);
      e.message = "Alias '" + alias_ + "' is not found.";
      return e;
    }
    result = c->field(field_);
    return {};
  }

 private:
  host::data::DataSession& session_;
  std::string alias_;
  int field_;
};

class LanguageExpression : public host::report::ReportExpression {
 public:
  LanguageExpression(host::Runtime& rt, std::string text) : rt_(rt), text_(std::move(text)) {}
  Error evaluate(Value& result) override {
    Error e;
    if (!host::lang::evaluate(rt_, text_, result, e) && !e.failed())
      e = host::makeError(host::kErrServiceMethod, "expression failed");
    return e;
  }

 private:
  host::Runtime& rt_;
  std::string text_;
};

}  // namespace

LanguageEvaluator::LanguageEvaluator(host::Runtime& rt, host::data::DataSession& session)
    : rt_(rt), session_(session), frame_(rt, "REPORT") {}

LanguageEvaluator::~LanguageEvaluator() = default;

CompiledExpression LanguageEvaluator::compile(std::string_view text) {
  CompiledExpression out;
  std::string_view t = host::trim(text);
  std::string_view alias, field = t;
  if (size_t dot = t.find('.'); dot != std::string_view::npos) {
    alias = t.substr(0, dot);
    field = t.substr(dot + 1);
  }
  if (isName(field) && (alias.empty() || (isName(alias) && !host::iequals(alias, "m")))) {
    host::data::Cursor* c = alias.empty() ? session_.current() : session_.find(alias);
    int index = c ? c->fieldIndex(field) : -1;
    if (index >= 0) {
      out.expression = std::make_unique<FieldExpression>(session_, c->alias(), index);
      return out;
    }
  }
  // Parsed once here so that a syntax error stops the run before any page exists; evaluation
  // goes through the language's own cache of parsed expressions.
  Error err;
  if (!host::lang::parseExpression(t, err)) {
    if (!err.failed()) err = host::makeError(host::kErrSyntax);
    out.error = err;
    return out;
  }
  out.expression = std::make_unique<LanguageExpression>(rt_, std::string(t));
  return out;
}

void LanguageEvaluator::setVariable(std::string_view name, const Value& value) {
  host::Frame& f = rt_.frame();
  auto it = f.privates.find(std::string(name));
  if (it != f.privates.end()) {
    it->second->value = value;
    return;
  }
  rt_.declarePrivate(name).value = value;
}

}  // namespace services
