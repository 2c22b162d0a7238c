// HostEvaluator: an object that runs host code and keeps the error state of its last run, for
// framework code and scripts that want a result and an error report rather than a failure.
#pragma once

#include <string>

#include "host/core/class_builder.h"
#include "host/core/object.h"

namespace host::lang {

class HostEvaluator : public Object {
  HOST_CLASS(HostEvaluator, Object)

 public:
  bool lError = false;
  int nError = 0;
  std::string cErrorMessage;
  std::string cErrorCode;  // the failing code text
  int nErrorLine = 0;

  // Each call clears the error state first; on failure it is filled and the result is .NULL.
  Value Evaluate(const std::string& expression);
  Value Execute(const std::string& code);  // a block of code; its RETURN value
  bool RunStatement(const std::string& statement);
  std::string TypeOf(const std::string& expression);
  void Reset();

 private:
  void record(const Error& e);
};

}  // namespace host::lang
