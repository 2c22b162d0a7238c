// URL encoding and decoding, and the small text helpers of the request classes.
#include "http/url_coding.h"

#include <array>
#include <cstring>

namespace http {
namespace {

// Converts text to and from URL encoding and offers ASCII-only case, search and trimming helpers
// that do not depend on the locale. Decoding looks at one character at a time, while encoding
// copies whole runs of bytes that a table built at compile time marks as needing no change. The
// searching and lower-casing share one character function, so they agree on what counts as the
// same letter.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

std::string urlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // For example "a%2Bb+c" becomes "a+b c". The byte an escape yields is not looked at again, so
    // the plus from %2B does not turn into a space.
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 &&
               hexDigit(text[i + 2]) >= 0) {
      // For %2B this is 2 * 16 + 11 = 43, the code of the plus sign.
      out += char(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

namespace {

// Which bytes stand for themselves in the encoded form.
constexpr auto kSafe = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[size_t(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '-' || c == '_' || c == '.' || c == '*';
  return t;
}();

}  // namespace

// text must not point into out, because appending may move the storage of out while text is still
// being read. "a b&c" is appended as "a+b%26c".
void appendUrlEncoded(std::string& out, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    // Runs of safe bytes are copied at once; only the others are looked at one by one.
    const char* run = p;
    while (p < end && kSafe[static_cast<unsigned char>(*p)]) ++p;
    if (p != run) out.append(run, size_t(p - run));
    if (p == end) break;
    // The unsigned type keeps bytes above 127 from becoming negative, which would break the shift
    // and the table index below.
    auto c = static_cast<unsigned char>(*p++);
    if (c == ' ') {
      out += '+';
    } else {
      char esc[3] = {'%', kHex[c >> 4], kHex[c & 15]};
      out.append(esc, 3);
    }
  }
}

std::string urlEncode(std::string_view text) {
  std::string out;
  // The extra quarter is only a guess at the escapes; the string grows if more are needed.
  out.reserve(text.size() + text.size() / 4);
  appendUrlEncoded(out, text);
  return out;
}

size_t findNoCase(std::string_view hay, std::string_view needle, size_t from) {
  // An empty needle is found at the starting position itself, as long as that lies within hay or
  // at its end.
  if (needle.empty()) return from <= hay.size() ? from : std::string_view::npos;
  if (hay.size() < needle.size()) return std::string_view::npos;
  const char first = lowerAscii(needle[0]);
  const bool firstHasCase = first >= 'a' && first <= 'z';
  // The last position where needle still fits; the size check above keeps this subtraction from
  // wrapping around.
  const size_t last = hay.size() - needle.size();
  for (size_t i = from; i <= last; ++i) {
    if (!firstHasCase) {
      // The variable lookups search for "&NAME=": memchr finds each "&" at once.
      const void* at = std::memchr(hay.data() + i, first, last - i + 1);
      if (!at) return std::string_view::npos;
      i = size_t(static_cast<const char*>(at) - hay.data());
    } else if (lowerAscii(hay[i]) != first) {
      continue;
    }
    size_t k = 1;
    while (k < needle.size() && lowerAscii(hay[i + k]) == lowerAscii(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

std::string toUpper(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::string toLower(std::string_view text) {
  std::string s(text);
  for (char& c : s) c = lowerAscii(c);
  return s;
}

// The result is a view into the caller's text and lives no longer than it. Text made up only of
// blanks gives an empty view.
std::string_view trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\r' || text[b] == '\n')) ++b;
  while (e > b &&
         (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n'))
    --e;
  return text.substr(b, e - b);
}

}  // namespace http
