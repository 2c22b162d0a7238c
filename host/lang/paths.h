// File and path helpers of the language's standard functions, over host/sys. Texts may use `\`
// or `/` as separators; a name that does not exist as written is looked up component by
// component without regard to case.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::lang {

std::string normalizeSeparators(std::string_view path);
// The existing file or directory the name refers to, or nullopt.
std::optional<std::string> findPath(std::string_view path);
bool readFile(const std::string& path, std::string& out);
bool writeFile(const std::string& path, std::string_view data, bool append);
std::string justFileName(std::string_view path);
std::string justPath(std::string_view path);
std::string justExt(std::string_view path);
std::string justStem(std::string_view path);
std::string forceExt(std::string_view path, std::string_view ext);
std::string forcePath(std::string_view path, std::string_view dir);
std::string addBackslash(std::string_view path);
std::string fullPath(std::string_view path);
// "_" and nine letters and digits, unique per call (time, process id and a counter).
std::string uniqueName();

}  // namespace host::lang
