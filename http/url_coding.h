// URL encoding and decoding as request messages and query strings use them.
#pragma once

#include <string>
#include <string_view>

namespace http {

// "+" becomes a space and "%" with two hexadecimal digits the byte with that code; any other
// "%" stays as written.
std::string urlDecode(std::string_view text);

// Letters, digits and "-_.*" stay; a space becomes "+"; every other byte "%" + two upper-case
// hexadecimal digits.
std::string urlEncode(std::string_view text);
// The same, appended to out.
void appendUrlEncoded(std::string& out, std::string_view text);

// Case-insensitive (ASCII) search of needle in hay from a position; npos when absent.
size_t findNoCase(std::string_view hay, std::string_view needle, size_t from = 0);

std::string toUpper(std::string_view text);
std::string toLower(std::string_view text);
std::string_view trim(std::string_view text);

}  // namespace http
