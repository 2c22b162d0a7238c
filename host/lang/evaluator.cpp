// HostEvaluator: running host code with its error state kept in properties.
#include "host/lang/evaluator.h"

#include "host/core/class_table.h"
#include "host/lang/lang.h"

namespace host::lang {

// Runs host code given as text on the thread's current runtime and turns a failure into properties
// plus a return value. Evaluate, Execute and RunStatement share one path: Reset, run, then record
// if the run failed, so the properties describe the last of these runs. TypeOf leaves the
// properties as they were.
HOST_DEFINE_CLASS(HostEvaluator, "HostEvaluator")

void HostEvaluator::describe(ClassBuilder<HostEvaluator>& c) {
  c.property("lError", &HostEvaluator::lError)
      .property("nError", &HostEvaluator::nError)
      .property("cErrorMessage", &HostEvaluator::cErrorMessage)
      .property("cErrorCode", &HostEvaluator::cErrorCode)
      .property("nErrorLine", &HostEvaluator::nErrorLine)
      .method("Evaluate", &HostEvaluator::Evaluate)
      .method("Execute", &HostEvaluator::Execute)
      .method("RunStatement", &HostEvaluator::RunStatement)
      .method("TypeOf", &HostEvaluator::TypeOf)
      .method("Reset", &HostEvaluator::Reset);
}

void HostEvaluator::Reset() {
  lError = false;
  nError = 0;
  cErrorMessage.clear();
  cErrorCode.clear();
  nErrorLine = 0;
}

void HostEvaluator::record(const Error& e) {
  lError = true;
  nError = e.number;
  cErrorMessage = e.message;
  cErrorCode = e.code;
  nErrorLine = e.line;
}

namespace {
Runtime& currentRuntime() {
  // Thread-local, so whatever state this runtime holds carries over between calls on one thread
  // and is not shared with others.
  static thread_local Runtime fallback;  // a HostEvaluator used outside any runtime
  Runtime* rt = Runtime::current();
  return rt ? *rt : fallback;
}
}  // namespace

Value HostEvaluator::Evaluate(const std::string& expression) {
  Reset();
  Value v;
  Error err;
  if (evaluate(currentRuntime(), expression, v, err)) return v;
  // A failing text already set by the run is kept; an empty one is replaced by the whole
  // expression.
  if (err.code.empty()) err.code = expression;
  record(err);
  return Value::null();
}

Value HostEvaluator::Execute(const std::string& code) {
  Reset();
  Value v;
  Error err;
  if (runCode(currentRuntime(), code, v, err)) return v;
  // The code is not filled in here, so cErrorCode may stay empty after a failed block.
  record(err);
  return Value::null();
}

bool HostEvaluator::RunStatement(const std::string& statement) {
  Reset();
  Error err;
  if (runStatement(currentRuntime(), statement, err)) return true;
  if (err.code.empty()) err.code = statement;
  record(err);
  return false;
}

std::string HostEvaluator::TypeOf(const std::string& expression) {
  return std::string(1, typeOf(currentRuntime(), expression));
}

void registerLanguageClasses() { ClassTable::global().add<HostEvaluator>(); }

}  // namespace host::lang
