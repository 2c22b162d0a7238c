// Host errors: the currency of failure between the runtime, the framework and scripts.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Error numbers that callers rely on.
enum ErrorNumber : int {
  kErrFileNotFound = 1,  // file or routine does not exist
  kErrSyntax = 10,
  kErrInvalidArgument = 11,  // function argument value, type or count is invalid
  kErrVariableNotFound = 12,
  kErrTypeMismatch = 107,     // operator/operand type mismatch
  kErrRecordInUse = 109,      // record is in use by another
  kErrServiceMethod = 125,    // raised by a service method
  kErrMemberNotFound = 1734,  // property or method is not found
  kErrUserDefined = 1098,
};

struct Error {
  int number = 0;
  std::string message;
  std::string routine;  // the routine that was running
  int line = 0;         // its line number, 0 when not known
  std::string code;     // the text of the failing line or expression
  std::string details;  // further text, such as a name or a driver message

  bool failed() const { return number != 0; }
  explicit operator bool() const { return failed(); }
};

// The standard message of an error number, with %s replaced by detail where the text has one.
std::string standardMessage(int number, std::string_view detail = {});

// An Error with its standard message.
Error makeError(int number, std::string_view detail = {});

}  // namespace host
