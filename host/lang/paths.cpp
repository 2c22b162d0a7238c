// File and path helpers over std::filesystem and POSIX.
#include "host/lang/paths.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "host/core/text.h"

namespace host::lang {
namespace fs = std::filesystem;

std::string normalizeSeparators(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::optional<std::string> findPath(std::string_view path) {
  std::string p = normalizeSeparators(path);
  if (p.empty()) return std::nullopt;
  std::error_code ec;
  if (fs::exists(p, ec)) return p;
  // Component by component without regard to case.
  fs::path in(p);
  fs::path cur = in.is_absolute() ? fs::path("/") : fs::path(".");
  bool first = true;
  for (const fs::path& part : in.relative_path()) {
    fs::path next = cur / part;
    if (!fs::exists(next, ec)) {
      bool found = false;
      for (const auto& entry : fs::directory_iterator(cur, ec)) {
        if (iequals(entry.path().filename().string(), part.string())) {
          next = entry.path();
          found = true;
          break;
        }
      }
      if (!found) return std::nullopt;
    }
    cur = first && !in.is_absolute() ? next.lexically_normal() : next;
    first = false;
  }
  return cur.string();
}

bool readFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  return !f.bad();
}

bool writeFile(const std::string& path, std::string_view data, bool append) {
  std::ofstream f(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  if (!f) return false;
  f.write(data.data(), std::streamsize(data.size()));
  return bool(f);
}

namespace {
size_t lastSep(std::string_view p) {
  size_t a = p.find_last_of("/\\");
  size_t c = p.find_last_of(':');
  if (a == std::string_view::npos) return c;
  if (c == std::string_view::npos) return a;
  return std::max(a, c);
}
}  // namespace

std::string justFileName(std::string_view path) {
  size_t s = lastSep(path);
  return std::string(s == std::string_view::npos ? path : path.substr(s + 1));
}

std::string justPath(std::string_view path) {
  size_t s = lastSep(path);
  if (s == std::string_view::npos) return {};
  if (s == 0) return std::string(path.substr(0, 1));
  return std::string(path.substr(0, s));
}

std::string justExt(std::string_view path) {
  std::string f = justFileName(path);
  size_t d = f.rfind('.');
  return d == std::string::npos ? std::string() : f.substr(d + 1);
}

std::string justStem(std::string_view path) {
  std::string f = justFileName(path);
  size_t d = f.rfind('.');
  return d == std::string::npos ? f : f.substr(0, d);
}

std::string forceExt(std::string_view path, std::string_view ext) {
  std::string dir = justPath(path);
  std::string stem = justStem(path);
  std::string e(ext);
  if (!e.empty() && e[0] == '.') e.erase(0, 1);
  std::string out = dir.empty() ? stem : addBackslash(dir) + stem;
  if (!e.empty()) out += "." + e;
  return out;
}

std::string forcePath(std::string_view path, std::string_view dir) {
  return dir.empty() ? justFileName(path) : addBackslash(dir) + justFileName(path);
}

std::string addBackslash(std::string_view path) {
  std::string s(path);
  if (!s.empty() && s.back() != '/' && s.back() != '\\') s += (s.find('\\') != std::string::npos ? '\\' : '/');
  return s;
}

std::string fullPath(std::string_view path) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(normalizeSeparators(path)), ec);
  return ec ? std::string(path) : p.lexically_normal().string();
}

std::string uniqueName() {
  static std::atomic<uint32_t> counter{0};
  static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  uint64_t t = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count());
  uint64_t v = (t % 2176782336ULL) * 46656ULL + ((uint64_t(getpid()) * 7919ULL + counter++) % 46656ULL);
  std::string out = "_";
  char buf[9];
  for (int i = 8; i >= 0; --i) {
    buf[i] = kAlphabet[v % 36];
    v /= 36;
  }
  out.append(buf, 9);
  return out;
}

}  // namespace host::lang
