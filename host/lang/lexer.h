// Lexer of the host script language: source text to logical lines of tokens.
//
// The language is line-oriented, so the unit the parser consumes is a logical line: a code line
// (continuations joined), a text-merge line (`\` / `\\`), or a TEXT ... ENDTEXT block with its
// raw body. Template conversion produces two more kinds (literal text and an output
// expression). Lines are also what the compiled form stores.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/error.h"

namespace host::lang {

enum class Tok : uint8_t {
  End,
  Name,    // text: as written; upper: upper-cased
  Number,  // num, decimals; currency for $12.5
  String,  // text: contents
  Date,    // text: "^yyyy-mm-dd[ hh:mm:ss]" or "" for the empty date
  True,
  False,
  Null,
  Op,
};

enum class Op : uint8_t {
  None,
  LParen,
  RParen,
  LBracket,
  RBracket,
  Comma,
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  Power,
  Eq,
  EqEq,
  Ne,
  Lt,
  Gt,
  Le,
  Ge,
  Dollar,
  Not,
  And,
  Or,
  At,
  Dot,
  Semicolon,
  Amp,
  Question,
  Question2,
  Colon,
  Backslash,
};

struct Token {
  Tok kind = Tok::End;
  Op op = Op::None;
  bool currency = false;
  int decimals = 0;
  int col = 0;
  double num = 0;
  std::string text;
  std::string upper;
};

enum class LineKind : uint8_t {
  Code,       // tokens
  MergeLine,  // raw: the text after `\` or `\\`; noNewline for `\\`
  TextBlock,  // tokens: the TEXT clauses; body: the raw lines up to ENDTEXT
  TplText,    // raw: literal template text, emitted as is (with <<expr>> merged)
  TplExpr,    // tokens: an expression whose text form is emitted
};

struct Line {
  LineKind kind = LineKind::Code;
  bool noNewline = false;
  int line = 0;  // 1-based number of the first physical line
  std::vector<Token> tokens;
  std::string raw;  // the source text (for error reports) or the merge text
  std::vector<std::string> body;
};

// Tokenizes one physical line (comments after && dropped). False with err (10) on bad input.
bool lexLine(std::string_view text, int line, std::vector<Token>& out, Error& err);

// Splits source into logical lines. False with err set (syntax error with its line number).
bool splitSource(std::string_view source, std::vector<Line>& out, Error& err);

// Does a name token spell keyword kw, in full or shortened to at least four letters?
bool isKeyword(const Token& t, std::string_view kw);
bool isKeyword(std::string_view upperName, std::string_view kw);

}  // namespace host::lang
