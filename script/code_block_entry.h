// The code block entry routine and the desktop facilities it and the editor use.
//
// The entry routine runs host code given as text or taken from a file, or opens the editor on
// it. Code beginning with ";" is a one-line form: ";a = 1;? a" is the two lines "a = 1" and
// "? a". The platform facilities (file dialog, message box, beep, the modal editor) are
// callbacks, so a terminal, a window or a test can provide them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/core/value.h"
#include "script/code_block.h"

namespace varnex {

struct CodeBlockDesk {
  // Asks for a file: pattern is a wildcard pattern, or empty for host source and text files.
  // Nothing when no file was chosen.
  std::function<std::optional<std::string>(const std::string& pattern)> chooseFile;
  std::function<void(const std::string& message)> messageBox;
  std::function<void()> beep;
  // Opens the editor on the code, modally; returns when it is closed.
  std::function<void(const std::string& code)> openEditor;
};

// The message box text for a run that failed.
std::string codeBlockErrorMessage(const CusCodeBlock& block);

// The entry routine: code (text or a file name), isFile, edit. Returns the run's Result, or
// .F. when no file was chosen or the editor was opened.
host::Value runCodeBlockEntry(const host::Value& code, bool isFile, bool edit,
                              const CodeBlockDesk& desk);

}  // namespace varnex
