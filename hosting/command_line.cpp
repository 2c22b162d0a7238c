// What the command line gave a program mode or command.
#include "hosting/command_line.h"

#include <cstdio>
#include <cstdlib>

namespace hosting {

std::string CommandLine::get(const std::string& name, const std::string& fallback) const {
  auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second;
}

// An absent option counts as success, so the value the caller put in out beforehand serves as the
// default.
bool CommandLine::number(const std::string& name, int& out, int min, int max) const {
  if (!has(name)) return true;
  std::string text = get(name);
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  // The empty test is needed because strtol reads "" as 0 with end on the terminator, which would
  // pass a range from 0. For "80x" end stops at the x.
  if (text.empty() || *end != '\0' || n < min || n > max) {
    std::fprintf(stderr, "%s: --%s must be a number from %d to %d\n", program_.c_str(),
                 name.c_str(), min, max);
    return false;
  }
  out = int(n);
  return true;
}

}  // namespace hosting
