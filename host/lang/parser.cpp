// Parser of the host script language. Each parse function is headed by the rule it reads.
// Parse errors are thrown inside this file as ParseFailure and returned as host errors.
#include "host/lang/parser.h"

#include <algorithm>
#include <initializer_list>

#include "host/core/text.h"

namespace host::lang {
namespace {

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

std::string Parser::tokenText(const Token& t) {
  switch (t.kind) {
    case Tok::Name:
      return t.text;
    case Tok::Number:
      return formatNumber(t.num, t.decimals);
    case Tok::String:
      return "\"" + t.text + "\"";
    case Tok::Date:
      return "{" + t.text + "}";
    case Tok::True:
      return ".T.";
    case Tok::False:
      return ".F.";
    case Tok::Null:
      return ".NULL.";
    case Tok::End:
      return "end of line";
    case Tok::Op:
      break;
  }
  static const char* kOps[] = {"",   "(", ")",  "[",  "]", ",", "+",  "-",  "*", "/",   "%",
                               "**", "=", "==", "<>", "<", ">", "<=", ">=", "$", "NOT", "AND",
                               "OR", "@", ".",  ";",  "&", "?", "??", ":",  "\\"};
  return kOps[size_t(t.op)];
}

bool Parser::lineStartsWith(size_t i, std::initializer_list<std::string_view> kws) const {
  const Line& l = lines_[i];
  if (l.kind != LineKind::Code || l.tokens.empty()) return false;
  const Token& t = l.tokens[0];
  if (t.kind != Tok::Name) return false;
  if (l.tokens.size() > 1 && l.tokens[1].kind == Tok::Op &&
      (l.tokens[1].op == Op::Eq || l.tokens[1].op == Op::Dot))
    return false;  // an assignment to a variable that happens to look like a keyword
  for (std::string_view kw : kws) {
    if (kw == "DEFINE") {
      if (isKeyword(t, "DEFINE") && l.tokens.size() > 1 && isKeyword(l.tokens[1], "CLASS"))
        return true;
      continue;
    }
    if (isKeyword(t, kw)) return true;
  }
  return false;
}

// program := main-code { FUNCTION ... | PROCEDURE ... | DEFINE CLASS ... }
void Parser::parseProgram() {
  prog_.main.name = "MAIN";
  prog_.main.written = prog_.name;
  prog_.main.program = &prog_;
  for (const Line& l : lines_) prog_.lineTexts[l.line] = l.raw;
  parseRoutine(prog_.main, 0);
  while (li_ < lines_.size()) {
    enterLine(li_);
    if (lineStartsWith(li_, {"FUNCTION", "PROCEDURE"})) {
      next();
      auto r = std::make_unique<Routine>();
      r->program = &prog_;
      if (peek().kind != Tok::Name) fail("expected a routine name");
      r->written = peek().text;
      r->name = next().upper;
      // A procedure name may carry a dotted part (Class.Method); keep it whole.
      while (acceptOp(Op::Dot)) {
        r->written += "." + peek().text;
        r->name += "." + expectName();
      }
      std::string name = r->name;
      Routine* raw = r.get();
      prog_.routines[name] = std::move(r);
      parseRoutine(*raw, li_);
    } else if (lineStartsWith(li_, {"DEFINE"})) {
      parseClass();
    } else if (lineStartsWith(li_, {"ENDFUNC", "ENDPROC"})) {
      ++li_;
    } else {
      fail("statement outside of a routine");
    }
  }
}

// LOCAL and LPARAMETERS names of a routine get slots before its body is parsed.
void Parser::prescanLocals(Routine& r, size_t from) {
  for (size_t i = from; i < lines_.size(); ++i) {
    if (i > from &&
        lineStartsWith(i, {"FUNCTION", "PROCEDURE", "DEFINE", "ENDDEFINE", "ENDFUNC", "ENDPROC"}))
      break;
    const Line& l = lines_[i];
    if (l.kind != LineKind::Code || l.tokens.empty()) continue;
    bool local = isKeyword(l.tokens[0], "LOCAL"), lpar = isKeyword(l.tokens[0], "LPARAMETERS");
    if (!local && !lpar) continue;
    int paren = 0;
    bool expectName = true;
    for (size_t k = 1; k < l.tokens.size(); ++k) {
      const Token& t = l.tokens[k];
      if (t.kind == Tok::Op) {
        if (t.op == Op::LParen || t.op == Op::LBracket)
          ++paren;
        else if (t.op == Op::RParen || t.op == Op::RBracket)
          --paren;
        else if (t.op == Op::Comma && paren == 0)
          expectName = true;
        continue;
      }
      if (t.kind == Tok::Name && paren == 0 && expectName) {
        if (t.upper == "ARRAY" && k == 1) continue;
        if (r.slotOf(t.upper) < 0) r.slotNames.push_back(t.upper);
        expectName = false;
      }
    }
  }
}

// routine := [ "(" params ")" ] body [ ENDFUNC | ENDPROC ]
void Parser::parseRoutine(Routine& r, size_t begin) {
  Routine* saved = routine_;
  routine_ = &r;
  if (&r != &prog_.main) {
    // The routine's first line is current; inline parameters follow the name.
    auto addParam = [&](const std::string& n) {
      int s = r.slotOf(n);
      if (s < 0) {
        s = int(r.slotNames.size());
        r.slotNames.push_back(n);
      }
      r.params.emplace_back(n, s);
    };
    if (acceptOp(Op::LParen)) {
      if (!acceptOp(Op::RParen)) {
        do {
          addParam(expectName());
          if (acceptKw("AS")) expectName();
        } while (acceptOp(Op::Comma));
        expectOp(Op::RParen, "')'");
      }
    } else if (peek().kind == Tok::Name) {
      do addParam(expectName());
      while (acceptOp(Op::Comma));
    }
    if (acceptKw("AS")) expectName();
    expectEnd();
    ++li_;
  }
  prescanLocals(r, begin == 0 ? 0 : li_);
  r.body = parseBlock({"FUNCTION", "PROCEDURE", "DEFINE", "ENDFUNC", "ENDPROC", "ENDDEFINE"});
  if (li_ < lines_.size() && lineStartsWith(li_, {"ENDFUNC", "ENDPROC"}) && &r != &prog_.main)
    ++li_;
  routine_ = saved;
}

// class := DEFINE CLASS name AS base [OF lib] { property | add-object | PROCEDURE ... } ENDDEFINE
void Parser::parseClass() {
  next();
  next();
  auto c = std::make_unique<ScriptClass>();
  c->program = &prog_;
  if (peek().kind != Tok::Name) fail("expected a class name");
  c->written = peek().text;
  c->name = next().upper;
  expectKw("AS");
  c->baseName = expectName();
  if (acceptKw("OF")) next();
  if (acceptKw("OLEPUBLIC")) {
  }
  expectEnd();
  ++li_;
  ScriptClass* cls = c.get();
  if (prog_.classes.count(cls->name)) fail("class " + cls->written + " is defined twice");
  prog_.classes[cls->name] = std::move(c);
  for (;;) {
    if (li_ >= lines_.size()) fail("DEFINE CLASS without ENDDEFINE");
    enterLine(li_);
    if (lineStartsWith(li_, {"ENDDEFINE"})) {
      attachMemberMethods(*cls);
      ++li_;
      return;
    }
    if (line_->kind != LineKind::Code) fail("unexpected text in a class definition");
    if (acceptKw("PROTECTED") || acceptKw("HIDDEN")) {
      if (!lineStartsWith(li_, {"FUNCTION", "PROCEDURE"}) && !isKw("FUNCTION") &&
          !isKw("PROCEDURE")) {
        ++li_;
        continue;
      }
    }
    if (acceptKw("FUNCTION") || acceptKw("PROCEDURE")) {
      auto r = std::make_unique<Routine>();
      r->program = &prog_;
      r->owner = cls;
      if (peek().kind != Tok::Name) fail("expected a method name");
      r->written = peek().text;
      r->name = next().upper;
      // An event method of a member object: member.event (member paths may be dotted).
      while (acceptOp(Op::Dot)) {
        r->written += "." + peek().text;
        r->name += "." + expectName();
      }
      Routine* raw = r.get();
      if (cls->methods.count(raw->name)) fail("method " + raw->written + " is defined twice");
      cls->methods[raw->name] = std::move(r);
      parseRoutine(*raw, li_);
      continue;
    }
    if (isKw("ADD") && isKw("OBJECT", 1)) {
      parseAddObject(*cls);
      ++li_;
      continue;
    }
    // property := name = expr
    if (peek().kind != Tok::Name) fail("expected a property or a method");
    ScriptClass::Property p;
    p.written = peek().text;
    p.name = next().upper;
    if (acceptOp(Op::LBracket) || acceptOp(Op::LParen))
      fail("array properties are declared in Init");
    expectOp(Op::Eq, "'='");
    Routine* saved = routine_;
    routine_ = nullptr;
    p.value = parseExpr();
    routine_ = saved;
    expectEnd();
    cls->properties.push_back(std::move(p));
    ++li_;
  }
}

// add-object := ADD OBJECT [PROTECTED] path AS class [NOINIT] [WITH name = expr {, name = expr}]
// path := name { . name }
// The member gets a class of its own, based on the named class, whose properties are the WITH
// list; its event methods are attached when the class definition ends.
void Parser::parseAddObject(ScriptClass& cls) {
  next();
  next();
  acceptKw("PROTECTED");
  ScriptClass::Member m;
  if (peek().kind != Tok::Name) fail("expected a member name");
  m.written = peek().text;
  m.name = next().upper;
  while (acceptOp(Op::Dot)) {
    m.path += (m.path.empty() ? "" : ".") + m.name;
    m.written += "." + peek().text;
    m.name = expectName();
  }
  for (const ScriptClass::Member& other : cls.members)
    if (other.fullName() == m.fullName()) fail("member " + m.written + " is added twice");
  expectKw("AS");
  auto memberClass = std::make_unique<ScriptClass>();
  memberClass->program = &prog_;
  if (peek().kind != Tok::Name) fail("expected a class name");
  memberClass->written = peek().text;
  memberClass->name = next().upper;
  memberClass->baseName = memberClass->name;
  acceptKw("NOINIT");
  if (acceptKw("WITH")) {
    Routine* saved = routine_;
    routine_ = nullptr;
    do {
      ScriptClass::Property p;
      if (peek().kind != Tok::Name) fail("expected a property name");
      p.written = peek().text;
      p.name = next().upper;
      expectOp(Op::Eq, "'='");
      p.value = parseExpr();
      memberClass->properties.push_back(std::move(p));
    } while (acceptOp(Op::Comma));
    routine_ = saved;
  }
  expectEnd();
  m.cls = std::move(memberClass);
  cls.members.push_back(std::move(m));
}

// Moves each "member.event" method of a class into its member's class, where THIS is the member;
// one for a member that a base class adds goes into an override class for that member.
void Parser::attachMemberMethods(ScriptClass& cls) {
  for (auto it = cls.methods.begin(); it != cls.methods.end();) {
    size_t dot = it->first.rfind('.');
    if (dot == std::string::npos) {
      ++it;
      continue;
    }
    std::string owner = it->first.substr(0, dot);
    ScriptClass::Member* member = nullptr;
    for (ScriptClass::Member& m : cls.members)
      if (m.fullName() == owner) member = &m;
    ScriptClass* target = member ? member->cls.get() : nullptr;
    if (!target) {
      // A member of a base class: checked when an instance is made.
      auto& over = cls.memberOverrides[owner];
      if (!over) {
        over = std::make_unique<ScriptClass>();
        over->program = &prog_;
        over->isMemberOverride = true;
        over->name = owner;
        over->written = it->second->written.substr(0, it->second->written.rfind('.'));
      }
      target = over.get();
    }
    std::unique_ptr<Routine> r = std::move(it->second);
    r->name = it->first.substr(dot + 1);
    r->owner = target;
    target->methods[r->name] = std::move(r);
    it = cls.methods.erase(it);
  }
}

Block Parser::parseBlock(std::initializer_list<std::string_view> stops) {
  DepthGuard guard(*this);
  Block block;
  while (li_ < lines_.size()) {
    // Routine and class boundaries end every block; the block's owner then reports what is missing.
    if (lineStartsWith(li_, stops) ||
        lineStartsWith(li_, {"FUNCTION", "PROCEDURE", "ENDFUNC", "ENDPROC", "DEFINE", "ENDDEFINE"}))
      break;
    enterLine(li_);
    StmtPtr s = parseStatement();
    if (s) block.push_back(std::move(s));
  }
  return block;
}

void Parser::parseMergeText(MergeText& m) const {
  m.open = "<<";
  m.close = ">>";
  m.segments.clear();
  m.hasFields = false;
  std::string_view s = m.raw;
  size_t i = 0;
  std::string lit;
  while (i < s.size()) {
    size_t o = s.find("<<", i);
    if (o == std::string_view::npos) break;
    size_t c = s.find(">>", o + 2);
    if (c == std::string_view::npos) break;
    Error err;
    std::vector<Token> toks;
    std::string_view inner = s.substr(o + 2, c - o - 2);
    if (!lexLine(inner, line_ ? line_->line : 0, toks, err) || toks.empty()) {
      lit.append(s.substr(i, c + 2 - i));
      i = c + 2;
      continue;
    }
    Parser sub(const_cast<std::vector<Line>&>(lines_), prog_);
    sub.routine_ = routine_;
    sub.line_ = line_;
    ExprPtr e = sub.parseStandaloneExpression(toks, line_ ? line_->line : 0);
    lit.append(s.substr(i, o - i));
    m.segments.push_back({std::move(lit), nullptr});
    lit.clear();
    m.segments.push_back({std::string(), std::move(e)});
    m.hasFields = true;
    i = c + 2;
  }
  lit.append(s.substr(i));
  m.segments.push_back({std::move(lit), nullptr});
}

ExprPtr Parser::parseStandaloneExpression(const std::vector<Token>& toks, int) {
  toks_ = &toks;
  pos_ = 0;
  ExprPtr e = parseExpr();
  expectEnd();
  return e;
}

StmtPtr Parser::parseStatement() {
  const Line& l = *line_;
  if (l.kind == LineKind::MergeLine) {
    auto s = node<MergeLineStmt>();
    s->noNewline = l.noNewline;
    s->text.raw = l.raw;
    parseMergeText(s->text);
    ++li_;
    return s;
  }
  if (l.kind == LineKind::TextBlock) return parseTextBlock();
  if (l.kind == LineKind::TplText) {
    auto s = node<TextBlockStmt>();
    s->raw = true;
    s->lines.emplace_back();
    s->lines.back().raw = l.raw;
    parseMergeText(s->lines.back());
    ++li_;
    return s;
  }
  if (l.kind == LineKind::TplExpr) {
    auto s = node<EmitExprStmt>();
    s->expr = parseExpr();
    expectEnd();
    ++li_;
    return s;
  }
  const Token& t = peek();
  // name = expr is always an assignment, whatever the name.
  if (t.kind == Tok::Name && isOp(Op::Eq, 1)) return parseAssignOrCall();
  if (t.kind == Tok::Op) {
    if (acceptOp(Op::Eq)) {
      auto s = node<ExprStmt>();
      s->expr = parseExpr();
      expectEnd();
      ++li_;
      return s;
    }
    if (isOp(Op::Question) || isOp(Op::Question2)) {
      auto s = node<PrintStmt>();
      s->newline = next().op == Op::Question;
      if (!atEnd()) {
        do s->values.push_back(parseExpr());
        while (acceptOp(Op::Comma));
      }
      expectEnd();
      ++li_;
      return s;
    }
    if (isOp(Op::Dot)) return parseAssignOrCall();
    fail("unexpected '" + tokenText(t) + "' at the start of a statement");
  }
  if (t.kind != Tok::Name) fail("a statement cannot begin with '" + tokenText(t) + "'");

  auto simple = [&](StmtPtr s) {
    expectEnd();
    ++li_;
    return s;
  };
  if (isKw("IF")) return parseIf();
  if (isKw("DO")) {
    if (isKw("CASE", 1)) return parseDoCase();
    if (isKw("WHILE", 1)) {
      size_t open = li_;
      next(), next();
      auto s = node<WhileStmt>();
      s->cond = parseExpr();
      expectEnd();
      ++li_;
      ++loopDepth_;
      s->body = parseBlock({"ENDDO"});
      --loopDepth_;
      expectClose(open, {"ENDDO"}, "DO WHILE without ENDDO");
      return s;
    }
    next();
    auto s = node<DoStmt>();
    if (acceptOp(Op::LParen)) {
      s->nameExpr = parseExpr();
      expectOp(Op::RParen, "')'");
    } else {
      if (peek().kind != Tok::Name) fail("expected a routine or program name");
      s->name = next().text;
      while (isOp(Op::Dot) && peek(1).kind == Tok::Name) {
        next();
        s->name += "." + next().text;
      }
    }
    if (acceptKw("IN")) next();
    if (acceptKw("WITH")) s->args = parseArgs(Op::None);
    return simple(std::move(s));
  }
  if (isKw("FOR")) return parseFor();
  if (isKw("SCAN")) {
    size_t open = li_;
    next();
    auto s = node<ScanStmt>();
    for (;;) {
      if (acceptKw("FOR"))
        s->forCond = parseExpr();
      else if (acceptKw("WHILE"))
        s->whileCond = parseExpr();
      else if (acceptKw("NOOPTIMIZE")) {
      } else
        break;
    }
    expectEnd();
    ++li_;
    ++loopDepth_;
    s->body = parseBlock({"ENDSCAN"});
    --loopDepth_;
    expectClose(open, {"ENDSCAN"}, "SCAN without ENDSCAN");
    return s;
  }
  if (isKw("WITH")) {
    size_t open = li_;
    next();
    auto s = node<WithStmt>();
    s->object = parseExpr();
    expectEnd();
    ++li_;
    s->body = parseBlock({"ENDWITH"});
    expectClose(open, {"ENDWITH"}, "WITH without ENDWITH");
    return s;
  }
  if (isKw("TRY")) return parseTry();
  if (isKw("LOOP") || isKw("EXIT")) {
    bool loop = isKw("LOOP");
    next();
    if (loopDepth_ == 0) fail(loop ? "LOOP outside of a loop" : "EXIT outside of a loop");
    auto s = node<SimpleFlowStmt>();
    s->flow = loop ? Flow::Loop : Flow::Exit;
    return simple(std::move(s));
  }
  if (isKw("RETURN")) {
    next();
    auto s = node<ReturnStmt>();
    if (!atEnd() && !isKw("TO")) s->value = parseExpr();
    if (acceptKw("TO")) expectName();
    return simple(std::move(s));
  }
  if (isKw("ERROR")) {
    next();
    auto s = node<ErrorStmt>();
    s->value = parseExpr();
    return simple(std::move(s));
  }
  if (isKw("STORE")) {
    next();
    auto s = node<StoreStmt>();
    s->value = parseExpr();
    expectKw("TO");
    do s->targets.push_back(parsePostfix());
    while (acceptOp(Op::Comma));
    return simple(std::move(s));
  }
  if (isKw("LOCAL")) return parseDeclare(DeclareStmt::Local);
  if (isKw("PRIVATE")) return parseDeclare(DeclareStmt::Private);
  if (isKw("PUBLIC")) return parseDeclare(DeclareStmt::Public);
  if (isKw("DIMENSION") || isKw("DECLARE")) return parseDeclare(DeclareStmt::Dimension);
  if (isKw("PARAMETERS") || isKw("LPARAMETERS")) {
    auto s = node<ParametersStmt>();
    s->local = next().upper[0] == 'L';
    if (routine_) routine_->readsArgList = true;
    if (!atEnd()) {
      do {
        std::string n = expectName();
        s->names.emplace_back(n, s->local ? slotOf(n) : -1);
        if (acceptKw("AS")) expectName();
      } while (acceptOp(Op::Comma));
    }
    return simple(std::move(s));
  }
  if (isKw("RELEASE")) {
    next();
    if (acceptKw("PROCEDURE")) {
      auto s = node<SetProcedureStmt>();
      s->release = true;
      do s->files.push_back(parseExpr());
      while (acceptOp(Op::Comma));
      return simple(std::move(s));
    }
    auto s = node<ReleaseStmt>();
    if (acceptKw("ALL")) {
      s->all = true;
    } else {
      do {
        std::string n = expectName();
        s->names.emplace_back(n, slotOf(n));
      } while (acceptOp(Op::Comma));
    }
    return simple(std::move(s));
  }
  if (isKw("SET")) return parseSet();
  if (isKw("PROTECTED") || isKw("HIDDEN") || isKw("EXTERNAL") || isKw("SUSPEND") || isKw("CLEAR") ||
      isKw("WAIT")) {
    ++li_;
    return nullptr;
  }
  if (isKw("ENDIF") || isKw("ENDDO") || isKw("ENDFOR") || isKw("ENDCASE") || isKw("ENDSCAN") ||
      isKw("ENDWITH") || isKw("ENDTRY") || isKw("ELSE") || isKw("CASE") || isKw("OTHERWISE") ||
      isKw("CATCH") || isKw("FINALLY") || isKw("NEXT") || isKw("ENDTEXT"))
    fail(peek().upper + " without its opening statement");
  // Table statements and SQL.
  if (isKw("USE"))
    return parseTable("USE", {"ALIAS", "IN", "SHARED", "EXCLUSIVE", "AGAIN", "ORDER", "NOUPDATE"});
  if (isKw("SELECT")) {
    // SELECT area | SELECT alias | SELECT (expr): one operand and nothing else.
    bool area = toks_->size() == 2 || (isOp(Op::LParen, 1) && toks_->back().kind == Tok::Op &&
                                       toks_->back().op == Op::RParen && !isKw("FROM", 2));
    if (area) {
      for (const Token& k : *toks_)
        if (isKeyword(k, "FROM")) area = false;
    }
    if (area) return parseTable("SELECT", {});
    auto s = node<TableStmt>();
    s->command = "SQL SELECT";
    s->text = line_->raw;
    s->tokens = *toks_;
    ++li_;
    return s;
  }
  if (isKw("GO") || isKw("GOTO")) return parseTable("GO", {"IN", "RECORD"});
  if (isKw("SKIP")) return parseTable("SKIP", {"IN"});
  if (isKw("LOCATE"))
    return parseTable("LOCATE", {"FOR", "WHILE", "ALL", "REST", "NEXT"}, {"FOR", "WHILE"});
  if (isKw("CONTINUE")) return parseTable("CONTINUE", {});
  if (isKw("SEEK")) return parseTable("SEEK", {"ORDER", "TAG", "IN"});
  if (isKw("REPLACE"))
    return parseTable("REPLACE", {"WITH", "FOR", "WHILE", "ALL", "IN", "ADDITIVE"},
                      {"WITH", "FOR", "WHILE"});
  if (isKw("APPEND")) return parseTable("APPEND", {"BLANK", "FROM", "IN"});
  if (isKw("INSERT") || isKw("UPDATE") || (isKw("DELETE") && isKw("FROM", 1))) {
    auto s = node<TableStmt>();
    s->command = "SQL " + peek().upper;
    s->text = line_->raw;
    s->tokens = *toks_;
    ++li_;
    return s;
  }
  if (isKw("DELETE")) {
    if (isKw("TAG", 1)) {
      next();
      return parseTable("DELETE TAG", {"ALL"});
    }
    return parseTable("DELETE", {"FOR", "WHILE", "ALL", "IN", "NEXT", "RECORD"}, {"FOR", "WHILE"});
  }
  if (isKw("RECALL")) return parseTable("RECALL", {"FOR", "WHILE", "ALL", "IN"}, {"FOR", "WHILE"});
  if (isKw("PACK")) return parseTable("PACK", {"IN"});
  if (isKw("ZAP")) return parseTable("ZAP", {"IN"});
  if (isKw("INDEX"))
    return parseTable("INDEX",
                      {"ON", "TAG", "DESCENDING", "UNIQUE", "CANDIDATE", "FOR", "ADDITIVE"},
                      {"ON", "FOR"});
  if (isKw("SCATTER"))
    return parseTable("SCATTER", {"MEMO", "NAME", "FIELDS", "BLANK", "ADDITIVE", "TO"});
  if (isKw("GATHER")) return parseTable("GATHER", {"MEMO", "NAME", "FIELDS", "FROM"});
  if (isKw("CREATE")) {
    auto s = node<TableStmt>();
    s->command = "CREATE";
    s->text = line_->raw;
    s->tokens = *toks_;
    ++li_;
    return s;
  }
  if (isKw("COPY")) return parseTable("COPY", {"TO", "TYPE", "FIELDS", "FOR"});
  if (isKw("CLOSE")) return parseTable("CLOSE", {"TABLES", "ALL", "DATABASES"});
  if (isKw("FLUSH") || isKw("UNLOCK")) return parseTable(peek().upper, {"ALL", "IN", "RECORD"});
  return parseAssignOrCall();
}

// Generic table statement: COMMAND [operand, ...] { CLAUSE [operand, ...] }. Clauses named in
// single take one expression (so that REPLACE a WITH 1, b WITH 2 pairs up).
StmtPtr Parser::parseTable(std::string command, std::initializer_list<std::string_view> clauses,
                           std::initializer_list<std::string_view> single) {
  auto s = node<TableStmt>();
  s->command = std::move(command);
  s->text = line_->raw;
  s->tokens = *toks_;
  next();
  if (s->command == "DELETE TAG") next();
  s->clauses.push_back({});
  auto clauseAt = [&]() -> std::string {
    for (std::string_view c : clauses)
      if (isKw(c)) return std::string(c);
    return {};
  };
  while (!atEnd()) {
    std::string kw = clauseAt();
    if (!kw.empty()) {
      next();
      s->clauses.push_back({kw, {}, {}});
      if (std::find(single.begin(), single.end(), kw) != single.end()) {
        s->clauses.back().exprs.push_back(parseExpr());
        if (acceptOp(Op::Comma)) s->clauses.push_back({});
      }
      continue;
    }
    TableStmt::Clause& c = s->clauses.back();
    // Bare words (TOP, BOTTOM, BLANK, file names) are kept as names too.
    if (peek().kind == Tok::Name &&
        (pos_ + 1 >= toks_->size() || peek(1).kind == Tok::Name || isOp(Op::Comma, 1))) {
      c.names.push_back(peek().text);
    }
    c.exprs.push_back(parseExpr());
    if (!acceptOp(Op::Comma) && !atEnd() && clauseAt().empty())
      fail("unexpected '" + tokenText(peek()) + "'");
  }
  ++li_;
  return s;
}

StmtPtr Parser::parseTextBlock() {
  auto s = node<TextBlockStmt>();
  next();
  while (!atEnd()) {
    if (acceptKw("TO")) {
      s->target = parsePostfix();
    } else if (acceptKw("ADDITIVE")) {
      s->additive = true;
    } else if (acceptKw("TEXTMERGE")) {
      s->textmerge = true;
    } else if (acceptKw("NOSHOW")) {
      s->noshow = true;
    } else if (acceptKw("PRETEXT")) {
      ExprPtr e = parseExpr();
      // PRETEXT is a sum of the flags 1, 2, 4 and 8.
      auto* lit = dynamic_cast<LiteralExpr*>(e.get());
      double n = lit && lit->value.isNumber() ? lit->value.number() : -1;
      if (n >= 0 && n <= 15)
        s->pretext = int(n);
      else
        fail("PRETEXT takes a number from 0 to 15");
    } else if (acceptKw("FLAGS")) {
      parseExpr();
    } else {
      fail("unknown TEXT clause");
    }
  }
  for (const std::string& b : line_->body) {
    s->lines.emplace_back();
    s->lines.back().raw = b;
    parseMergeText(s->lines.back());
  }
  ++li_;
  return s;
}

// if := IF cond [THEN] block [ELSE block] ENDIF
StmtPtr Parser::parseIf() {
  size_t open = li_;
  next();
  auto s = node<IfStmt>();
  s->cond = parseExpr();
  acceptKw("THEN");
  expectEnd();
  ++li_;
  s->then = parseBlock({"ELSE", "ENDIF"});
  if (li_ < lines_.size() && lineStartsWith(li_, {"ELSE"})) {
    enterLine(li_);
    next();
    expectEnd();
    ++li_;
    s->otherwise = parseBlock({"ENDIF"});
  }
  if (li_ >= lines_.size() || !lineStartsWith(li_, {"ENDIF"})) failOpen(open, "IF without ENDIF");
  ++li_;
  return s;
}

// case := DO CASE { CASE cond block } [OTHERWISE block] ENDCASE
StmtPtr Parser::parseDoCase() {
  auto s = node<CaseStmt>();
  size_t open = li_;
  next(), next();
  expectEnd();
  ++li_;
  for (;;) {
    if (li_ >= lines_.size() ||
        lineStartsWith(li_, {"FUNCTION", "PROCEDURE", "ENDFUNC", "ENDPROC", "DEFINE", "ENDDEFINE"}))
      failOpen(open, "DO CASE without ENDCASE");
    enterLine(li_);
    if (acceptKw("ENDCASE")) {
      ++li_;
      return s;
    }
    if (acceptKw("CASE")) {
      ExprPtr cond = parseExpr();
      expectEnd();
      ++li_;
      Block b = parseBlock({"CASE", "OTHERWISE", "ENDCASE"});
      s->cases.emplace_back(std::move(cond), std::move(b));
      continue;
    }
    if (acceptKw("OTHERWISE")) {
      expectEnd();
      ++li_;
      s->otherwise = parseBlock({"ENDCASE"});
      continue;
    }
    fail("expected CASE, OTHERWISE or ENDCASE");
  }
}

// for := FOR v = a TO b [STEP s] block ENDFOR|NEXT  |  FOR EACH v IN coll block ENDFOR|NEXT
StmtPtr Parser::parseFor() {
  size_t open = li_;
  next();
  StmtPtr result;
  Block* body;
  if (acceptKw("EACH")) {
    auto s = node<ForEachStmt>();
    std::string n = expectName();
    s->var = nameExpr(n, false);
    if (acceptKw("AS")) expectName();
    expectKw("IN");
    s->collection = parseExpr();
    acceptKw("FOXOBJECT");
    body = &s->body;
    result = std::move(s);
  } else {
    auto s = node<ForStmt>();
    std::string n = expectName();
    s->var = nameExpr(n, false);
    expectOp(Op::Eq, "'='");
    s->from = parseExpr();
    expectKw("TO");
    s->to = parseExpr();
    if (acceptKw("STEP")) s->step = parseExpr();
    body = &s->body;
    result = std::move(s);
  }
  expectEnd();
  ++li_;
  ++loopDepth_;
  *body = parseBlock({"ENDFOR", "NEXT"});
  --loopDepth_;
  expectClose(open, {"ENDFOR", "NEXT"}, "FOR without ENDFOR");
  return result;
}

// try := TRY block [CATCH [TO var] block] [FINALLY block] ENDTRY
StmtPtr Parser::parseTry() {
  size_t open = li_;
  next();
  expectEnd();
  ++li_;
  auto s = node<TryStmt>();
  s->body = parseBlock({"CATCH", "FINALLY", "ENDTRY"});
  if (li_ < lines_.size() && lineStartsWith(li_, {"CATCH"})) {
    enterLine(li_);
    next();
    s->hasCatch = true;
    if (acceptKw("TO")) s->catchTo = parsePostfix();
    if (acceptKw("WHEN")) fail("CATCH WHEN is not supported");
    expectEnd();
    ++li_;
    s->handler = parseBlock({"FINALLY", "ENDTRY"});
  }
  if (li_ < lines_.size() && lineStartsWith(li_, {"FINALLY"})) {
    ++li_;
    s->finally = parseBlock({"ENDTRY"});
  }
  if (li_ >= lines_.size() || !lineStartsWith(li_, {"ENDTRY"}))
    failOpen(open, "TRY without ENDTRY");
  ++li_;
  return s;
}

// declare := (LOCAL|PRIVATE|PUBLIC) [ARRAY] item {, item} ; item := name [(rows[, cols])]
StmtPtr Parser::parseDeclare(DeclareStmt::Kind kind) {
  next();
  auto s = node<DeclareStmt>();
  s->kind = kind;
  if (kind == DeclareStmt::Private && acceptKw("ALL")) {
    s->privateAll = true;
    if (acceptKw("LIKE") || acceptKw("EXCEPT")) next();
    expectEnd();
    ++li_;
    return s;
  }
  acceptKw("ARRAY");
  do {
    DeclareStmt::Item item;
    if (peek().kind != Tok::Name) fail("expected a variable name");
    if (kind == DeclareStmt::Dimension && isOp(Op::Dot, 1)) {
      item.target = parsePostfix();
    } else {
      item.name = next().upper;
      item.slot =
          kind == DeclareStmt::Local || kind == DeclareStmt::Dimension ? slotOf(item.name) : -1;
      Op close = Op::None;
      if (acceptOp(Op::LParen))
        close = Op::RParen;
      else if (acceptOp(Op::LBracket))
        close = Op::RBracket;
      if (close != Op::None) {
        item.rows = parseExpr();
        if (acceptOp(Op::Comma)) item.columns = parseExpr();
        expectOp(close, "the closing bracket");
      } else if (kind == DeclareStmt::Dimension) {
        fail("DIMENSION needs the array's size");
      }
    }
    if (acceptKw("AS")) {
      expectName();
      if (acceptKw("OF")) next();
    }
    s->items.push_back(std::move(item));
  } while (acceptOp(Op::Comma));
  expectEnd();
  ++li_;
  return s;
}

// set := SET name ON|OFF | SET name TO [value] | SET PROCEDURE ... | SET TEXTMERGE ...
StmtPtr Parser::parseSet() {
  next();
  if (peek().kind != Tok::Name) fail("expected a setting name");
  if (isKw("PROCEDURE")) {
    next();
    auto s = node<SetProcedureStmt>();
    expectKw("TO");
    if (!atEnd() && !isKw("ADDITIVE")) {
      do s->files.push_back(parseExpr());
      while (acceptOp(Op::Comma));
    }
    if (acceptKw("ADDITIVE")) s->additive = true;
    expectEnd();
    ++li_;
    return s;
  }
  if (isKw("TEXTMERGE")) {
    next();
    auto s = node<SetTextMergeStmt>();
    if (acceptKw("DELIMITERS")) {
      s->kind = SetTextMergeStmt::Delimiters;
      expectKw("TO");
      if (!atEnd()) {
        s->open = parseExpr();
        if (acceptOp(Op::Comma)) s->close = parseExpr();
      }
      expectEnd();
      ++li_;
      return s;
    }
    if (acceptKw("ON"))
      s->on = 1;
    else if (acceptKw("OFF"))
      s->on = 0;
    if (acceptKw("TO")) {
      s->kind = SetTextMergeStmt::Output;
      if (!atEnd() && !isKw("ADDITIVE") && !isKw("NOSHOW")) {
        if (peek().kind == Tok::Name && (pos_ + 1 == toks_->size() || peek(1).kind == Tok::Name)) {
          auto lit = node<LiteralExpr>();
          lit->value = Value(next().text);
          s->file = std::move(lit);
        } else {
          s->file = parseExpr();
        }
      }
    }
    for (;;) {
      if (acceptKw("ADDITIVE"))
        s->additive = true;
      else if (acceptKw("NOSHOW"))
        s->noshow = true;
      else if (acceptKw("SHOW"))
        s->noshow = false;
      else
        break;
    }
    expectEnd();
    ++li_;
    return s;
  }
  if (isKw("ORDER") || isKw("FILTER") || isKw("RELATION") || isKw("INDEX")) {
    std::string what = "SET " + next().upper;
    auto s = node<TableStmt>();
    s->command = what;
    s->text = line_->raw;
    s->tokens = *toks_;
    s->clauses.push_back({});
    if (what == "SET RELATION") {
      pos_ = toks_->size();  // read from its tokens where it runs: OFF INTO, lists of relations
    } else if (acceptKw("TO") && !atEnd()) {
      if (what == "SET ORDER" && peek().kind == Tok::Name && isKw("TAG")) next();
      if (peek().kind == Tok::Name && (pos_ + 1 == toks_->size() || peek(1).kind == Tok::Name))
        s->clauses.back().names.push_back(peek().text);
      s->clauses.back().exprs.push_back(parseExpr());
      while (!atEnd()) {
        std::string kw = next().upper;
        s->clauses.push_back({kw, {}, {}});
        if (!atEnd()) s->clauses.back().exprs.push_back(parseExpr());
      }
    }
    expectEnd();
    ++li_;
    return s;
  }
  auto s = node<SetStmt>();
  s->name = next().upper;
  if (acceptKw("ON")) {
    s->word = "ON";
  } else if (acceptKw("OFF")) {
    s->word = "OFF";
  } else {
    if (acceptKw("TO")) s->to = true;
    if (!atEnd()) {
      if (peek().kind == Tok::Name && pos_ + 1 == toks_->size())
        s->word = next().upper;
      else
        s->value = parseExpr();
    }
  }
  expectEnd();
  ++li_;
  return s;
}

// assignment := lvalue = expr ; call-statement := postfix-expression
StmtPtr Parser::parseAssignOrCall() {
  ExprPtr target = parsePostfix();
  if (acceptOp(Op::Eq)) {
    auto s = node<AssignStmt>();
    bool assignable = dynamic_cast<NameExpr*>(target.get()) ||
                      dynamic_cast<MemberExpr*>(target.get()) ||
                      dynamic_cast<IndexExpr*>(target.get());
    if (auto* c = dynamic_cast<CallExpr*>(target.get())) assignable = !c->args.empty();
    if (!assignable) fail("cannot assign to this expression");
    s->value = parseExpr();
    if (auto* n = dynamic_cast<NameExpr*>(target.get())) {
      if (auto* b = dynamic_cast<BinaryExpr*>(s->value.get()); b && b->op == Op::Plus) {
        if (auto* l = dynamic_cast<NameExpr*>(b->left.get());
            l && l->name == n->name && !l->mdot == !n->mdot)
          s->appendRhs = b->right.get();
      }
    }
    if (auto* m = dynamic_cast<MemberExpr*>(target.get()); m && m->base->kind == ExprKind::This) {
      // THIS.p = THIS.p op operand, with a literal or a name as the operand: updated in place.
      auto* b = dynamic_cast<BinaryExpr*>(s->value.get());
      if (b && (b->op == Op::Plus || b->op == Op::Minus || b->op == Op::Star) &&
          (b->right->kind == ExprKind::Literal || b->right->kind == ExprKind::Name)) {
        if (auto* l = dynamic_cast<MemberExpr*>(b->left.get());
            l && l->base->kind == ExprKind::This && l->name == m->name)
          s->selfUpdate = b;
      }
    }
    s->target = std::move(target);
    expectEnd();
    ++li_;
    return s;
  }
  bool callable =
      dynamic_cast<MethodCallExpr*>(target.get()) || dynamic_cast<CallExpr*>(target.get());
  if (!callable) fail("unknown command or a value where a statement was expected");
  auto s = node<ExprStmt>();
  s->expr = std::move(target);
  expectEnd();
  ++li_;
  return s;
}

// --- expressions -------------------------------------------------------------------------

// expr := and { OR and }
ExprPtr Parser::parseExpr() {
  DepthGuard guard(*this);
  ExprPtr l = parseAnd();
  while (isOp(Op::Or) || isKw("OR")) {
    next();
    auto e = node<OrExpr>();
    e->left = std::move(l);
    e->right = parseAnd();
    l = std::move(e);
  }
  return l;
}

// and := not { AND not }
ExprPtr Parser::parseAnd() {
  ExprPtr l = parseNot();
  while (isOp(Op::And) || isKw("AND")) {
    next();
    auto e = node<AndExpr>();
    e->left = std::move(l);
    e->right = parseNot();
    l = std::move(e);
  }
  return l;
}

// not := (NOT | !) not | compare
ExprPtr Parser::parseNot() {
  if (isOp(Op::Not) || isKw("NOT")) {
    if (peek().kind == Tok::Name &&
        (pos_ + 1 >= toks_->size() || isOp(Op::Eq, 1) || isOp(Op::RParen, 1) || isOp(Op::Comma, 1)))
      return parseCompare();  // a variable named NOT
    DepthGuard guard(*this);
    next();
    auto e = node<UnaryExpr>();
    e->op = Op::Not;
    e->operand = parseNot();
    return e;
  }
  return parseCompare();
}

// compare := add { (= == <> < > <= >= $) add }
ExprPtr Parser::parseCompare() {
  ExprPtr l = parseAdd();
  for (;;) {
    const Token& t = peek();
    if (t.kind != Tok::Op) return l;
    switch (t.op) {
      case Op::Eq:
      case Op::EqEq:
      case Op::Ne:
      case Op::Lt:
      case Op::Gt:
      case Op::Le:
      case Op::Ge:
      case Op::Dollar:
        break;
      default:
        return l;
    }
    auto e = node<BinaryExpr>();
    e->op = next().op;
    e->left = std::move(l);
    e->right = parseAdd();
    l = std::move(e);
  }
}

// add := mul { (+|-) mul }
ExprPtr Parser::parseAdd() {
  ExprPtr l = parseMul();
  while (isOp(Op::Plus) || isOp(Op::Minus)) {
    auto e = node<BinaryExpr>();
    e->op = next().op;
    e->left = std::move(l);
    e->right = parseMul();
    l = std::move(e);
  }
  return l;
}

// mul := unary { (*|/|%) unary }
ExprPtr Parser::parseMul() {
  ExprPtr l = parseUnary();
  while (isOp(Op::Star) || isOp(Op::Slash) || isOp(Op::Percent)) {
    auto e = node<BinaryExpr>();
    e->op = next().op;
    e->left = std::move(l);
    e->right = parseUnary();
    l = std::move(e);
  }
  return l;
}

// unary := (-|+) unary | power
ExprPtr Parser::parseUnary() {
  if (isOp(Op::Minus) || isOp(Op::Plus)) {
    DepthGuard guard(*this);
    auto e = node<UnaryExpr>();
    e->op = next().op;
    e->operand = parseUnary();
    return e;
  }
  return parsePower();
}

// power := postfix [ (**|^) unary ]
ExprPtr Parser::parsePower() {
  ExprPtr l = parsePostfix();
  if (isOp(Op::Power)) {
    DepthGuard guard(*this);
    auto e = node<BinaryExpr>();
    e->op = next().op;
    e->left = std::move(l);
    e->right = parseUnary();
    return e;
  }
  return l;
}

ExprPtr Parser::nameExpr(const std::string& upperName, bool mdot) {
  auto e = node<NameExpr>();
  e->name = upperName;
  e->mdot = mdot;
  e->slot = slotOf(upperName);
  return e;
}

// args := [arg] { , [arg] } ; arg := @name | expr
std::vector<Arg> Parser::parseArgs(Op close) {
  std::vector<Arg> args;
  if (close != Op::None && isOp(close)) return args;
  for (;;) {
    Arg a;
    if (acceptOp(Op::At)) {
      a.byRef = true;
      if (isKw("M") && isOp(Op::Dot, 1)) next(), next();
      a.name = expectName();
      a.slot = slotOf(a.name);
    } else if (!isOp(Op::Comma) && !(close != Op::None && isOp(close))) {
      a.expr = parseExpr();
    }
    args.push_back(std::move(a));
    if (!acceptOp(Op::Comma)) break;
  }
  return args;
}

ExprPtr Parser::parsePostfix() { return parseMembers(parsePrimary()); }

// members := { . name [ ( args ) ] | [ index ] }
ExprPtr Parser::parseMembers(ExprPtr base) {
  for (;;) {
    if (isOp(Op::Dot) && peek(1).kind == Tok::Name) {
      next();
      std::string written = peek().text, name = next().upper;
      if (acceptOp(Op::LParen)) {
        auto e = node<MethodCallExpr>();
        e->base = std::move(base);
        e->name = name;
        e->written = written;
        e->args = parseArgs(Op::RParen);
        expectOp(Op::RParen, "')'");
        base = std::move(e);
      } else {
        auto e = node<MemberExpr>();
        e->base = std::move(base);
        e->name = name;
        e->written = written;
        base = std::move(e);
      }
      continue;
    }
    if (isOp(Op::LBracket) && !dynamic_cast<CallExpr*>(base.get())) {
      next();
      auto e = node<IndexExpr>();
      e->base = std::move(base);
      e->index.push_back(parseExpr());
      if (acceptOp(Op::Comma)) e->index.push_back(parseExpr());
      expectOp(Op::RBracket, "']'");
      base = std::move(e);
      continue;
    }
    return base;
  }
}

// primary := literal | ( expr ) | name [ ( args ) | [ index ] ] | m.name | THIS | .member
ExprPtr Parser::parsePrimary() {
  DepthGuard guard(*this);
  if (atEnd()) fail("expected an expression");
  const Token& t = peek();
  switch (t.kind) {
    case Tok::Number: {
      auto e = node<LiteralExpr>();
      e->set(t.currency ? Value::currency(t.num) : Value(t.num, t.decimals));
      next();
      return e;
    }
    case Tok::String: {
      auto e = node<LiteralExpr>();
      e->set(Value(t.text));
      next();
      return e;
    }
    case Tok::Date: {
      auto e = node<LiteralExpr>();
      if (t.text.empty()) {
        e->set(Value(Date()));
      } else if (t.text.size() > 11) {
        auto dt = DateTime::parse(t.text, DateSettings{});
        if (!dt) fail("invalid date-time literal");
        e->set(Value(*dt));
      } else {
        auto d = Date::parse(t.text, DateSettings{});
        if (!d) fail("invalid date literal");
        e->set(Value(*d));
      }
      next();
      return e;
    }
    case Tok::True:
    case Tok::False: {
      auto e = node<LiteralExpr>();
      e->set(Value(t.kind == Tok::True));
      next();
      return e;
    }
    case Tok::Null: {
      auto e = node<LiteralExpr>();
      e->set(Value::null());
      next();
      return e;
    }
    case Tok::Op:
      if (acceptOp(Op::LParen)) {
        ExprPtr e = parseExpr();
        expectOp(Op::RParen, "')'");
        return e;
      }
      if (isOp(Op::Dot) && peek(1).kind == Tok::Name) return node<WithExpr>();
      fail("expected an expression");
    case Tok::Name:
      break;
    case Tok::End:
      fail("expected an expression");
  }
  std::string name = next().upper;
  if (name == "THIS") return node<ThisExpr>();
  if (name == "M" && isOp(Op::Dot) && peek(1).kind == Tok::Name) {
    next();
    return nameExpr(next().upper, true);
  }
  if (isOp(Op::LParen) || isOp(Op::LBracket)) {
    Op close = next().op == Op::LParen ? Op::RParen : Op::RBracket;
    auto e = node<CallExpr>();
    e->name = name;
    e->slot = slotOf(name);
    if (close == Op::RParen) e->builtin = findBuiltin(name);
    e->args = parseArgs(close);
    expectOp(close, close == Op::RParen ? "')'" : "']'");
    if (name == "IIF" && e->slot < 0 && e->args.size() == 3 && e->args[0].expr && e->args[1].expr &&
        e->args[2].expr) {
      auto iif = node<IifExpr>();
      iif->cond = std::move(e->args[0].expr);
      iif->yes = std::move(e->args[1].expr);
      iif->no = std::move(e->args[2].expr);
      return iif;
    }
    return e;
  }
  return nameExpr(name, false);
}

}  // namespace

int Routine::slotOf(std::string_view upperName) const {
  for (size_t i = 0; i < slotNames.size(); ++i)
    if (slotNames[i] == upperName) return int(i);
  return -1;
}

std::string Program::lineText(int line) const {
  auto it = lineTexts.find(line);
  return it == lineTexts.end() ? std::string() : it->second;
}

std::shared_ptr<Program> parseProgram(std::vector<Line> lines, std::string name, Error& err) {
  auto prog = std::make_shared<Program>();
  prog->name = std::move(name);
  prog->lines = std::move(lines);
  try {
    Parser p(prog->lines, *prog);
    p.parseProgram();
  } catch (ParseFailure& f) {
    err = std::move(f.error);
    err.routine = prog->name;
    return nullptr;
  }
  return prog;
}

std::shared_ptr<Program> parseSource(std::string_view source, std::string name, Error& err) {
  std::vector<Line> lines;
  if (!splitSource(source, lines, err)) {
    err.routine = name;
    err.code = err.line > 0 ? std::string() : std::string();
    return nullptr;
  }
  return parseProgram(std::move(lines), std::move(name), err);
}

ExprPtr parseExpression(std::string_view text, Error& err) {
  std::vector<Token> toks;
  if (!lexLine(text, 1, toks, err)) {
    err.code = std::string(text);
    return nullptr;
  }
  std::vector<Line> none;
  Program prog;
  Parser p(none, prog);
  try {
    if (toks.empty()) {
      err = makeError(kErrSyntax);
      err.message = "Syntax error: expected an expression.";
      err.code = std::string(text);
      return nullptr;
    }
    return p.parseStandaloneExpression(toks, 1);
  } catch (ParseFailure& f) {
    err = std::move(f.error);
    err.code = std::string(text);
    return nullptr;
  }
}

}  // namespace host::lang
