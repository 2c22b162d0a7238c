// The options of a program mode: --name VALUE or --name=VALUE, each checked against the names
// the mode knows.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace hosting {

class CommandLine {
 public:
  // Reads argv[first..argc); unknown names, stray arguments and missing values are reported on
  // standard error as "PROGRAM: ..." and make ok() false.
  CommandLine(const std::string& program, int argc, char** argv, int first,
              const std::vector<std::string>& known);

  bool ok() const { return ok_; }
  bool has(const std::string& name) const { return values_.count(name) != 0; }
  std::string get(const std::string& name, const std::string& fallback = {}) const;
  // Leaves out untouched when the option is absent; false (and a message) when it is not a
  // whole number from min to max.
  bool number(const std::string& name, int& out, int min, int max) const;

 private:
  std::string program_;
  std::map<std::string, std::string> values_;
  bool ok_ = true;
};

}  // namespace hosting
