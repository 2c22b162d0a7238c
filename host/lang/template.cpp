// The template converter: literal text, <%= expr %> and <% code %> to program lines.
#include "host/lang/template.h"

#include <algorithm>

#include "host/core/text.h"
#include "host/lang/parser.h"

namespace host::lang {
namespace {

// Turns template text into program lines in one left-to-right scan and hands them to parseProgram,
// which builds the result. Literal text, expressions and code blocks become lines in the order
// they stand, each numbered by its place in the whole template. A marker, lexer or splitter
// failure sets err and ends the scan with a null result.
int lineAt(std::string_view text, size_t pos) {
  return 1 + int(std::count(text.begin(), text.begin() + long(pos), '\n'));
}

Error markerError(std::string_view text, size_t pos, const char* what) {
  Error e = makeError(kErrSyntax);
  e.line = lineAt(text, pos);
  e.message = std::string("Syntax error: ") + what + ".";
  e.details = what;
  // The excerpt is cut at 40 bytes or at the end of the text.
  e.code = std::string(text.substr(pos, std::min<size_t>(40, text.size() - pos)));
  e.routine = "(template)";
  return e;
}

}  // namespace

std::shared_ptr<Program> parseTemplate(std::string_view text, Error& err) {
  std::vector<Line> lines;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find("<%", i);
    size_t litEnd = open == std::string_view::npos ? text.size() : open;
    if (litEnd > i) {
      Line l;
      l.kind = LineKind::TplText;
      l.line = lineAt(text, i);
      l.raw.assign(text.substr(i, litEnd - i));
      lines.push_back(std::move(l));
    }
    if (open == std::string_view::npos) break;
    // Searching past the opening marker keeps the one percent sign in <%> from serving both
    // markers.
    size_t close = text.find("%>", open + 2);
    if (close == std::string_view::npos) {
      err = markerError(text, open, "<% without %>");
      return nullptr;
    }
    int lineNo = lineAt(text, open);
    if (text.substr(open, 3) == "<%=") {
      std::string_view expr = trim(text.substr(open + 3, close - open - 3));
      Line l;
      l.kind = LineKind::TplExpr;
      l.line = lineNo;
      l.raw = "<%= " + std::string(expr) + " %>";
      std::string flat(expr);
      // Each line break becomes one space, so an expression may span lines; raw keeps the breaks.
      std::replace(flat.begin(), flat.end(), '\n', ' ');
      std::replace(flat.begin(), flat.end(), '\r', ' ');
      if (!lexLine(flat, lineNo, l.tokens, err)) return nullptr;
      if (l.tokens.empty()) {
        err = markerError(text, open, "empty <%= %> expression");
        return nullptr;
      }
      lines.push_back(std::move(l));
    } else {
      std::vector<Line> code;
      if (!splitSource(text.substr(open + 2, close - open - 2), code, err)) {
        err.line += lineNo - 1;
        err.routine = "(template)";
        return nullptr;
      }
      for (Line& c : code) {
        c.line += lineNo - 1;
        lines.push_back(std::move(c));
      }
    }
    i = close + 2;
  }
  return parseProgram(std::move(lines), "(template)", err);
}

}  // namespace host::lang
