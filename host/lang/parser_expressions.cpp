// Expressions of the host script language. Each parse function is headed by the rule it reads.
#include "host/lang/parser_rules.h"

#include <algorithm>
#include <initializer_list>

#include "host/core/text.h"

namespace host::lang::parsing {

// expr := and { OR and }
ExprPtr Parser::parseExpr() {
  // Each pair of parentheses costs two levels, one here and one in parsePrimary. An expression
  // parsed on its own may therefore have 99 nested pairs, which use 200 levels, while the 100th
  // fails instead of exhausting the stack.
  DepthGuard guard(*this);
  ExprPtr l = parseAnd();
  // The loop groups from the left, so a OR b OR c becomes (a OR b) OR c. The operator may arrive
  // as an operator token or as a plain word.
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
  // Operands come from the next tighter rule, which is what sets precedence: a OR b AND c groups
  // as a OR (b AND c).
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
    // What follows decides: at the end of the tokens, or before =, a closing parenthesis or a
    // comma, NOT has no operand and is read as a name, as in f(NOT, 1).
    if (peek().kind == Tok::Name &&
        (pos_ + 1 >= toks_->size() || isOp(Op::Eq, 1) || isOp(Op::RParen, 1) || isOp(Op::Comma, 1)))
      return parseCompare();  // a variable named NOT
    DepthGuard guard(*this);
    next();
    auto e = node<UnaryExpr>();
    e->op = Op::Not;
    // The operand takes in a whole comparison, so NOT a = b means NOT (a = b).
    e->operand = parseNot();
    return e;
  }
  return parseCompare();
}

// compare := add { (= == <> < > <= >= $) add }
ExprPtr Parser::parseCompare() {
  // Here = is a comparison; parseStatement and parseAssignOrCall pick out assignments before an
  // expression is read.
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
        // Any other operator, such as a comma or closing bracket, belongs to the caller and is
        // left unread.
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
  // Groups from the left: 10 - 4 - 3 is (10 - 4) - 3, which gives 3 and not 9.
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
    // A run of signs recurses without passing through parseExpr, so it needs a guard of its own.
    DepthGuard guard(*this);
    auto e = node<UnaryExpr>();
    e->op = next().op;
    // The operand may be a power, which binds tighter than the sign: -2 ** 2 groups as -(2 ** 2).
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
    // Going back to parseUnary allows a signed exponent, as in 2 ** -1, and groups from the right:
    // 2 ** 3 ** 2 is 2 ** (3 ** 2).
    e->right = parseUnary();
    return e;
  }
  return l;
}

ExprPtr Parser::nameExpr(const std::string& upperName, bool mdot) {
  auto e = node<NameExpr>();
  e->name = upperName;
  e->mdot = mdot;
  // Slot -1 marks a name that is not a parameter or local of the current routine.
  e->slot = slotOf(upperName);
  return e;
}

// args := [arg] { , [arg] } ; arg := @name | expr
std::vector<Arg> Parser::parseArgs(Op close) {
  std::vector<Arg> args;
  // Keeps f() at zero arguments rather than one omitted argument. Op::None is for lists without a
  // closing bracket, such as the one after DO ... WITH.
  if (close != Op::None && isOp(close)) return args;
  for (;;) {
    Arg a;
    if (acceptOp(Op::At)) {
      a.byRef = true;
      // The m. prefix is dropped, because an argument by reference is kept as a name and a slot
      // instead of an expression.
      if (isKw("M") && isOp(Op::Dot, 1)) next(), next();
      a.name = expectName();
      a.slot = slotOf(a.name);
    } else if (!isOp(Op::Comma) && !(close != Op::None && isOp(close))) {
      a.expr = parseExpr();
    }
    // An omitted argument is stored empty so that later ones keep their positions: f(a,,b) has
    // three arguments, and f(a,) has two.
    args.push_back(std::move(a));
    if (!acceptOp(Op::Comma)) break;
  }
  return args;
}

ExprPtr Parser::parsePostfix() { return parseMembers(parsePrimary()); }

// members := { . name [ ( args ) ] | [ index ] }
ExprPtr Parser::parseMembers(ExprPtr base) {
  // Each turn wraps what was read so far as the base of the next node, so a.b(1).c is member c of
  // the result of calling b on a.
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
    // Brackets directly after a name or a call are parsePrimary's to read, so a second pair after
    // a CallExpr is not taken as another index.
    if (isOp(Op::LBracket) && !dynamic_cast<CallExpr*>(base.get())) {
      next();
      auto e = node<IndexExpr>();
      e->base = std::move(base);
      e->index.push_back(parseExpr());
      // One or two subscripts are accepted, for a row and a column.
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
      // Parentheses leave no node behind; they only change the grouping.
      if (acceptOp(Op::LParen)) {
        ExprPtr e = parseExpr();
        expectOp(Op::RParen, "')'");
        return e;
      }
      // Consumes nothing: parseMembers then reads .name with this node as its base, so .Caption
      // becomes member Caption of the WITH object.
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
  // Round and square brackets both give a CallExpr, since an array element may be written either
  // way. The slot tells that the name is a local, and only round brackets look for a built-in
  // function.
  if (isOp(Op::LParen) || isOp(Op::LBracket)) {
    Op close = next().op == Op::LParen ? Op::RParen : Op::RBracket;
    auto e = node<CallExpr>();
    e->name = name;
    e->slot = slotOf(name);
    if (close == Op::RParen) e->builtin = findBuiltin(name);
    e->args = parseArgs(close);
    expectOp(close, close == Op::RParen ? "')'" : "']'");
    // Only a plain call with three given expressions is rewritten. With a local named IIF, an
    // omitted argument or one passed by reference, it stays an ordinary call.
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

}  // namespace host::lang::parsing
