// Byte-string helpers: case folding, trimming and case-insensitive keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

inline char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

std::string upper(std::string_view s);
std::string lower(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
// Case-insensitive: does s begin with prefix?
bool istartsWith(std::string_view s, std::string_view prefix);
// Case-insensitive search; npos when absent.
size_t ifind(std::string_view haystack, std::string_view needle, size_t from = 0);

std::string_view trimRight(std::string_view s);  // blanks only, as the language's RTRIM
std::string_view trimLeft(std::string_view s);
std::string_view trim(std::string_view s);

// Every occurrence of from replaced by to, left to right, the replacements not searched again.
// An empty from leaves the text as it is.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

// The text with < > & " ' as character references, fit for element content and quoted
// attribute values.
void appendHtmlEncoded(std::string& out, std::string_view s);
std::string htmlEncoded(std::string_view s);
// The text with < > & " ' as XML's predefined entities (&apos; where HTML uses &#39;).
void appendXmlEscaped(std::string& out, std::string_view s);
// The text with < > & as character references and quotes as written: for element content only
// (messages that quote names keep their quotes).
std::string htmlTextEncoded(std::string_view s);

// Hash and equality for case-insensitive unordered maps keyed by name.
struct CaseInsensitiveHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept;
};
struct CaseInsensitiveEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return iequals(a, b); }
};

}  // namespace host
