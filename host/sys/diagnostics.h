// Diagnostics: the one way library code tells the operator what it cannot tell a caller — a
// background write that failed, a setting that did not load, a peer that cannot be reached.
// Programs' usage and command output are theirs and do not go through it.
#pragma once

#include <string_view>

namespace host::sys {

// One line "{source}: {message}" (the message alone when source is empty) on standard error,
// written whole even when several threads log at once.
void logDiagnostic(std::string_view source, std::string_view message);

}  // namespace host::sys
