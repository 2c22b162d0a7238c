// Passwords read from standard input, so that they never show in a process list or a shell's
// history.
#pragma once

#include <string>

namespace hosting {

// One line from standard input; on a terminal the prompt goes first and nothing is echoed.
std::string readPassword(const char* prompt);

}  // namespace hosting
