// Parser of the host script language: programs, routines and classes, and the entry points.
// Each parse function is headed by the rule it reads.
#include "host/lang/parser.h"

#include <algorithm>
#include <initializer_list>

#include "host/core/text.h"
#include "host/lang/parser_rules.h"

namespace host::lang {
namespace parsing {

// Turns logical lines into a Program, with main code first and then routines and classes in source
// order. Two cursors drive it: li_ is the next line, and pos_ is the token within the line that
// enterLine made current. A routine's parameters and locals get their slots before its body is
// parsed, because names are resolved to slots as expressions are read. Bodies come from
// parseBlock, which leaves the closing line for its caller to check. A syntax error is thrown as
// ParseFailure, and the entry points at the end turn it into err and a null result.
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
  // Indexed by the numeric value of Op, so the entries must stay in the order of the enum:
  // Op::Power is 11 and picks "**". A new operator needs its text at the same position here.
  static const char* kOps[] = {"",   "(", ")",  "[",  "]", ",", "+",  "-",  "*", "/",   "%",
                               "**", "=", "==", "<>", "<", ">", "<=", ">=", "$", "NOT", "AND",
                               "OR", "@", ".",  ";",  "&", "?", "??", ":",  "\\"};
  return kOps[size_t(t.op)];
}

// Tests line i without moving either cursor, so callers can look at a line before entering it. i
// must be below lines_.size(), as there is no check here.
bool Parser::lineStartsWith(size_t i, std::initializer_list<std::string_view> kws) const {
  const Line& l = lines_[i];
  if (l.kind != LineKind::Code || l.tokens.empty()) return false;
  const Token& t = l.tokens[0];
  if (t.kind != Tok::Name) return false;
  if (l.tokens.size() > 1 && l.tokens[1].kind == Tok::Op &&
      (l.tokens[1].op == Op::Eq || l.tokens[1].op == Op::Dot))
    return false;  // an assignment to a variable that happens to look like a keyword
  for (std::string_view kw : kws) {
    // DEFINE counts only when CLASS follows, so another statement that begins with DEFINE does not
    // end a block. Both words may be shortened, as in DEFI CLAS.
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
  // Keyed by the first physical line of each logical line; Program::lineText reads this map.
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
        // peek() gives the spelling before expectName() consumes the token and rejects anything
        // but a name. FUNCTION Tools.Run ends with written "Tools.Run" and name "TOOLS.RUN".
        r->written += "." + peek().text;
        r->name += "." + expectName();
      }
      std::string name = r->name;
      // Taken before the move empties r; the routine is stored first and its body filled in
      // through this pointer.
      Routine* raw = r.get();
      prog_.routines[name] = std::move(r);
      parseRoutine(*raw, li_);
    } else if (lineStartsWith(li_, {"DEFINE"})) {
      parseClass();
    } else if (lineStartsWith(li_, {"ENDFUNC", "ENDPROC"})) {
      // A routine consumes its own ENDFUNC or ENDPROC, so one that is met here closes nothing and
      // is passed over.
      ++li_;
    } else {
      // Reached by code that follows ENDFUNC, ENDPROC or ENDDEFINE, and by an ENDDEFINE that no
      // class is waiting for.
      fail("statement outside of a routine");
    }
  }
}

// LOCAL and LPARAMETERS names of a routine get slots before its body is parsed.
void Parser::prescanLocals(Routine& r, size_t from) {
  // Walks ahead to the next routine or class boundary, into nested blocks too. Without this pass,
  // a use of a name above its LOCAL line would be parsed with slot -1.
  for (size_t i = from; i < lines_.size(); ++i) {
    if (i > from &&
        lineStartsWith(i, {"FUNCTION", "PROCEDURE", "DEFINE", "ENDDEFINE", "ENDFUNC", "ENDPROC"}))
      break;
    const Line& l = lines_[i];
    if (l.kind != LineKind::Code || l.tokens.empty()) continue;
    bool local = isKeyword(l.tokens[0], "LOCAL"), lpar = isKeyword(l.tokens[0], "LPARAMETERS");
    if (!local && !lpar) continue;
    // Only the first name after the keyword or after a comma outside brackets is a variable. In
    // LOCAL a(3, 4), b AS Form the comma inside the brackets is ignored and AS and Form come when
    // no name is expected, leaving just A and B.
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
        // The optional word ARRAY is skipped with expectName still true, so the name after it is
        // taken.
        if (t.upper == "ARRAY" && k == 1) continue;
        // A name that is declared twice, or is already a parameter, keeps its first slot.
        if (r.slotOf(t.upper) < 0) r.slotNames.push_back(t.upper);
        expectName = false;
      }
    }
  }
}

// routine := [ "(" params ")" ] body [ ENDFUNC | ENDPROC ]
void Parser::parseRoutine(Routine& r, size_t begin) {
  // Restored at the end, so names parsed after this routine no longer resolve to its slots.
  Routine* saved = routine_;
  routine_ = &r;
  if (&r != &prog_.main) {
    // The routine's first line is current; inline parameters follow the name.
    auto addParam = [&](const std::string& n) {
      // A repeated parameter name shares the slot of the first one, though params still gets an
      // entry for each position.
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
    // A return type is accepted and dropped.
    if (acceptKw("AS")) expectName();
    expectEnd();
    ++li_;
  }
  // Runs after the parameters, so locals are numbered on from them: with parameters a and b in
  // slots 0 and 1, the first new local gets slot 2.
  prescanLocals(r, begin == 0 ? 0 : li_);
  r.body = parseBlock({"FUNCTION", "PROCEDURE", "DEFINE", "ENDFUNC", "ENDPROC", "ENDDEFINE"});
  // The closing line is optional, since the next boundary ends a routine as well. Main code leaves
  // it for parseProgram to skip.
  if (li_ < lines_.size() && lineStartsWith(li_, {"ENDFUNC", "ENDPROC"}) && &r != &prog_.main)
    ++li_;
  routine_ = saved;
}

// class := DEFINE CLASS name AS base [OF lib] { property | add-object | PROCEDURE ... } ENDDEFINE
void Parser::parseClass() {
  // Steps over DEFINE and CLASS, which lineStartsWith has already checked.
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
  // Checked before the assignment below, which would otherwise replace the earlier class and
  // destroy it.
  if (prog_.classes.count(cls->name)) fail("class " + cls->written + " is defined twice");
  prog_.classes[cls->name] = std::move(c);
  for (;;) {
    if (li_ >= lines_.size()) fail("DEFINE CLASS without ENDDEFINE");
    enterLine(li_);
    if (lineStartsWith(li_, {"ENDDEFINE"})) {
      // Waits for ENDDEFINE because a member.event method may stand above the ADD OBJECT line of
      // its member.
      attachMemberMethods(*cls);
      ++li_;
      return;
    }
    if (line_->kind != LineKind::Code) fail("unexpected text in a class definition");
    // Before FUNCTION or PROCEDURE the word is simply consumed and the method is parsed below. Any
    // other line that starts with it is passed over whole.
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
      // The cursor stands just after the method name, where parseRoutine expects the parameters.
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
    // With no current routine slotOf returns -1, so names in a property's value are not bound to
    // any routine's slots.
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
  // Each dot moves the name read so far into path. For page1.grid.col the path grows from "PAGE1"
  // to "PAGE1.GRID" and name ends as "COL".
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
  // Both names are the named class at this point; the member's own class differs from it by the
  // properties and methods added to it.
  memberClass->baseName = memberClass->name;
  acceptKw("NOINIT");
  if (acceptKw("WITH")) {
    // As for class properties, the values in the WITH list are parsed without a current routine.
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
    // The last dot splits the member path from the event: "PAGE1.GRID.CLICK" gives owner
    // "PAGE1.GRID" and method "CLICK".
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
    // The routine is moved out and its new name cut from the key before erase, which destroys the
    // entry and returns the next one to visit.
    std::unique_ptr<Routine> r = std::move(it->second);
    r->name = it->first.substr(dot + 1);
    r->owner = target;
    target->methods[r->name] = std::move(r);
    it = cls.methods.erase(it);
  }
}

Block Parser::parseBlock(std::initializer_list<std::string_view> stops) {
  // Blocks and expressions share one depth count, limited by kMaxNesting.
  DepthGuard guard(*this);
  Block block;
  while (li_ < lines_.size()) {
    // Routine and class boundaries end every block; the block's owner then reports what is missing.
    if (lineStartsWith(li_, stops) ||
        lineStartsWith(li_, {"FUNCTION", "PROCEDURE", "ENDFUNC", "ENDPROC", "DEFINE", "ENDDEFINE"}))
      break;
    enterLine(li_);
    StmtPtr s = parseStatement();
    // A null statement is a line that was accepted but has no effect, so nothing is stored for it.
    if (s) block.push_back(std::move(s));
  }
  return block;
}

// Splits raw into literal and field segments and ends with a literal, even an empty one. "Hi
// <<name>>!" becomes the text "Hi ", the expression name and the text "!".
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
    // Without a complete pair of delimiters the rest of the line stays literal.
    if (o == std::string_view::npos) break;
    size_t c = s.find(">>", o + 2);
    if (c == std::string_view::npos) break;
    Error err;
    std::vector<Token> toks;
    std::string_view inner = s.substr(o + 2, c - o - 2);
    // A field that is empty or cannot be split into tokens is kept as text, delimiters included.
    // One that has tokens but is not a valid expression is a syntax error.
    if (!lexLine(inner, line_ ? line_->line : 0, toks, err) || toks.empty()) {
      lit.append(s.substr(i, c + 2 - i));
      i = c + 2;
      continue;
    }
    // A separate parser keeps this one's cursor untouched. It gets the current routine so that
    // fields can use its slots, and the current line so that errors name it.
    Parser sub(const_cast<std::vector<Line>&>(lines_), prog_);
    sub.routine_ = routine_;
    sub.line_ = line_;
    ExprPtr e = sub.parseStandaloneExpression(toks, line_ ? line_->line : 0);
    lit.append(s.substr(i, o - i));
    m.segments.push_back({std::move(lit), nullptr});
    // A moved-from string has no guaranteed content, so it is cleared before it collects more
    // text.
    lit.clear();
    m.segments.push_back({std::string(), std::move(e)});
    m.hasFields = true;
    i = c + 2;
  }
  lit.append(s.substr(i));
  m.segments.push_back({std::move(lit), nullptr});
}

// toks_ points at the caller's vector, so toks must live until this returns. Tokens left after the
// expression are an error.
ExprPtr Parser::parseStandaloneExpression(const std::vector<Token>& toks, int) {
  toks_ = &toks;
  pos_ = 0;
  ExprPtr e = parseExpr();
  expectEnd();
  return e;
}

}  // namespace parsing

using parsing::ParseFailure;
using parsing::Parser;

// A slot is a position in slotNames, so names may be appended but not reordered. The match is
// exact, so the name must be upper-cased already; -1 means that it has no slot.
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
  // Moved in first because the parser keeps a reference to the program's own lines.
  prog->lines = std::move(lines);
  try {
    Parser p(prog->lines, *prog);
    p.parseProgram();
  } catch (ParseFailure& f) {
    err = std::move(f.error);
    err.routine = prog->name;
    // A program that was only partly built is dropped with prog, so the caller gets all of it or
    // nothing.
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
  // An expression on its own has no lines and no current routine, so its names get slot -1.
  std::vector<Line> none;
  Program prog;
  Parser p(none, prog);
  try {
    // Text that holds only a comment gives no tokens and no lexer error, so it is reported here.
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
