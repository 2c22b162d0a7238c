// The parser of the host script language as one class, whose rules are implemented in parser.cpp
// (programs, routines and classes), parser_statements.cpp, parser_tables.cpp and
// parser_expressions.cpp. Parse errors are thrown inside the parser as ParseFailure and returned
// as host errors by the entry points of parser.h.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/lang/parser.h"

namespace host::lang::parsing {

constexpr int kMaxNesting = 200;  // expression and block depth: deeper input is an error

struct ParseFailure {
  Error error;
};

class Parser {
 public:
  Parser(std::vector<Line>& lines, Program& prog) : lines_(lines), prog_(prog) {}

  void parseProgram();
  ExprPtr parseStandaloneExpression(const std::vector<Token>& toks, int line);

 private:
  // --- token cursor within the current line
  const Token& peek(size_t ahead = 0) const {
    static const Token kEnd;
    return pos_ + ahead < toks_->size() ? (*toks_)[pos_ + ahead] : kEnd;
  }
  bool atEnd() const { return pos_ >= toks_->size(); }
  const Token& next() { return (*toks_)[pos_++]; }
  bool isOp(Op op, size_t ahead = 0) const {
    const Token& t = peek(ahead);
    return t.kind == Tok::Op && t.op == op;
  }
  bool acceptOp(Op op) {
    if (!isOp(op)) return false;
    ++pos_;
    return true;
  }
  void expectOp(Op op, const char* what) {
    if (!acceptOp(op)) fail(std::string("expected ") + what);
  }
  bool isKw(std::string_view kw, size_t ahead = 0) const { return isKeyword(peek(ahead), kw); }
  bool acceptKw(std::string_view kw) {
    if (!isKw(kw)) return false;
    ++pos_;
    return true;
  }
  void expectKw(std::string_view kw) {
    if (!acceptKw(kw)) fail("expected " + std::string(kw));
  }
  std::string expectName() {
    if (peek().kind != Tok::Name) fail("expected a name");
    return next().upper;
  }
  void expectEnd() {
    if (!atEnd()) fail("unexpected '" + tokenText(peek()) + "'");
  }
  static std::string tokenText(const Token& t);
  [[noreturn]] void fail(const std::string& what) const {
    Error e = makeError(kErrSyntax);
    e.line = line_ ? line_->line : 0;
    std::string near = atEnd() ? "end of line" : "'" + tokenText(peek()) + "'";
    e.message = "Syntax error: " + what + " near " + near + ".";
    e.details = what;
    if (line_) e.code = line_->raw;
    throw ParseFailure{e};
  }
  // Fails naming the statement that opened a block (IF without ENDIF is reported at the IF).
  [[noreturn]] void failOpen(size_t openLine, const std::string& what) {
    enterLine(openLine);
    Error e = makeError(kErrSyntax);
    e.line = line_->line;
    e.message = "Syntax error: " + what + ".";
    e.details = what;
    e.code = line_->raw;
    throw ParseFailure{e};
  }
  // Consumes the closing line of a block opened at line open, or fails.
  void expectClose(size_t open, std::initializer_list<std::string_view> kws, const char* what) {
    if (li_ >= lines_.size() || !lineStartsWith(li_, kws)) failOpen(open, what);
    ++li_;
  }
  void enterLine(size_t i) {
    line_ = &lines_[i];
    toks_ = &line_->tokens;
    pos_ = 0;
  }

  // --- structure
  void parseRoutine(Routine& r, size_t begin);
  void parseClass();
  void parseAddObject(ScriptClass& cls);
  void attachMemberMethods(ScriptClass& cls);
  void prescanLocals(Routine& r, size_t from);
  Block parseBlock(std::initializer_list<std::string_view> stops);
  bool lineStartsWith(size_t i, std::initializer_list<std::string_view> kws) const;
  StmtPtr parseStatement();
  StmtPtr parseTextBlock();
  StmtPtr parseIf();
  StmtPtr parseDoCase();
  StmtPtr parseFor();
  StmtPtr parseTry();
  StmtPtr parseDeclare(DeclareStmt::Kind kind);
  StmtPtr parseSet();
  // A table or SQL statement when the line begins with one of their keywords.
  std::optional<StmtPtr> parseTableStatement();
  StmtPtr parseTable(std::string command, std::initializer_list<std::string_view> clauses,
                     std::initializer_list<std::string_view> single = {});
  StmtPtr parseAssignOrCall();
  void parseMergeText(MergeText& m) const;

  // --- expressions
  ExprPtr parseExpr();
  ExprPtr parseAnd();
  ExprPtr parseNot();
  ExprPtr parseCompare();
  ExprPtr parseAdd();
  ExprPtr parseMul();
  ExprPtr parseUnary();
  ExprPtr parsePower();
  ExprPtr parsePostfix();
  ExprPtr parsePrimary();
  ExprPtr parseMembers(ExprPtr base);
  std::vector<Arg> parseArgs(Op close);
  ExprPtr nameExpr(const std::string& upperName, bool mdot);
  int slotOf(const std::string& upperName) const {
    return routine_ ? routine_->slotOf(upperName) : -1;
  }

  template <class T>
  std::unique_ptr<T> node() {
    auto n = std::make_unique<T>();
    n->line = line_ ? line_->line : 0;
    return n;
  }

  std::vector<Line>& lines_;
  Program& prog_;
  size_t li_ = 0;  // next line to parse
  const Line* line_ = nullptr;
  const std::vector<Token>* toks_ = nullptr;
  size_t pos_ = 0;
  Routine* routine_ = nullptr;
  int depth_ = 0;
  int loopDepth_ = 0;

  struct DepthGuard {
    Parser& p;
    explicit DepthGuard(Parser& parser) : p(parser) {
      if (++p.depth_ > kMaxNesting) p.fail("nesting too deep");
    }
    ~DepthGuard() { --p.depth_; }
  };
};

}  // namespace host::lang::parsing
