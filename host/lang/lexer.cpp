// Lexer of the host script language.
#include "host/lang/lexer.h"

#include <cctype>
#include <cstdlib>

#include "host/core/text.h"

namespace host::lang {
namespace {

// Cuts script source into logical lines and their tokens in one pass. splitSource finds the
// physical lines, drops comments, joins continued lines and collects TEXT blocks; it hands
// ordinary code to lexLine, which appends tokens to a vector the caller owns. What a character
// means can depend on the tokens before it, so lexLine looks back at that vector, but no further
// than where its own call began. Both stop at the first syntax error with false and err set,
// leaving in the output what was finished before it.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Where the next token is an operand: a '[' then opens a text and '$' a currency literal.
bool operandPosition(const std::vector<Token>& out, size_t first) {
  // Tokens before first come from an earlier call, such as the previous physical line of a
  // continued statement, and have no say here.
  if (out.size() <= first) return true;
  const Token& t = out.back();
  // After a name or a literal a '[' is a subscript: a[1] gives LBracket, while x = [abc] gives a
  // text, because '=' is an operator.
  if (t.kind != Tok::Op) return false;
  return t.op != Op::RParen && t.op != Op::RBracket;
}

Error syntaxError(int line, std::string_view what) {
  Error e = makeError(kErrSyntax);
  e.line = line;
  e.details = std::string(what);
  e.message = "Syntax error: " + std::string(what) + ".";
  return e;
}

// A dotted word (.T. .AND. ...) starting at text[i] == '.'; its length, or 0.
size_t dottedWord(std::string_view text, size_t i, Token& t) {
  // At least one letter and a closing dot are required. The token is changed only when the word is
  // known, so a caller getting 0 can go on using it.
  size_t j = i + 1;
  while (j < text.size() && std::isalpha(static_cast<unsigned char>(text[j]))) ++j;
  if (j >= text.size() || text[j] != '.' || j == i + 1) return 0;
  std::string w = upper(text.substr(i + 1, j - i - 1));
  if (w == "T" || w == "Y")
    t.kind = Tok::True;
  else if (w == "F" || w == "N")
    t.kind = Tok::False;
  else if (w == "NULL")
    t.kind = Tok::Null;
  else if (w == "AND")
    t.kind = Tok::Op, t.op = Op::And;
  else if (w == "OR")
    t.kind = Tok::Op, t.op = Op::Or;
  else if (w == "NOT")
    t.kind = Tok::Op, t.op = Op::Not;
  else
    return 0;
  // The length counts both dots: .AND. gives 5.
  return j + 1 - i;
}

}  // namespace

// Expects u in upper case already. A keyword may be cut to four letters or more: PROC matches
// PROCEDURE, PRO does not. Keywords of up to four letters must be written in full.
bool isKeyword(std::string_view u, std::string_view kw) {
  if (u.size() == kw.size()) return u == kw;
  return u.size() >= 4 && u.size() < kw.size() && kw.substr(0, u.size()) == u;
}

bool isKeyword(const Token& t, std::string_view kw) {
  return t.kind == Tok::Name && isKeyword(std::string_view(t.upper), kw);
}

bool lexLine(std::string_view text, int line, std::vector<Token>& out, Error& err) {
  size_t first = out.size();
  size_t i = 0, n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    // Tested before the operators, so that a single '&' still becomes Amp. Quoted literals are
    // consumed whole below, so an && inside one is not taken for a comment.
    if (c == '&' && i + 1 < n && text[i + 1] == '&') break;  // comment to the end of the line
    Token t;
    t.col = int(i) + 1;
    if (isNameStart(c)) {
      size_t j = i;
      while (j < n && isNameChar(text[j])) ++j;
      t.kind = Tok::Name;
      t.text.assign(text.substr(i, j - i));
      t.upper = upper(t.text);
      i = j;
    } else if (isDigit(c) || (c == '.' && i + 1 < n && isDigit(text[i + 1])) ||
               (c == '$' && i + 1 < n && (isDigit(text[i + 1]) || text[i + 1] == '.') &&
                operandPosition(out, first))) {
      t.kind = Tok::Number;
      if (c == '$') t.currency = true, ++i;
      if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        size_t j = i + 2;
        while (j < n && std::isxdigit(static_cast<unsigned char>(text[j]))) ++j;
        if (j == i + 2) return err = syntaxError(line, "hexadecimal number without digits"), false;
        // 0x1F gives 31. Values beyond 64 bits stick at the largest unsigned 64-bit number, and
        // above 2^53 the double may round.
        t.num =
            double(std::strtoull(std::string(text.substr(i + 2, j - i - 2)).c_str(), nullptr, 16));
        i = j;
      } else {
        size_t j = i;
        while (j < n && isDigit(text[j])) ++j;
        Token scratch;
        // A dot that opens a dotted word is not a decimal point: 5.AND. is the number 5 followed
        // by the And operator. For 12.50 decimals becomes 2.
        if (j < n && text[j] == '.' && dottedWord(text, j, scratch) == 0) {
          ++j;
          size_t f = j;
          while (j < n && isDigit(text[j])) ++j;
          t.decimals = int(j - f);
        }
        t.kind = Tok::Number;
        if (j < n && (text[j] == 'e' || text[j] == 'E')) {
          size_t k = j + 1;
          if (k < n && (text[k] == '+' || text[k] == '-')) ++k;
          // The exponent counts only when a digit follows; otherwise j stays put and the 'e'
          // starts a name, so 2e gives the number 2 and the name e.
          if (k < n && isDigit(text[k])) {
            while (k < n && isDigit(text[k])) ++k;
            j = k;
          }
        }
        t.num = std::strtod(std::string(text.substr(i, j - i)).c_str(), nullptr);
        i = j;
      }
      // Currency has four decimals however it was written: $1.5 also gets 4.
      if (t.currency) t.decimals = 4;
    } else if (c == '"' || c == '\'' || (c == '[' && operandPosition(out, first))) {
      // There is no escape character: the text ends at the first matching delimiter, so a quote
      // inside needs one of the other delimiters around it.
      char close = c == '[' ? ']' : c;
      size_t j = text.find(close, i + 1);
      if (j == std::string_view::npos)
        return err = syntaxError(line, "unterminated text literal"), false;
      t.kind = Tok::String;
      t.text.assign(text.substr(i + 1, j - i - 1));
      i = j + 1;
    } else if (c == '{') {
      size_t j = text.find('}', i + 1);
      if (j == std::string_view::npos)
        return err = syntaxError(line, "unterminated date literal"), false;
      std::string_view inner = trim(text.substr(i + 1, j - i - 1));
      // A literal of nothing but separators and spaces, such as {} or { / / }, is the empty date
      // and leaves the token's text empty. Anything else must start with '^', which stays in the
      // text; the digits are not checked here.
      bool blank = true;
      for (char d : inner)
        if (d != '/' && d != '-' && d != '.' && d != ':' && d != ' ') blank = false;
      if (!blank && inner[0] != '^')
        return err = syntaxError(line, "date literal must be {^yyyy-mm-dd}"), false;
      t.kind = Tok::Date;
      if (!blank) t.text.assign(inner);
      i = j + 1;
    } else if (c == '.') {
      size_t len = dottedWord(text, i, t);
      if (len) {
        i += len;
      } else {
        t.kind = Tok::Op, t.op = Op::Dot, ++i;
      }
    } else {
      t.kind = Tok::Op;
      // At the end of the text d is a null character, so the two-character operators below cannot
      // match past it.
      char d = i + 1 < n ? text[i + 1] : '\0';
      size_t len = 1;
      switch (c) {
        case '(':
          t.op = Op::LParen;
          break;
        case ')':
          t.op = Op::RParen;
          break;
        case '[':
          t.op = Op::LBracket;
          break;
        case ']':
          t.op = Op::RBracket;
          break;
        case ',':
          t.op = Op::Comma;
          break;
        case '+':
          t.op = Op::Plus;
          break;
        case '-':
          t.op = Op::Minus;
          break;
        case '*':
          if (d == '*')
            t.op = Op::Power, len = 2;
          else
            t.op = Op::Star;
          break;
        case '/':
          t.op = Op::Slash;
          break;
        case '%':
          t.op = Op::Percent;
          break;
        case '^':
          t.op = Op::Power;
          break;
        case '=':
          if (d == '=')
            t.op = Op::EqEq, len = 2;
          else
            t.op = Op::Eq;
          break;
        case '<':
          if (d == '>')
            t.op = Op::Ne, len = 2;
          else if (d == '=')
            t.op = Op::Le, len = 2;
          else
            t.op = Op::Lt;
          break;
        case '>':
          if (d == '=')
            t.op = Op::Ge, len = 2;
          else
            t.op = Op::Gt;
          break;
        case '!':
          if (d == '=')
            t.op = Op::Ne, len = 2;
          else
            t.op = Op::Not;
          break;
        case '#':
          t.op = Op::Ne;
          break;
        case '$':
          t.op = Op::Dollar;
          break;
        case '@':
          t.op = Op::At;
          break;
        case ';':
          t.op = Op::Semicolon;
          break;
        case '&':
          t.op = Op::Amp;
          break;
        case ':':
          t.op = Op::Colon;
          break;
        case '\\':
          t.op = Op::Backslash;
          break;
        case '?':
          if (d == '?')
            t.op = Op::Question2, len = 2;
          else
            t.op = Op::Question;
          break;
        default: {
          std::string what = "unexpected character '";
          what += c;
          what += "'";
          return err = syntaxError(line, what), false;
        }
      }
      i += len;
    }
    out.push_back(std::move(t));
  }
  return true;
}

namespace {

// Returns a view into s, empty when the first character after the indent is not a name character.
// The loop takes off spaces and tabs in any mixture.
std::string_view firstWord(std::string_view s) {
  s = trimLeft(s);
  while (!s.empty() && s[0] == '\t') s = trimLeft(s.substr(1));
  size_t j = 0;
  while (j < s.size() && isNameChar(s[j])) ++j;
  return s.substr(0, j);
}

std::string_view stripIndent(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

}  // namespace

bool splitSource(std::string_view source, std::vector<Line>& out, Error& err) {
  std::vector<std::string_view> phys;
  size_t start = 0;
  // Lines end in LF, CR LF or a lone CR.
  for (size_t i = 0; i <= source.size(); ++i) {
    if (i == source.size() || source[i] == '\n' || source[i] == '\r') {
      std::string_view l = source.substr(start, i - start);
      // The loop runs one step past the end to flush the last line, which is kept only if it has
      // text. Blank lines elsewhere are kept, because a line's index plus 1 is its line number.
      if (i < source.size() || !l.empty()) phys.push_back(l);
      if (i + 1 < source.size() && source[i] == '\r' && source[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  for (size_t p = 0; p < phys.size(); ++p) {
    std::string_view text = stripIndent(phys[p]);
    int lineNo = int(p) + 1;
    if (text.empty()) continue;
    // Comment lines are dropped before lexing, so a lone apostrophe in one cannot raise an
    // unterminated text error, and a semicolon at its end does not continue it.
    if (text[0] == '*') continue;
    std::string_view w = firstWord(text);
    if (w.size() == text.size() || (w.size() < text.size() && !isNameChar(text[w.size()]))) {
      if (iequals(w, "NOTE")) continue;
    }
    // Merge lines are kept as raw text and not lexed. \Total gives raw "Total"; \\Total gives the
    // same with noNewline set.
    if (text[0] == '\\') {
      Line l;
      l.kind = LineKind::MergeLine;
      l.line = lineNo;
      l.noNewline = text.size() > 1 && text[1] == '\\';
      l.raw.assign(text.substr(l.noNewline ? 2 : 1));
      out.push_back(std::move(l));
      continue;
    }
    Line l;
    l.line = lineNo;
    l.raw.assign(text);
    if (!lexLine(text, lineNo, l.tokens, err)) return false;
    // Testing the last token rather than the last character lets a comment follow the semicolon
    // and ignores a semicolon inside a text.
    while (!l.tokens.empty() && l.tokens.back().kind == Tok::Op &&
           l.tokens.back().op == Op::Semicolon) {
      l.tokens.pop_back();
      // A semicolon on the last line of the source is no error; the statement ends with the tokens
      // it has.
      if (++p >= phys.size()) break;
      std::string_view next = stripIndent(phys[p]);
      l.raw += ' ';
      l.raw.append(next);
      // Errors carry the number of the continued physical line, while l.line stays at the line
      // where the statement began.
      if (!lexLine(next, int(p) + 1, l.tokens, err)) return false;
    }
    if (l.tokens.empty()) continue;
    const Token& t0 = l.tokens[0];
    // TEXT followed by '=', '.' or '[' is an ordinary name being assigned or accessed; otherwise
    // it opens a block.
    bool isText = t0.kind == Tok::Name && t0.upper == "TEXT" &&
                  !(l.tokens.size() > 1 && l.tokens[1].kind == Tok::Op &&
                    (l.tokens[1].op == Op::Eq || l.tokens[1].op == Op::Dot ||
                     l.tokens[1].op == Op::LBracket));
    if (isText) {
      l.kind = LineKind::TextBlock;
      bool closed = false;
      while (++p < phys.size()) {
        std::string u = upper(firstWord(phys[p]));
        // ENDTEXT may be shortened down to ENDT, in any case. Body lines are stored untouched,
        // indent included. On a match p stays on the closing line, and the outer loop steps past
        // it.
        if (u.size() >= 4 && std::string_view("ENDTEXT").substr(0, u.size()) == u) {
          closed = true;
          break;
        }
        l.body.emplace_back(phys[p]);
      }
      if (!closed) {
        // Reported at the TEXT line, since the search has by then run to the end of the source.
        err = syntaxError(lineNo, "TEXT without ENDTEXT");
        return false;
      }
    }
    out.push_back(std::move(l));
  }
  return true;
}

}  // namespace host::lang
