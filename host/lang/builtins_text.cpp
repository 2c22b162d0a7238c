// Standard functions on texts.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/core/text.h"
#include "host/lang/builtins.h"

namespace host::lang {

// The index i counts from 0 but the message counts from 1, so i = 1 for STR reads "STR: argument 2
// is out of range". Callers use the argument right after their check, so this function must not
// return.
[[noreturn]] void argError(Interp& x, const char* fn, size_t i, const char* what) {
  Error e = langError(kErrInvalidArgument);
  e.details = std::string(fn) + ": argument " + std::to_string(i + 1) + " " + what;
  x.fail(e);
}

// Accepts only text and converts nothing. The size test comes first, so an omitted argument is
// reported as an error rather than read.
const std::string& argText(Interp& x, std::span<Value> a, size_t i, const char* fn) {
  if (i >= a.size() || !a[i].isText()) argError(x, fn, i, "must be text");
  return a[i].str();
}

double argNumber(Interp& x, std::span<Value> a, size_t i, const char* fn) {
  if (i >= a.size() || !a[i].isNumber()) argError(x, fn, i, "must be a number");
  return a[i].number();
}

// Fractions are cut toward zero: 2.7 gives 2 and -2.7 gives -2. The limit of 9e15 lies below 2^53,
// where doubles still hold each whole number exactly, and keeps the cast in range. NaN needs the
// isfinite test because it compares false with the limit.
long long argInt(Interp& x, std::span<Value> a, size_t i, const char* fn) {
  double d = argNumber(x, a, i, fn);
  if (!std::isfinite(d) || std::fabs(d) > 9e15) argError(x, fn, i, "is out of range");
  return (long long)std::trunc(d);
}

bool argLogical(Interp& x, std::span<Value> a, size_t i, const char* fn) {
  if (i >= a.size() || !a[i].isLogical()) argError(x, fn, i, "must be logical");
  return a[i].logical();
}

// Only compares against the limit and allocates nothing. The length is a double so that a product
// of size and count, as in fReplicate, can't wrap around before the test. Negative lengths pass,
// so callers clamp them separately.
void reserveText(Interp& x, double length) {
  if (length > double(x.settings.maxTextLength))
    x.fail(kErrTextTooLong, std::to_string(x.settings.maxTextLength));
}

namespace {

using Args = std::span<Value>;

// Without the clamp a negative count would turn into a huge size_t; with it, LEFT(s, -1) gives
// empty text.
size_t clampLen(long long n) { return n < 0 ? 0 : size_t(n); }

void fLen(Interp& x, Args a, Value& r) { r = Value(int64_t(argText(x, a, 0, "LEN").size())); }

void fLeft(Interp& x, Args a, Value& r) {
  const std::string& s = argText(x, a, 0, "LEFT");
  r = Value(s.substr(0, std::min(s.size(), clampLen(argInt(x, a, 1, "LEFT")))));
}

void fRight(Interp& x, Args a, Value& r) {
  const std::string& s = argText(x, a, 0, "RIGHT");
  size_t n = std::min(s.size(), clampLen(argInt(x, a, 1, "RIGHT")));
  r = Value(s.substr(s.size() - n));
}

// Positions count from 1, and a start below 1 is raised to 1 without shortening the length. The
// early return matters because std::string::substr throws when its start lies beyond the end.
void fSubstr(Interp& x, Args a, Value& r) {
  const std::string& s = argText(x, a, 0, "SUBSTR");
  long long start = argInt(x, a, 1, "SUBSTR");
  if (start < 1) start = 1;
  if (size_t(start) > s.size()) return void(r = Value(""));
  size_t len = given(a, 2) ? clampLen(argInt(x, a, 2, "SUBSTR")) : std::string::npos;
  r = Value(s.substr(size_t(start - 1), len));
}

// Returns a zero-based position or npos. The search resumes one character after each hit, so
// overlapping matches count: the second "AA" in "AAAA" is at 1. An empty needle or nth below 1
// finds nothing.
size_t findNth(std::string_view needle, std::string_view hay, long long nth, bool icase) {
  if (needle.empty() || nth < 1) return std::string::npos;
  size_t pos = 0;
  for (long long k = 0;; ++k) {
    size_t p = icase ? ifind(hay, needle, pos) : hay.find(needle, pos);
    if (p == std::string::npos) return p;
    if (k + 1 == nth) return p;
    pos = p + 1;
  }
}

// Turns the zero-based result into a position counted from 1, leaving 0 for not found: "L" in
// "HELLO" gives 3, and 4 with nth = 2.
void atImpl(Interp& x, Args a, Value& r, const char* fn, bool icase) {
  const std::string& n = argText(x, a, 0, fn);
  const std::string& h = argText(x, a, 1, fn);
  long long nth = given(a, 2) ? argInt(x, a, 2, fn) : 1;
  size_t p = findNth(n, h, nth, icase);
  r = Value(int64_t(p == std::string::npos ? 0 : p + 1));
}
void fAt(Interp& x, Args a, Value& r) { atImpl(x, a, r, "AT", false); }
void fAtc(Interp& x, Args a, Value& r) { atImpl(x, a, r, "ATC", true); }

void fRat(Interp& x, Args a, Value& r) {
  const std::string& n = argText(x, a, 0, "RAT");
  const std::string& h = argText(x, a, 1, "RAT");
  long long nth = given(a, 2) ? argInt(x, a, 2, "RAT") : 1;
  r = Value(0);
  // The size test also protects the loop start below, where h.size() - n.size() would wrap if the
  // needle were longer.
  if (n.empty() || n.size() > h.size() || nth < 1) return;
  long long k = 0;
  // Walks start positions from the last possible one down to 0. For "L" in "HELLO" p runs from 4,
  // hits at 3 and returns 4; the second occurrence from the right returns 3.
  for (size_t p = h.size() - n.size() + 1; p-- > 0;) {
    if (h.compare(p, n.size(), n) == 0 && ++k == nth) return void(r = Value(int64_t(p + 1)));
  }
}

// Overlapping hits count, as in findNth: "AA" occurs 3 times in "AAAA". An empty needle gives 0,
// since searching for it would match at each position.
void fOccurs(Interp& x, Args a, Value& r) {
  const std::string& n = argText(x, a, 0, "OCCURS");
  const std::string& h = argText(x, a, 1, "OCCURS");
  int64_t c = 0;
  if (!n.empty())
    for (size_t p = h.find(n); p != std::string::npos; p = h.find(n, p + 1)) ++c;
  r = Value(c);
}

void fUpper(Interp& x, Args a, Value& r) { r = Value(upper(argText(x, a, 0, "UPPER"))); }
void fLower(Interp& x, Args a, Value& r) { r = Value(lower(argText(x, a, 0, "LOWER"))); }
// Only a space starts a new word, so "o'neil-smith jr" becomes "O'neil-smith Jr".
void fProper(Interp& x, Args a, Value& r) {
  std::string s = lower(argText(x, a, 0, "PROPER"));
  bool start = true;
  for (char& c : s) {
    if (start && c >= 'a' && c <= 'z') c = asciiUpper(c);
    start = c == ' ';
  }
  r = Value(std::move(s));
}
void fRtrim(Interp& x, Args a, Value& r) { r = Value(trimRight(argText(x, a, 0, "RTRIM"))); }
void fLtrim(Interp& x, Args a, Value& r) { r = Value(trimLeft(argText(x, a, 0, "LTRIM"))); }
void fAlltrim(Interp& x, Args a, Value& r) { r = Value(trim(argText(x, a, 0, "ALLTRIM"))); }

// Shared by the three PAD functions; side is negative for left, positive for right and 0 for both.
// The width is checked against the text limit before anything is built. Only the first character
// of the fill text is used, and an empty one means a space.
void padImpl(Interp& x, Args a, Value& r, const char* fn, int side) {
  if (a.empty()) argError(x, fn, 0, "is missing");
  std::string s = a[0].isText() ? a[0].str() : displayText(a[0]);
  long long n = argInt(x, a, 1, fn);
  reserveText(x, double(n));
  std::string fill = given(a, 2) ? argText(x, a, 2, fn) : std::string(" ");
  char f = fill.empty() ? ' ' : fill[0];
  size_t len = clampLen(n);
  // Text that is too long loses its right end for all three variants: PADL("12345", 3) gives
  // "123".
  if (s.size() >= len) {
    r = Value(s.substr(0, len));
    return;
  }
  // When centering, an odd remainder goes to the right: "ab" in width 7 has pad 5, so 2 before and
  // 3 after.
  size_t pad = len - s.size();
  if (side < 0)
    r = Value(std::string(pad, f) + s);
  else if (side > 0)
    r = Value(s + std::string(pad, f));
  else
    r = Value(std::string(pad / 2, f) + s + std::string(pad - pad / 2, f));
}
void fPadl(Interp& x, Args a, Value& r) { padImpl(x, a, r, "PADL", -1); }
void fPadr(Interp& x, Args a, Value& r) { padImpl(x, a, r, "PADR", 1); }
void fPadc(Interp& x, Args a, Value& r) { padImpl(x, a, r, "PADC", 0); }

void fSpace(Interp& x, Args a, Value& r) {
  long long n = argInt(x, a, 0, "SPACE");
  reserveText(x, double(n));
  r = Value(std::string(clampLen(n), ' '));
}

void fReplicate(Interp& x, Args a, Value& r) {
  const std::string& s = argText(x, a, 0, "REPLICATE");
  long long n = argInt(x, a, 1, "REPLICATE");
  // The total is checked before out.reserve, so an excessive count fails without allocating.
  reserveText(x, double(s.size()) * double(n < 0 ? 0 : n));
  std::string out;
  out.reserve(s.size() * clampLen(n));
  for (long long i = 0; i < n; ++i) out += s;
  r = Value(std::move(out));
}

void fStrtran(Interp& x, Args a, Value& r) {
  const std::string& s = argText(x, a, 0, "STRTRAN");
  const std::string& f = argText(x, a, 1, "STRTRAN");
  // A logical value in place of the replacement counts as none, so matches are deleted. Likewise,
  // start and count fall back to their defaults when they aren't numbers, which lets a script skip
  // them to reach the flags.
  std::string rep =
      given(a, 2) && !(a[2].isLogical()) ? argText(x, a, 2, "STRTRAN") : std::string();
  long long start = given(a, 3) && a[3].isNumber() ? argInt(x, a, 3, "STRTRAN") : 1;
  long long count = given(a, 4) && a[4].isNumber() ? argInt(x, a, 4, "STRTRAN") : -1;
  long long flags = given(a, 5) ? argInt(x, a, 5, "STRTRAN") : 0;
  // An empty search text would match at pos without moving it forward, and the loop below would
  // never end.
  if (f.empty()) return void(r = Value(s));
  bool icase = flags & 1;
  std::string out;
  size_t pos = 0;
  // seen counts all matches and decides where replacing starts; done counts only replacements and
  // is held against count. STRTRAN("aXaXa", "a", "b", 2, 1) skips the first match, replaces the
  // second and keeps the third: "aXbXa".
  long long seen = 0, done = 0;
  for (;;) {
    size_t p = icase ? ifind(s, f, pos) : s.find(f, pos);
    if (p == std::string::npos) break;
    ++seen;
    out.append(s, pos, p - pos);
    if (seen >= start && (count < 0 || done < count)) {
      out += rep;
      ++done;
    } else {
      // Copies the skipped match from s, not from f, because the two may differ in case when icase
      // is set.
      out.append(s, p, f.size());
    }
    pos = p + f.size();
    // Checked on each round, since a replacement longer than the search text can make the result
    // outgrow the source.
    reserveText(x, double(out.size()));
  }
  out.append(s, pos, std::string::npos);
  r = Value(std::move(out));
}

// Maps each character by its position in from; one with no partner in to is dropped. With "abc"
// and "xy", "cab" becomes "xy". If from repeats a character, its first position counts.
void fChrtran(Interp& x, Args a, Value& r) {
  const std::string& s = argText(x, a, 0, "CHRTRAN");
  const std::string& from = argText(x, a, 1, "CHRTRAN");
  const std::string& to = argText(x, a, 2, "CHRTRAN");
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    size_t p = from.find(c);
    if (p == std::string::npos)
      out += c;
    else if (p < to.size())
      out += to[p];
  }
  r = Value(std::move(out));
}

void fStuff(Interp& x, Args a, Value& r) {
  std::string s = argText(x, a, 0, "STUFF");
  long long start = argInt(x, a, 1, "STUFF"), len = argInt(x, a, 2, "STUFF");
  const std::string& rep = argText(x, a, 3, "STUFF");
  // A start past the end is pulled back to the end, so the new text is appended; a length of 0
  // inserts without removing. STUFF("abcdef", 3, 2, "XX") gives st = 2, ln = 2 and "abXXef".
  size_t st = std::min(s.size(), start < 1 ? size_t(0) : size_t(start - 1));
  size_t ln = std::min(s.size() - st, clampLen(len));
  s.replace(st, ln, rep);
  r = Value(std::move(s));
}

void fChr(Interp& x, Args a, Value& r) {
  long long n = argInt(x, a, 0, "CHR");
  if (n < 0 || n > 255) argError(x, "CHR", 0, "must be 0 to 255");
  r = Value(std::string(1, char(n)));
}

// The unsigned cast keeps bytes above 127 positive. Empty text gives 0, the same as a leading zero
// byte.
void fAsc(Interp& x, Args a, Value& r) {
  const std::string& s = argText(x, a, 0, "ASC");
  r = Value(int64_t(s.empty() ? 0 : static_cast<unsigned char>(s[0])));
}

// Right-aligns the number in len characters and gives up decimals one at a time to make it fit:
// 3.14159 with len 4 and dec 4 goes from "3.1416" through "3.142" to "3.14". The caller must pass
// a len of at least 1, as it is cast to size_t.
std::string strOf(double v, long long len, long long dec) {
  std::string s = formatNumber(v, int(dec));
  if (s.size() > size_t(len) && dec > 0) {
    // Fewer decimals before giving up on the width.
    for (long long d = dec - 1; d >= 0 && s.size() > size_t(len); --d) s = formatNumber(v, int(d));
  }
  if (s.size() > size_t(len)) {
    std::string whole = formatNumber(v, 0);
    // Stars mark a whole part too wide for the field, as cutting digits would show a wrong number:
    // 12345 in width 3 gives "***".
    if (whole.size() > size_t(len)) return std::string(size_t(len), '*');
    s = whole;
  }
  return std::string(size_t(len) - s.size(), ' ') + s;
}

void fStr(Interp& x, Args a, Value& r) {
  double v = argNumber(x, a, 0, "STR");
  long long len = given(a, 1) ? argInt(x, a, 1, "STR") : 10;
  long long dec = given(a, 2) ? argInt(x, a, 2, "STR") : 0;
  if (len < 1 || len > 255 || dec < 0 || dec > 18) argError(x, "STR", 1, "is out of range");
  r = Value(strOf(v, len, dec));
}

void fVal(Interp& x, Args a, Value& r) {
  int dec = 0;
  double d = parseNumber(argText(x, a, 0, "VAL"), &dec);
  // The value carries the larger of the decimals parsed and the current setting, so digits in the
  // text aren't lost when it is displayed.
  r = Value(d, std::max(dec, x.rt.settings().decimals));
}

// Numeric pictures: 9 and # are digits, "," groups, "." the point; @Z blank for zero.
std::string numericPicture(double v, std::string_view pic) {
  size_t point = pic.find('.');
  int dec = 0;
  if (point != std::string_view::npos)
    for (size_t i = point + 1; i < pic.size() && (pic[i] == '9' || pic[i] == '#'); ++i) ++dec;
  std::string digits = formatNumber(std::fabs(v), dec);
  std::string intPart = digits.substr(0, digits.find('.'));
  std::string fracPart = dec ? digits.substr(digits.find('.') + 1) : std::string();
  std::string_view ip = pic.substr(0, point == std::string_view::npos ? pic.size() : point);
  std::string out;
  int di = int(intPart.size()) - 1;
  bool started = false;
  // Fills the picture from right to left, so out is built backwards and reversed later. Once the
  // digits run out, places and commas become blanks: 123 in "9,999" gives "  123", with no stray
  // comma.
  for (size_t i = ip.size(); i-- > 0;) {
    char c = ip[i];
    if (c == '9' || c == '#') {
      if (di >= 0)
        out += intPart[size_t(di--)], started = true;
      else
        out += ' ';
    } else if (c == ',') {
      out += di >= 0 ? ',' : ' ';
    } else {
      out += c;
    }
  }
  (void)started;
  // Digits left over mean the number doesn't fit, and stars fill the whole picture: 12345 in "999"
  // gives "***".
  if (di >= 0) return std::string(pic.size(), '*');
  std::reverse(out.begin(), out.end());
  // The minus sign takes the blank just before the first digit: -1234.5 in "99,999.99" gives
  // "-1,234.50". With no blank free it goes in front, making the result one character longer than
  // the picture.
  if (v < 0) {
    size_t firstDigit = out.find_first_not_of(' ');
    if (firstDigit == std::string::npos || firstDigit == 0)
      out = "-" + out;
    else
      out[firstDigit - 1] = '-';
  }
  if (point != std::string_view::npos) out += "." + fracPart;
  return out;
}

void fTransform(Interp& x, Args a, Value& r) {
  if (a.empty()) argError(x, "TRANSFORM", 0, "is missing");
  if (!given(a, 1)) return void(r = Value(displayText(a[0])));
  std::string pic = argText(x, a, 1, "TRANSFORM");
  std::string fn;
  // Splits function codes from the picture at the first space: "@Z 999" gives fn "Z" and pic
  // "999". Without a space, as in "@!", the picture stays empty.
  if (!pic.empty() && pic[0] == '@') {
    size_t sp = pic.find(' ');
    fn = upper(pic.substr(1, sp == std::string::npos ? std::string::npos : sp - 1));
    pic = sp == std::string::npos ? std::string() : pic.substr(sp + 1);
  }
  const Value& v = a[0];
  if (v.isNumber()) {
    // The blank result is as wide as the picture, or 10 characters if there is none.
    if (fn.find('Z') != std::string::npos && v.number() == 0)
      return void(r = Value(std::string(pic.empty() ? 10 : pic.size(), ' ')));
    r = Value(pic.empty() ? displayText(v) : numericPicture(v.number(), pic));
    return;
  }
  std::string s = displayText(v);
  if (fn.find('!') != std::string::npos) s = upper(s);
  if (!pic.empty() && v.isText()) {
    std::string out;
    size_t si = 0;
    // Placeholders consume one source character each, or give a blank once the source is used up;
    // other picture characters are inserted literally. "99-99" turns "1234" into "12-34".
    for (char c : pic) {
      if (c == 'X' || c == '9' || c == '#' || c == 'A' || c == 'N')
        out += si < s.size() ? s[si++] : ' ';
      else if (c == '!')
        out += si < s.size() ? asciiUpper(s[si++]) : ' ';
      else
        out += c;
    }
    s = out;
  }
  r = Value(std::move(s));
}

void fStrextract(Interp& x, Args a, Value& r) {
  const std::string& s = argText(x, a, 0, "STREXTRACT");
  const std::string& b = argText(x, a, 1, "STREXTRACT");
  std::string e = given(a, 2) ? argText(x, a, 2, "STREXTRACT") : std::string();
  long long nth = given(a, 3) ? argInt(x, a, 3, "STREXTRACT") : 1;
  long long flags = given(a, 4) ? argInt(x, a, 4, "STREXTRACT") : 0;
  // The flags add up: 1 ignores case, 2 lets a missing end delimiter mean the end of the text, 4
  // keeps the delimiters in the result.
  bool icase = flags & 1, endOptional = flags & 2, include = flags & 4;
  r = Value("");
  size_t start;
  // An empty begin delimiter starts at the beginning of the text, and nth then has no effect.
  if (b.empty()) {
    start = 0;
  } else {
    size_t p = findNth(b, s, nth, icase);
    if (p == std::string::npos) return;
    start = p + b.size();
  }
  size_t end = e.empty() ? s.size() : (icase ? ifind(s, e, start) : s.find(e, start));
  if (end == std::string::npos) {
    if (!endOptional) return;
    end = s.size();
  }
  if (include) {
    size_t from = b.empty() ? 0 : start - b.size();
    // The end delimiter's length is added only if it was found before the end of the text; when
    // end is already s.size() there is nothing more to include.
    size_t to = std::min(s.size(), end + (end < s.size() ? e.size() : 0));
    r = Value(s.substr(from, to - from));
  } else {
    r = Value(s.substr(start, end - start));
  }
}

// Runs of delimiters count as one gap, and those at either end produce no empty words: ",a,,b"
// split at "," gives "a" and "b". The results are views into s, so s must outlive them.
std::vector<std::string_view> words(std::string_view s, std::string_view delims) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && delims.find(s[i]) != std::string_view::npos) ++i;
    size_t j = i;
    while (j < s.size() && delims.find(s[j]) == std::string_view::npos) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

void fGetwordcount(Interp& x, Args a, Value& r) {
  const std::string& s = argText(x, a, 0, "GETWORDCOUNT");
  std::string d = given(a, 1) ? argText(x, a, 1, "GETWORDCOUNT") : std::string(" \t\r\n");
  r = Value(int64_t(words(s, d).size()));
}

void fGetwordnum(Interp& x, Args a, Value& r) {
  const std::string& s = argText(x, a, 0, "GETWORDNUM");
  long long n = argInt(x, a, 1, "GETWORDNUM");
  std::string d = given(a, 2) ? argText(x, a, 2, "GETWORDNUM") : std::string(" \t\r\n");
  auto w = words(s, d);
  // A word number outside 1 to the word count gives empty text, not an error.
  r = Value(n >= 1 && size_t(n) <= w.size() ? std::string(w[size_t(n - 1)]) : std::string());
}

void fInlist(Interp& x, Args a, Value& r) {
  if (a.size() < 2) argError(x, "INLIST", 1, "is missing");
  if (a[0].isNull()) return void(r = Value::null());
  for (size_t i = 1; i < a.size(); ++i) {
    // Items are compared in order and the first match ends the loop, so a mismatched type after it
    // is not reported. An Order::Null result is neither match nor error, and the search goes on.
    Order o = compare(a[0], a[i], x.rt.settings().exact);
    if (o == Order::Mismatch) argError(x, "INLIST", i, "has another type");
    if (o == Order::Equal) return void(r = Value(true));
  }
  r = Value(false);
}

void fBetween(Interp& x, Args a, Value& r) {
  bool exact = x.rt.settings().exact;
  Order lo = compare(a[0], a[1], exact), hi = compare(a[0], a[2], exact);
  // Null is tested before mismatch, so a null comparison gives null even if the other bound has
  // the wrong type. Both bounds are inclusive.
  if (lo == Order::Null || hi == Order::Null) return void(r = Value::null());
  if (lo == Order::Mismatch || hi == Order::Mismatch) argError(x, "BETWEEN", 1, "has another type");
  r = Value(lo != Order::Less && hi != Order::Greater);
}

// Matches without recursion by remembering only the latest star and the text position it has
// absorbed up to. On a mismatch that star takes one character more and matching resumes after it.
// For "a*b" and "axbb" the star first takes "x", then "xb", and the last "b" matches. Stars left
// in the pattern afterwards match nothing.
bool likeMatch(std::string_view p, std::string_view s) {
  size_t pi = 0, si = 0, star = std::string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == s[si])) {
      ++pi, ++si;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = si;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

void fLike(Interp& x, Args a, Value& r) {
  std::string_view p = trimRight(argText(x, a, 0, "LIKE"));
  std::string_view s = trimRight(argText(x, a, 1, "LIKE"));
  r = Value(likeMatch(p, s));
}

void fTextmerge(Interp& x, Args a, Value& r) {
  MergeText m;
  m.raw = argText(x, a, 0, "TEXTMERGE");
  m.open = "\x01";  // forces a split with the current delimiters
  r = Value(x.mergeFields(m));
}

// fBetween reads a[0] to a[2] unchecked, so its entry must keep 3 as the minimum. INLIST has -1 as
// its maximum because it takes a list of open length. TRIM and RTRIM share one function.
const Builtin kText[] = {
    {"LEN", 1, 1, fLen},
    {"LEFT", 2, 2, fLeft},
    {"RIGHT", 2, 2, fRight},
    {"SUBSTR", 2, 3, fSubstr},
    {"AT", 2, 3, fAt},
    {"ATC", 2, 3, fAtc},
    {"RAT", 2, 3, fRat},
    {"OCCURS", 2, 2, fOccurs},
    {"UPPER", 1, 1, fUpper},
    {"LOWER", 1, 1, fLower},
    {"PROPER", 1, 1, fProper},
    {"TRIM", 1, 1, fRtrim},
    {"RTRIM", 1, 1, fRtrim},
    {"LTRIM", 1, 1, fLtrim},
    {"ALLTRIM", 1, 1, fAlltrim},
    {"PADL", 2, 3, fPadl},
    {"PADR", 2, 3, fPadr},
    {"PADC", 2, 3, fPadc},
    {"SPACE", 1, 1, fSpace},
    {"REPLICATE", 2, 2, fReplicate},
    {"STRTRAN", 2, 6, fStrtran},
    {"CHRTRAN", 3, 3, fChrtran},
    {"STUFF", 4, 4, fStuff},
    {"CHR", 1, 1, fChr},
    {"ASC", 1, 1, fAsc},
    {"STR", 1, 3, fStr},
    {"VAL", 1, 1, fVal},
    {"TRANSFORM", 1, 2, fTransform},
    {"STREXTRACT", 2, 5, fStrextract},
    {"GETWORDCOUNT", 1, 2, fGetwordcount},
    {"GETWORDNUM", 2, 3, fGetwordnum},
    {"INLIST", 2, -1, fInlist},
    {"BETWEEN", 3, 3, fBetween},
    {"LIKE", 2, 2, fLike},
    {"TEXTMERGE", 1, 1, fTextmerge},
};

}  // namespace

std::span<const Builtin> textBuiltins() { return kText; }

}  // namespace host::lang
