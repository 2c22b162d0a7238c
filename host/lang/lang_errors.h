// Error numbers the language adds to those of host/core/error.h, and their messages.
#pragma once

#include <string_view>

#include "host/core/error.h"

namespace host::lang {

enum LangErrorNumber : int {
  kErrSubscript = 31,  // invalid subscript reference
  kErrNotArray = 232,  // '%s' is not an array
  kErrTooManyArguments = 1230,
  kErrDivisionByZero = 1307,
  kErrNotObject = 1924,        // '%s' is not an object
  kErrClassNotFound = 1733,    // class definition is not found
  kErrCallDepth = 1900,        // call depth limit exceeded
  kErrTextTooLong = 1901,      // text length limit exceeded
  kErrArrayTooLarge = 1902,    // array size limit exceeded
  kErrTimeBudget = 1903,       // time budget of the run exceeded
  kErrNoTableEngine = 1904,    // table engine not available
  kErrCompiledVersion = 1905,  // compiled file of another format version
  kErrNotCompiled = 1906,      // not a compiled file
  kErrRequestTime = 1907,      // the request's time limit passed
  kErrRunCancelled = 1908,     // every run cut off (the program is stopping)
  kErrDateRange = 1909,        // date arithmetic left the calendar
  kErrMergeWrite = 1910,       // the text-merge file could not be written
};

// An Error with the message of a language or core number.
Error langError(int number, std::string_view detail = {});

}  // namespace host::lang
