// The options of a program mode.
#include "hosting/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace hosting {

CommandLine::CommandLine(const std::string& program, int argc, char** argv, int first,
                         const std::vector<std::string>& known)
    : program_(program) {
  for (int i = first; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      std::fprintf(stderr, "%s: unexpected argument %s\n", program_.c_str(), arg.c_str());
      ok_ = false;
      continue;
    }
    std::string key, value;
    size_t eq = arg.find('=');
    if (eq != std::string::npos) {
      key = arg.substr(2, eq - 2);
      value = arg.substr(eq + 1);
    } else {
      key = arg.substr(2);
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s: --%s needs a value\n", program_.c_str(), key.c_str());
        ok_ = false;
        continue;
      }
      value = argv[++i];
    }
    if (std::find(known.begin(), known.end(), key) == known.end()) {
      std::fprintf(stderr, "%s: unknown option --%s\n", program_.c_str(), key.c_str());
      ok_ = false;
    }
    values_[key] = value;
  }
}

std::string CommandLine::get(const std::string& name, const std::string& fallback) const {
  auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second;
}

bool CommandLine::number(const std::string& name, int& out, int min, int max) const {
  if (!has(name)) return true;
  std::string text = get(name);
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || n < min || n > max) {
    std::fprintf(stderr, "%s: --%s must be a number from %d to %d\n", program_.c_str(),
                 name.c_str(), min, max);
    return false;
  }
  out = int(n);
  return true;
}

}  // namespace hosting
