// Parses the extra clauses of the report command.
#include "host/report/report_clauses.h"

#include <cctype>
#include <vector>

#include "host/core/text.h"
#include "host/report/report_errors.h"

namespace host::report {
namespace {

// Parses the clause text in two passes. tokenize cuts it into views of the caller's text and marks
// the names that could be keywords; parseReportClauses then walks the tokens, and a keyword that
// takes an argument consumes what follows up to the next keyword. Because the tokens point into
// one unbroken text, an argument is cut from the source with its inner spacing and quotes intact.
// The first error ends the parse, and the clauses are set only when the whole text was accepted.
enum class Keyword {
  None,
  All,
  Next,
  Record,
  Rest,
  For,
  While,
  NoConsole,
  NoEject,
  NoOptimize,
  Plain,
  Summary
};

struct KeywordName {
  const char* name;
  Keyword keyword;
};
// No two entries share their first four letters, so a shortened word can match only one; a new
// keyword that broke this would be decided by table order.
constexpr KeywordName kKeywords[] = {
    {"ALL", Keyword::All},
    {"NEXT", Keyword::Next},
    {"RECORD", Keyword::Record},
    {"REST", Keyword::Rest},
    {"FOR", Keyword::For},
    {"WHILE", Keyword::While},
    {"NOCONSOLE", Keyword::NoConsole},
    {"NOEJECT", Keyword::NoEject},
    {"NOOPTIMIZE", Keyword::NoOptimize},
    {"PLAIN", Keyword::Plain},
    {"SUMMARY", Keyword::Summary},
};

// A word matches a keyword written whole or shortened to at least four letters.
Keyword keywordOf(std::string_view word) {
  std::string upper = host::upper(word);
  for (const KeywordName& k : kKeywords) {
    std::string_view name = k.name;
    if (upper == name) return k.keyword;
    // SUMM and SUMMA give Summary, while SUM is too short and SUMMARYX too long.
    if (upper.size() >= 4 && upper.size() < name.size() && name.substr(0, upper.size()) == upper)
      return k.keyword;
  }
  return Keyword::None;
}

struct Token {
  std::string_view text;
  bool word;  // a name outside any quote or bracket, at nesting level zero
};

// Splits the clauses into top-level words and the other text between them, keeping quoted
// texts, [..] strings and parenthesised parts whole. false when a quote or bracket is open.
bool tokenize(std::string_view s, std::vector<Token>& out) {
  size_t i = 0;
  int depth = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '"' || c == '\'' || c == '[') {
      // The first closing character ends the text, so there is no nesting or escaping inside it.
      char close = c == '[' ? ']' : c;
      size_t end = s.find(close, i + 1);
      if (end == std::string_view::npos) return false;
      out.push_back({s.substr(i, end + 1 - i), false});
      i = end + 1;
    } else if (c == '(') {
      ++depth;
      out.push_back({s.substr(i, 1), false});
      ++i;
    } else if (c == ')') {
      if (--depth < 0) return false;
      out.push_back({s.substr(i, 1), false});
      ++i;
    } else if (std::isalpha((unsigned char)c) || c == '_') {
      size_t start = i;
      while (i < s.size() && (std::isalnum((unsigned char)s[i]) || s[i] == '_')) ++i;
      // "alias.field" and "m.name" are names, never keywords.
      bool qualified = (start > 0 && s[start - 1] == '.') || (i < s.size() && s[i] == '.');
      // In "FOR m.next > 0" the dot rules out both m and next, so the condition does not end
      // there.
      out.push_back({s.substr(start, i - start), depth == 0 && !qualified});
    } else {
      // Blanks, digits and operators become one-character tokens, which the parser joins again
      // through span.
      size_t start = i++;
      out.push_back({s.substr(start, 1), false});
    }
  }
  return depth == 0;
}

host::Error clauseError(std::string_view text, const std::string& why) {
  host::Error e;
  e.number = kErrReportClauses;
  e.message = "Report clauses '" + std::string(text) + "': " + why;
  e.code = std::string(text);
  return e;
}

}  // namespace

ClausesResult parseReportClauses(std::string_view text) {
  ClausesResult result;
  std::vector<Token> tokens;
  if (!tokenize(text, tokens)) {
    result.error = clauseError(text, "unbalanced quotes, brackets or parentheses");
    return result;
  }
  ReportClauses c;
  bool haveScope = false;
  size_t i = 0;
  // The source text from token a up to (not including) token b.
  auto span = [&](size_t a, size_t b) -> std::string {
    // Covers a keyword at the end of the text, where a equals tokens.size() and tokens[a] must not
    // be read.
    if (a >= b) return {};
    const char* from = tokens[a].text.data();
    const char* to = tokens[b - 1].text.data() + tokens[b - 1].text.size();
    return std::string(host::trim(std::string_view(from, size_t(to - from))));
  };
  auto nextKeyword = [&](size_t from) {
    while (from < tokens.size() &&
           !(tokens[from].word && keywordOf(tokens[from].text) != Keyword::None))
      ++from;
    return from;
  };
  while (i < tokens.size()) {
    // Blanks between clauses are tokens too and would otherwise be reported as unexpected.
    if (host::trim(tokens[i].text).empty()) {
      ++i;
      continue;
    }
    Keyword k = tokens[i].word ? keywordOf(tokens[i].text) : Keyword::None;
    if (k == Keyword::None) {
      result.error = clauseError(text, "unexpected '" + std::string(tokens[i].text) + "'");
      return result;
    }
    std::string word = host::upper(tokens[i].text);
    ++i;
    switch (k) {
      case Keyword::All:
      case Keyword::Rest:
      case Keyword::Next:
      case Keyword::Record: {
        // The scopes exclude one another, and a repeat of the same one is refused as well.
        if (haveScope) {
          result.error = clauseError(text, "more than one scope");
          return result;
        }
        haveScope = true;
        c.scope = k == Keyword::All    ? Scope::All
                  : k == Keyword::Rest ? Scope::Rest
                  : k == Keyword::Next ? Scope::Next
                                       : Scope::Record;
        if (k == Keyword::Next || k == Keyword::Record) {
          size_t end = nextKeyword(i);
          std::string n = span(i, end);
          i = end;
          bool digits = !n.empty() && n.find_first_not_of("0123456789") == std::string::npos;
          // At most twelve digits keeps stoll within range; "5+1", "-1" and an empty argument fail
          // the digit test.
          if (!digits || n.size() > 12) {
            result.error = clauseError(text, word + " needs a whole number");
            return result;
          }
          c.scopeCount = std::stoll(n);
        }
        break;
      }
      case Keyword::For:
      case Keyword::While: {
        size_t end = nextKeyword(i);
        // In "FOR a > 1 WHILE b" the span stops before WHILE and trims to "a > 1"; an empty
        // condition or a second FOR is refused.
        std::string expr = span(i, end);
        i = end;
        std::string& target = k == Keyword::For ? c.forCondition : c.whileCondition;
        if (expr.empty() || !target.empty()) {
          result.error = clauseError(
              text, expr.empty() ? word + " needs a condition" : word + " appears twice");
          return result;
        }
        target = expr;
        break;
      }
      case Keyword::NoEject:
        c.noEject = true;
        break;
      case Keyword::Plain:
        c.plain = true;
        break;
      case Keyword::Summary:
        c.summaryOnly = true;
        break;
      // NOCONSOLE and NOOPTIMIZE are accepted and change nothing; None was already refused above.
      case Keyword::NoConsole:
      case Keyword::NoOptimize:
      case Keyword::None:
        break;
    }
  }
  result.clauses = c;
  return result;
}

}  // namespace host::report
