// Path handling with both separators and case-insensitive lookup of existing names.
#include "host/sys/path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "host/core/text.h"

namespace host::sys {

// Works on path texts and matches them with the names on disk. Both separators are accepted;
// resolvePath turns them into slashes and searches directories for a name in another letter case,
// and the existence checks build on it. The functions that split, join and normalize paths use the
// text alone, except that fullPath asks for the current directory when a path is relative. This
// first function instead shortens absolute paths inside a message to their last name.
std::string withoutDirectories(std::string_view message) {
  auto endsPath = [](char c) {
    return c == ' ' || c == '\'' || c == '"' || c == '\n' || c == '\t';
  };
  std::string out;
  size_t i = 0;
  while (i < message.size()) {
    // A slash opens a path only at the start or after a blank, quote or "(", so "and/or" stays as
    // it is while "open '/a/b.txt'" becomes "open 'b.txt'".
    bool starts =
        message[i] == '/' && (i == 0 || endsPath(message[i - 1]) || message[i - 1] == '(');
    if (!starts) {
      out += message[i++];
      continue;
    }
    size_t end = i;
    while (end < message.size() && !endsPath(message[end])) ++end;
    // Trailing slashes are cut first, so "/srv/app/" leaves "app" and not an empty name.
    std::string_view path = message.substr(i, end - i);
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    out += path.substr(path.find_last_of('/') + 1);
    i = end;
  }
  return out;
}
namespace {

bool isSep(char c) { return c == '/' || c == '\\'; }

bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

// The entry of dir whose name equals name without regard to case, or empty.
std::string findInDirectory(const std::string& dir, std::string_view name) {
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = ::readdir(d)) {
    // When several names differ only in case, the first one the directory lists wins.
    if (iequals(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

size_t lastSep(std::string_view p) { return p.find_last_of("/\\"); }

}  // namespace

std::string normalizeSeparators(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// Goes down part by part and searches a directory only where the exact spelling is missing. With
// "/data/Docs" on disk, "\DATA\docs" becomes "/DATA/docs", then "/data", then "/data/Docs".
std::string resolvePath(std::string_view path) {
  std::string norm = normalizeSeparators(path);
  // A path that exists as spelt wins over any other spelling and costs a single stat.
  if (norm.empty() || exists(norm)) return norm;
  std::string built;
  size_t i = 0;
  if (norm[0] == '/') {
    built = "/";
    i = 1;
  }
  // After the last part i is one past the size, which ends the loop; a trailing slash gives one
  // empty part, which is skipped.
  while (i <= norm.size()) {
    size_t j = norm.find('/', i);
    if (j == std::string::npos) j = norm.size();
    std::string part = norm.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    std::string candidate =
        built.empty() || built.back() == '/' ? built + part : built + "/" + part;
    if (part == "." || part == ".." || exists(candidate)) {
      built = candidate;
      continue;
    }
    std::string match = findInDirectory(built, part);
    // If any part has no match, the path comes back as the caller spelt it, without the
    // corrections made so far.
    if (match.empty()) return norm;
    built = built.empty() || built.back() == '/' ? built + match : built + "/" + match;
  }
  if (!norm.empty() && norm.back() == '/' && built.back() != '/') built += '/';
  return built;
}

namespace {

// stat of the path as written, else of its spelling found without regard to case: one stat when
// the path is spelt as on disk (resolvePath would stat it, and the caller again).
bool statResolved(std::string_view path, struct stat& st) {
  const std::string norm = normalizeSeparators(path);
  return ::stat(norm.c_str(), &st) == 0 || ::stat(resolvePath(norm).c_str(), &st) == 0;
}

}  // namespace

bool fileExists(std::string_view path) {
  struct stat st;
  return statResolved(path, st) && S_ISREG(st.st_mode);
}

bool directoryExists(std::string_view path) {
  struct stat st;
  return statResolved(path, st) && S_ISDIR(st.st_mode);
}

std::string addTrailingSeparator(std::string_view dir) {
  std::string out(dir);
  if (!out.empty() && !isSep(out.back())) out += '/';
  return out;
}

std::string justPath(std::string_view path) {
  size_t p = lastSep(path);
  if (p == std::string_view::npos) return {};
  // For a name directly under the root the separator itself is the directory; an empty result
  // would mean that there is none.
  if (p == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, p));
}

std::string justFileName(std::string_view path) {
  size_t p = lastSep(path);
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string justExtension(std::string_view path) {
  std::string name = justFileName(path);
  // Searching only the file name keeps a dot in a directory out of it: "a.b/c" has no extension. A
  // leading dot does count, so ".profile" gives "profile".
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string justStem(std::string_view path) {
  std::string name = justFileName(path);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// The extension is passed without its dot: "a/b.c.txt" with "md" gives "a/b.c.md". An empty one
// removes the last extension.
std::string forceExtension(std::string_view path, std::string_view ext) {
  std::string dir = justPath(path);
  std::string stem = justStem(path);
  std::string name = ext.empty() ? stem : stem + "." + std::string(ext);
  if (dir.empty()) return name;
  return addTrailingSeparator(dir) + name;
}

std::string forcePath(std::string_view path, std::string_view dir) {
  return addTrailingSeparator(dir) + justFileName(path);
}

// Makes a path absolute and folds "." and ".." by text alone, so it need not exist and links are
// not followed. "/a/./b/../c/" collects a and b, drops b, adds c and gives "/a/c/" with its final
// slash kept.
std::string fullPath(std::string_view path) {
  std::string norm = normalizeSeparators(path);
  if (norm.empty() || norm[0] != '/') {
    char buf[4096];
    std::string cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
    norm = cwd + "/" + norm;
  }
  std::vector<std::string> parts;
  size_t i = 1;
  while (i <= norm.size()) {
    size_t j = norm.find('/', i);
    if (j == std::string::npos) j = norm.size();
    std::string part = norm.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." at the root has no effect, so "/../a" gives "/a".
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  if (out.empty()) out = "/";
  if (norm.size() > 1 && norm.back() == '/' && out.back() != '/') out += '/';
  return out;
}

bool isInside(std::string_view root, std::string_view child) {
  std::string r = fullPath(root), c = fullPath(child);
  // fullPath keeps a final slash, which would spoil the comparison; the root itself must keep its
  // only character.
  if (r.size() > 1 && r.back() == '/') r.pop_back();
  if (c.size() > 1 && c.back() == '/') c.pop_back();
  if (c == r) return true;
  if (r == "/") return true;
  // The character after the common part must be a slash, or "/data2" would count as inside
  // "/data".
  return c.size() > r.size() && c.compare(0, r.size(), r) == 0 && c[r.size()] == '/';
}

}  // namespace host::sys
