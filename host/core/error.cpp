// Standard texts of host error numbers.
#include "host/core/error.h"

namespace host {
namespace {

// Turns an error number and an optional detail into a complete Error. The text comes from a table
// searched in order, and a number that is not listed gets a generic text instead of failing.
struct Message {
  int number;
  const char* text;
};

const Message kMessages[] = {
    {kErrFileNotFound, "File '%s' does not exist."},
    {kErrSyntax, "Syntax error."},
    {kErrInvalidArgument, "Function argument value, type, or count is invalid."},
    {kErrVariableNotFound, "Variable '%s' is not found."},
    {kErrTypeMismatch, "Operator/operand type mismatch."},
    {kErrRecordInUse, "Record is in use by another user."},
    {kErrServiceMethod, "%s"},
    {kErrMemberNotFound, "Property or method '%s' is not found."},
    {kErrUserDefined, "%s"},
};

}  // namespace

std::string standardMessage(int number, std::string_view detail) {
  for (const auto& m : kMessages) {
    if (m.number != number) continue;
    std::string text = m.text;
    // Only the first placeholder is replaced, and percent signs inside the detail stay as they
    // are.
    if (auto pos = text.find("%s"); pos != std::string::npos) text.replace(pos, 2, detail);
    return text;
  }
  // Number 5 with the detail "x" reads "Error 5. x".
  std::string text = "Error " + std::to_string(number) + ".";
  if (!detail.empty()) text += " " + std::string(detail);
  return text;
}

Error makeError(int number, std::string_view detail) {
  Error e;
  e.number = number;
  e.message = standardMessage(number, detail);
  // Kept even when the standard text has no place for it.
  e.details = std::string(detail);
  return e;
}

}  // namespace host
