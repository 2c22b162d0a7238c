// File and path helpers of the standard functions, over host/sys (paths, files, unique names).
#include "host/lang/paths.h"

#include <filesystem>

#include "host/sys/file_io.h"
#include "host/sys/path.h"
#include "host/sys/unique_name.h"

namespace host::lang {

// Gives the standard functions their path and file operations by passing them on to host/sys. The
// functions share no state and can be called in any order. A few add a rule of their own for empty
// names, leading dots or failed reads.
std::string normalizeSeparators(std::string_view path) { return sys::normalizeSeparators(path); }

std::optional<std::string> findPath(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::string p = sys::resolvePath(path);
  std::error_code ec;
  // The error_code overload makes a failed check count as not found instead of throwing.
  if (!std::filesystem::exists(p, ec)) return std::nullopt;
  return p;
}

bool readFile(const std::string& path, std::string& out) {
  auto data = sys::readFile(path);
  if (!data) return false;
  // Reached only after a successful read, so on failure the caller's text is unchanged.
  out = std::move(*data);
  return true;
}

bool writeFile(const std::string& path, std::string_view data, bool append) {
  return sys::writeFile(path, data, append);
}

std::string justFileName(std::string_view path) { return sys::justFileName(path); }
std::string justPath(std::string_view path) { return sys::justPath(path); }
std::string justExt(std::string_view path) { return sys::justExtension(path); }
std::string justStem(std::string_view path) { return sys::justStem(path); }

std::string forceExt(std::string_view path, std::string_view ext) {
  // One leading dot is dropped, so ".txt" and "txt" give the same result.
  if (!ext.empty() && ext[0] == '.') ext.remove_prefix(1);
  return sys::forceExtension(path, ext);
}

std::string forcePath(std::string_view path, std::string_view dir) {
  // An empty directory strips the path: "a/b.txt" becomes "b.txt".
  return dir.empty() ? sys::justFileName(path) : sys::forcePath(path, dir);
}

std::string addBackslash(std::string_view path) { return sys::addTrailingSeparator(path); }
std::string fullPath(std::string_view path) { return sys::fullPath(path); }
std::string uniqueName() { return sys::uniqueName(); }

}  // namespace host::lang
