// Messages of the language's error numbers.
#include "host/lang/lang_errors.h"

#include <string>

namespace host::lang {

// Turns an error number and a detail into a complete Error. Numbers with a case here get their
// message from a template, whose placeholder is filled with the detail; other numbers go to
// makeError of the core. The detail is also kept apart in details, so it survives when the
// template has no place for it.
Error langError(int number, std::string_view detail) {
  const char* text = nullptr;
  switch (number) {
    case kErrSubscript:
      text = "Invalid subscript reference.";
      break;
    case kErrNotArray:
      text = "'%s' is not an array.";
      break;
    case kErrTooManyArguments:
      text = "Too many arguments.";
      break;
    case kErrDivisionByZero:
      text = "Division by zero.";
      break;
    case kErrNotObject:
      text = "'%s' is not an object.";
      break;
    case kErrClassNotFound:
      text = "Class definition %s is not found.";
      break;
    case kErrCallDepth:
      text = "Call depth limit of %s exceeded.";
      break;
    case kErrTextTooLong:
      text = "Text length limit of %s bytes exceeded.";
      break;
    case kErrArrayTooLarge:
      text = "Array size limit of %s elements exceeded.";
      break;
    case kErrTimeBudget:
      text = "Time budget of %s ms exceeded.";
      break;
    case kErrNoTableEngine:
      text = "Table engine not available (%s).";
      break;
    // The detail is the whole message here, so an empty detail leaves an empty message.
    case kErrCompiledVersion:
      text = "%s";
      break;
    case kErrNotCompiled:
      text = "'%s' is not a compiled host file.";
      break;
    case kErrRequestTime:
      text = "The request ran past its time limit of %s seconds.";
      break;
    case kErrRunCancelled:
      text = "The run was cut off: the server is stopping.";
      break;
    case kErrMergeWrite:
      text = "The text-merge output could not be written (%s).";
      break;
    case kErrDateRange:
      text = "The date or date-time is out of range (0001-01-01 to 9999-12-31).";
      break;
    default:
      return makeError(number, detail);
  }
  Error e;
  e.number = number;
  e.message = text;
  // Only the first placeholder is replaced, and the inserted detail is not scanned again. With
  // kErrCallDepth and detail "128" the message becomes "Call depth limit of 128 exceeded."
  if (auto pos = e.message.find("%s"); pos != std::string::npos) e.message.replace(pos, 2, detail);
  e.details = std::string(detail);
  return e;
}

}  // namespace host::lang
