// Text transformations of code block preprocessing.
#include "script/code_block_text.h"

#include "host/core/text.h"

namespace varnex::code_block_text {
namespace {

// The sets differ on purpose: an opening bracket or & may only stand before a name, and a closing
// bracket only after it. A comma is in neither, so K stays as it is in "f(K,1)".
constexpr std::string_view kBeforeConstant = "[ (*-+/!^%$#<>&.=";
constexpr std::string_view kAfterConstant = "] )*-+/!^%$#<>.=";
constexpr std::string_view kCrLf = "\r\n";

bool isOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

}  // namespace

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // Skips the LF of a CR LF pair, which would otherwise count as an extra empty line.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // For "a\r\n" start is 3, the size of the text, so no further line is added.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::string substituteConstant(std::string_view statement, std::string_view name,
                               std::string_view value) {
  std::string s(statement);
  // An empty name would match without consuming anything, and the loop might never end.
  if (name.empty()) return s;
  size_t i = 0;
  while (i + name.size() <= s.size()) {
    size_t end = i + name.size();
    bool match = host::iequals(std::string_view(s).substr(i, name.size()), name) &&
                 (i == 0 || isOneOf(s[i - 1], kBeforeConstant)) &&
                 (end == s.size() || isOneOf(s[end], kAfterConstant));
    if (!match) {
      ++i;
      continue;
    }
    s.replace(i, name.size(), value);
    // Continuing behind the value also guarantees an end when the value contains the name, as with
    // AB replaced by ab.
    i += value.size();
  }
  return s;
}

std::string expandWith(std::string_view statement, std::string_view prefix) {
  static constexpr std::string_view kNotMembers[] = {".T.", ".F.", ".AND.", ".OR.", ".NOT."};
  // The added blank lets a "." at the very start count as a member access; trimLeft removes it
  // again at the end.
  std::string in = " " + std::string(statement);
  std::string out;
  out.reserve(in.size() + prefix.size() * 2);
  for (size_t i = 0; i < in.size(); ++i) {
    // Only a blank counts, so the "." in "1.5" and in "x=.a" is copied unchanged.
    if (in[i] == '.' && i > 0 && in[i - 1] == ' ') {
      std::string_view rest = std::string_view(in).substr(i);
      bool member = true;
      for (std::string_view word : kNotMembers)
        if (host::istartsWith(rest, word)) member = false;
      if (member) out += prefix;
    }
    out += in[i];
  }
  return std::string(host::trimLeft(out));
}

std::string invertScript(std::string_view page) {
  std::string text(page);
  // Merge expressions first, so that their markers are not taken for code markers below.
  while (true) {
    size_t open = text.find("<%=");
    // A marker too close to the end cannot hold an expression and its closing marker.
    if (open == std::string::npos || open + 1 + 3 >= text.size()) break;
    size_t close = text.find("%>", open + 3);
    if (close == std::string::npos) break;
    std::string_view expression = std::string_view(text).substr(open + 3, close - open - 3);
    std::string merge = "<<" + std::string(host::trim(expression)) + ">>";
    // Five marker characters become four, so the text shrinks on each pass and the repeated search
    // from the start comes to an end.
    text.replace(open, close + 2 - open, merge);
  }
  text = host::replaceAll(text, "<%", std::string(kCrLf) + "ENDTEXT" + std::string(kCrLf));
  text = host::replaceAll(text, "%>", std::string(kCrLf) + "TEXT" + std::string(kCrLf));
  return "TEXT" + std::string(kCrLf) + text + std::string(kCrLf) + "ENDTEXT" + std::string(kCrLf);
}

}  // namespace varnex::code_block_text
