// What the command line gave a program mode or command: its options by name and its positional
// arguments in order, after the program's parser has checked their names and counts.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace hosting {

// An option --name VALUE (or --name=VALUE) of a mode or command, or a flag --name.
struct OptionSpec {
  std::string name;   // without the dashes
  std::string value;  // the value's placeholder in the help ("N", "DIR"); empty: a flag
  std::string help;
};

// A required positional argument.
struct ArgumentSpec {
  std::string name;
  std::string help;
};

class CommandLine {
 public:
  explicit CommandLine(std::string program) : program_(std::move(program)) {}

  // The program's name as messages give it ("rostavia").
  const std::string& program() const { return program_; }
  // The program as it was started (argv[0]), for hints that name a command to run.
  std::string invokedAs;

  // An option given, or a flag set.
  bool has(const std::string& name) const { return values_.count(name) != 0; }
  std::string get(const std::string& name, const std::string& fallback = {}) const;
  // Leaves out untouched when the option is absent; false, and "PROGRAM: --name must be a
  // number from MIN to MAX" on standard error, when it is not a whole number in that range.
  bool number(const std::string& name, int& out, int min, int max) const;
  const std::vector<std::string>& arguments() const { return arguments_; }

  void set(const std::string& name, std::string value) { values_[name] = std::move(value); }
  void addArgument(std::string value) { arguments_.push_back(std::move(value)); }

 private:
  std::string program_;
  std::map<std::string, std::string> values_;
  std::vector<std::string> arguments_;
};

}  // namespace hosting
