// Standard functions on files, the system and web texts.
#include <cstdlib>
#include <filesystem>

#include <fnmatch.h>
#include <unistd.h>

#include "host/core/text.h"
#include "host/lang/builtins.h"
#include "host/lang/paths.h"

namespace host::lang {
namespace {

namespace fs = std::filesystem;
using Args = std::span<Value>;

// FILE answers false for a directory as well as for a missing name, because only a regular file
// passes. The error code overload turns a failed status check into false instead of an exception.
void fFile(Interp& x, Args a, Value& r) {
  auto p = findPath(argText(x, a, 0, "FILE"));
  std::error_code ec;
  r = Value(p && fs::is_regular_file(*p, ec));
}

void fFiletostr(Interp& x, Args a, Value& r) {
  const std::string& name = argText(x, a, 0, "FILETOSTR");
  auto p = findPath(name);
  std::error_code ec;
  if (!p || !fs::is_regular_file(*p, ec)) x.fail(kErrFileNotFound, name);
  // The size is checked before the read, so a file beyond the text limit is refused before its
  // contents are loaded. If the size can't be determined, this check is skipped and readFile
  // decides the outcome.
  auto size = fs::file_size(*p, ec);
  if (!ec) reserveText(x, double(size));
  std::string data;
  if (!readFile(*p, data)) x.fail(kErrFileNotFound, name);
  r = Value(std::move(data));
}

void fStrtofile(Interp& x, Args a, Value& r) {
  if (a.empty() || a[0].isObject() || a[0].isArray()) argError(x, "STRTOFILE", 0, "must be text");
  if (!x.settings.fileWrites) x.fail(kErrInvalidArgument, "file writes are off for this run");
  std::string data = a[0].isText() ? a[0].str() : displayText(a[0]);
  std::string name = normalizeSeparators(argText(x, a, 1, "STRTOFILE"));
  // Appending takes logical true or a number with its lowest bit set: 1 and 3 append, 2 and 0
  // overwrite. Other types count as not given.
  bool append = false;
  if (given(a, 2))
    append =
        a[2].isLogical() ? a[2].logical() : (a[2].isNumber() && (saturatingInt(a[2].number()) & 1));
  // A file that findPath locates is written where it was found. Without a match the normalized
  // name is used as it stands, which is how new files come about.
  if (auto existing = findPath(name)) name = *existing;
  if (!writeFile(name, data, append)) {
    // The error keeps the file-not-found code but gets its own message, since the failure here is
    // in writing.
    Error e = langError(kErrFileNotFound, name);
    e.message = "Cannot write file '" + name + "'.";
    x.fail(e);
  }
  // Counts the bytes of this call's data; with append, what the file held before is not included.
  r = Value(int64_t(data.size()));
}

void fAdir(Interp& x, Args a, Value& r) {
  Ref<Array> arr = a[0].array();
  std::string spec = given(a, 1) ? normalizeSeparators(argText(x, a, 1, "ADIR")) : std::string("*");
  std::string dir = justPath(spec), pattern = justFileName(spec);
  if (dir.empty()) dir = ".";
  if (pattern.empty()) pattern = "*";
  // fnmatch with flags 0 is case-sensitive, so pattern and file name are both uppercased: "*.txt"
  // then finds "Notes.TXT".
  std::string upat = upper(pattern);
  std::vector<fs::directory_entry> found;
  std::error_code ec;
  // A directory that can't be opened sets ec and yields an end iterator, so the call ends up
  // returning 0 like an empty one.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (!e.is_regular_file(ec)) continue;
    std::string name = upper(e.path().filename().string());
    if (fnmatch(upat.c_str(), name.c_str(), 0) == 0) found.push_back(e);
  }
  // Directory iteration has no defined order; sorting by path gives the rows a repeatable one.
  std::sort(found.begin(), found.end(),
            [](const auto& l, const auto& rr) { return l.path() < rr.path(); });
  // With no match the array keeps its former size and contents, so callers must look at the
  // returned count before reading rows.
  if (found.empty()) return void(r = Value(0));
  // The limit check on rows times 5 columns has to come before the array is resized.
  x.checkArray(found.size() * 5);
  arr->dimension(found.size(), 5);
  for (size_t i = 0; i < found.size(); ++i) {
    const auto& e = found[i];
    *arr->at(i + 1, 1) = Value(e.path().filename().string());
    *arr->at(i + 1, 2) = Value(int64_t(e.file_size(ec)));
    // The file clock may have another epoch than the system clock. The file's distance from the
    // file clock's present is therefore added to the system clock's present: a file written an
    // hour ago lands an hour before now.
    auto ft = e.last_write_time(ec);
    auto sys = std::chrono::time_point_cast<std::chrono::seconds>(
        ft - fs::file_time_type::clock::now() + std::chrono::system_clock::now());
    std::time_t tt = std::chrono::system_clock::to_time_t(sys);
    std::tm tm{};
    localtime_r(&tt, &tm);
    // std::tm counts years from 1900 and months from 0, hence the two offsets.
    auto d = Date::fromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    *arr->at(i + 1, 3) = d ? Value(*d) : Value(Date());
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
    *arr->at(i + 1, 4) = Value(buf);
    *arr->at(i + 1, 5) = Value("A....");
  }
  r = Value(int64_t(found.size()));
}

// A name that findPath can't locate is expanded as given, so the function also works for files
// that don't exist yet.
void fFullpath(Interp& x, Args a, Value& r) {
  const std::string& p = argText(x, a, 0, "FULLPATH");
  auto found = findPath(p);
  r = Value(fullPath(found ? *found : p));
}
void fJustfname(Interp& x, Args a, Value& r) {
  r = Value(justFileName(argText(x, a, 0, "JUSTFNAME")));
}
void fJustpath(Interp& x, Args a, Value& r) { r = Value(justPath(argText(x, a, 0, "JUSTPATH"))); }
void fJustext(Interp& x, Args a, Value& r) { r = Value(justExt(argText(x, a, 0, "JUSTEXT"))); }
void fJuststem(Interp& x, Args a, Value& r) { r = Value(justStem(argText(x, a, 0, "JUSTSTEM"))); }
void fForceext(Interp& x, Args a, Value& r) {
  r = Value(forceExt(argText(x, a, 0, "FORCEEXT"), argText(x, a, 1, "FORCEEXT")));
}
void fForcepath(Interp& x, Args a, Value& r) {
  r = Value(forcePath(argText(x, a, 0, "FORCEPATH"), argText(x, a, 1, "FORCEPATH")));
}
void fAddbs(Interp& x, Args a, Value& r) { r = Value(addBackslash(argText(x, a, 0, "ADDBS"))); }
void fGetenv(Interp& x, Args a, Value& r) {
  // getenv returns null for an unset variable, which becomes empty text; scripts can't tell unset
  // from empty.
  const char* v = std::getenv(argText(x, a, 0, "GETENV").c_str());
  r = Value(v ? v : "");
}
// Unlike SYS(5) and SYS(2003), the result here goes through addBackslash.
void fCurdir(Interp&, Args, Value& r) {
  std::error_code ec;
  r = Value(addBackslash(fs::current_path(ec).string()));
}
void fUniquename(Interp&, Args, Value& r) { r = Value(uniqueName()); }
void fVersion(Interp&, Args a, Value& r) {
  if (!a.empty() && a[0].isNumber() && saturatingInt(a[0].number()) == 4)
    r = Value("01.00.0000");
  else
    r = Value("Varnex host language 1.0");
}
void fSys(Interp& x, Args a, Value& r) {
  long long n = argInt(x, a, 0, "SYS");
  switch (n) {
    case 2015:
      r = Value(uniqueName());
      break;
    case 5:
    case 2003: {
      std::error_code ec;
      r = Value(fs::current_path(ec).string());
      break;
    }
    case 2023: {
      std::error_code ec;
      r = Value(fs::temp_directory_path(ec).string());
      break;
    }
    // argError doesn't return, so each path that leaves the switch normally has set r.
    default:
      argError(x, "SYS", 0, "is not a supported function number");
  }
}

void fHtmlencode(Interp& x, Args a, Value& r) {
  if (a[0].isObject() || a[0].isArray()) argError(x, "HTMLENCODE", 0, "must be text");
  r = Value(host::htmlEncoded(a[0].isText() ? a[0].str() : displayText(a[0])));
}

// Works byte by byte, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". A space becomes "+", which
// fUrldecode reverses. The loop variable must be unsigned: a negative char would break both
// isalnum and the kHex index.
void fUrlencode(Interp& x, Args a, Value& r) {
  const std::string& s = argText(x, a, 0, "URLENCODE");
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      out += char(c);
    else if (c == ' ')
      out += '+';
    else
      out += '%', out += kHex[c >> 4], out += kHex[c & 15];
  }
  r = Value(std::move(out));
}

void fUrldecode(Interp& x, Args a, Value& r) {
  const std::string& s = argText(x, a, 0, "URLDECODE");
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  // An escape is decoded only if two hex digits follow: "%41" gives 4 * 16 + 1 = 65, "A".
  // Otherwise the percent sign is kept, so "100%" passes unchanged. The extra i += 2 skips the
  // digits just used.
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+')
      out += ' ';
    else if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0)
      out += char(hex(s[i + 1]) * 16 + hex(s[i + 2])), i += 2;
    else
      out += s[i];
  }
  r = Value(std::move(out));
}

// The numbers after each name are its least and greatest argument counts. fAdir and fHtmlencode
// read a[0] without a size check, so they depend on their minimum of 1.
const Builtin kSystem[] = {
    {"FILE", 1, 2, fFile},
    {"FILETOSTR", 1, 1, fFiletostr},
    {"STRTOFILE", 2, 3, fStrtofile},
    {"ADIR", 1, 3, fAdir, 0, 1},
    {"FULLPATH", 1, 2, fFullpath},
    {"JUSTFNAME", 1, 1, fJustfname},
    {"JUSTPATH", 1, 1, fJustpath},
    {"JUSTEXT", 1, 1, fJustext},
    {"JUSTSTEM", 1, 1, fJuststem},
    {"FORCEEXT", 2, 2, fForceext},
    {"FORCEPATH", 2, 2, fForcepath},
    {"ADDBS", 1, 1, fAddbs},
    {"GETENV", 1, 1, fGetenv},
    {"CURDIR", 0, 0, fCurdir},
    {"UNIQUENAME", 0, 0, fUniquename},
    {"VERSION", 0, 1, fVersion},
    {"SYS", 1, 3, fSys},
    {"HTMLENCODE", 1, 1, fHtmlencode},
    {"URLENCODE", 1, 1, fUrlencode},
    {"URLDECODE", 1, 1, fUrldecode},
};

}  // namespace

std::span<const Builtin> systemBuiltins() { return kSystem; }

}  // namespace host::lang
