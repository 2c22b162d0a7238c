// Byte-string helpers.
#include "host/core/text.h"

namespace host {

// Compares, searches, trims, replaces and escapes byte strings one byte at a time. iequals() and
// CaseInsensitiveHash both fold case with asciiUpper, and must keep doing so alike, or names that
// compare equal would hash apart and be lost in maps. The trim functions return views into the
// caller's text, which must outlive them; the functions returning std::string make copies.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiUpper(c);
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = asciiLower(c);
  return out;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (asciiUpper(a[i]) != asciiUpper(b[i])) return false;
  return true;
}

bool istartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

size_t ifind(std::string_view haystack, std::string_view needle, size_t from) {
  // An empty needle matches at from itself, including the position just past the last byte.
  if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= haystack.size(); ++i)
    if (iequals(haystack.substr(i, needle.size()), needle)) return i;
  return std::string_view::npos;
}

// Strips spaces only; tabs and line breaks stay. Text made up of spaces becomes an empty view.
std::string_view trimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

std::string_view trimLeft(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  return s.substr(i);
}

std::string_view trim(std::string_view s) { return trimLeft(trimRight(s)); }

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern would match at every position without advancing, and the loop would never
  // end.
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  // The search resumes after the hit in the source, so inserted text is not scanned again:
  // replacing "aa" with "a" in "aaa" gives "aa".
  for (size_t hit; (hit = text.find(from, pos)) != std::string_view::npos;
       pos = hit + from.size()) {
    out.append(text.substr(pos, hit - pos));
    out.append(to);
  }
  out.append(text.substr(pos));
  return out;
}

size_t CaseInsensitiveHash::operator()(std::string_view s) const noexcept {
  // FNV-1a over upper-cased bytes.
  size_t h = 1469598103934665603ull;
  for (char c : s) {
    // The cast stops bytes above 127 from being sign-extended into the upper bits of the hash
    // where char is signed.
    h ^= static_cast<unsigned char>(asciiUpper(c));
    h *= 1099511628211ull;
  }
  return h;
}

void appendHtmlEncoded(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Existing entities are not recognised: "&lt;" comes out as "&amp;lt;", so text must be
      // encoded just once.
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

// Differs from the HTML form only in the apostrophe; the other bytes are passed on one at a time.
void appendXmlEscaped(std::string& out, std::string_view s) {
  for (char c : s) {
    if (c == '\'')
      out += "&apos;";
    else
      appendHtmlEncoded(out, std::string_view(&c, 1));
  }
}

std::string htmlEncoded(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  appendHtmlEncoded(out, s);
  return out;
}

// Leaves both kinds of quotes alone, so the result suits element text but not quoted attribute
// values.
std::string htmlTextEncoded(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  for (char c : s) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace host
