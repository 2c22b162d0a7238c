// Expressions of the language's SELECT in SQLite SQL: each value from the running code a
// parameter, the language's comparisons through the host functions.
#include <set>
#include <string>

#include "host/lang/table_sql_translator.h"

namespace host::lang::tables::sql_translation {

// The levels call one another from the loosest binding to the tightest: OR, AND, NOT, comparison,
// + and -, then * / %, sign and primary. Combined operations are written in parentheses, so the
// grouping chosen here does not depend on SQLite's precedence.
Part Translator::orExpr() {
  // Both marks are taken before the first operand is read, because fold is given the start of the
  // whole expression and of the parameters bound for it.
  size_t from = p_, firstParam = params.size();
  Part l = andExpr();
  // The rebuilt l is given no constant flag, so allConstant carries it. combined keeps a single
  // operand from being folded again at each level it passes through.
  bool allConstant = l.constant, combined = false;
  while (orWord()) {
    ++p_;
    Part r = andExpr();
    allConstant = allConstant && r.constant;
    combined = true;
    l = {"(" + l.sql + " OR " + r.sql + ")", 'L'};
  }
  if (combined && allConstant) return fold(from, firstParam);
  return l;
}

Part Translator::andExpr() {
  size_t from = p_, firstParam = params.size();
  Part l = notExpr();
  bool allConstant = l.constant, combined = false;
  while (andWord()) {
    ++p_;
    Part r = notExpr();
    allConstant = allConstant && r.constant;
    combined = true;
    l = {"(" + l.sql + " AND " + r.sql + ")", 'L'};
  }
  if (combined && allConstant) return fold(from, firstParam);
  return l;
}

Part Translator::notExpr() {
  Depth guard(depth_);
  if (notWord()) {
    size_t from = p_, firstParam = params.size();
    ++p_;
    Part x = notExpr();
    if (x.constant) return fold(from, firstParam);
    return {"(NOT " + x.sql + ")", 'L'};
  }
  return cmpExpr();
}

// An unknown type counts as text: the host comparison then decides when the values are seen, where
// SQL's own operators would apply SQLite's rules.
bool Translator::textual(const Part& a, const Part& b) {
  return a.type == 'C' || b.type == 'C' || a.type == '?' || b.type == '?';
}

Part Translator::cmpExpr() {
  size_t from = p_, firstParam = params.size();
  compared_ = false;
  Part l = compare();
  // compared_ tells whether compare() found a comparison operator at this level. A lone constant
  // is passed up unchanged, while 1 = 2 is folded.
  return compared_ && l.constant ? fold(from, firstParam) : l;
}

Part Translator::compare() {
  Part l = addExpr();
  // The left operand may hold a comparison in parentheses, as in (a = b) = c, and that can leave
  // compared_ set; clearing it here makes it speak of this level alone.
  compared_ = false;
  const Token& t = cur();
  if (t.kind == Tok::Op) {
    const char* sqlOp = nullptr;
    switch (t.op) {
      case Op::Eq:
        sqlOp = "=";
        break;
      case Op::Ne:
        sqlOp = "<>";
        break;
      case Op::Lt:
        sqlOp = "<";
        break;
      case Op::Gt:
        sqlOp = ">";
        break;
      case Op::Le:
        sqlOp = "<=";
        break;
      case Op::Ge:
        sqlOp = ">=";
        break;
      case Op::EqEq: {
        // == uses SQL's own = even for texts, whereas a single = between texts goes through
        // HOST_CMP.
        ++p_;
        Part r = addExpr();
        compared_ = true;
        return {"(" + l.sql + " = " + r.sql + ")", 'L', l.constant && r.constant};
      }
      case Op::Dollar: {
        ++p_;
        Part r = addExpr();
        compared_ = true;
        return {"HOST_CONTAINS(" + l.sql + ", " + r.sql + ")", 'L', l.constant && r.constant};
      }
      default:
        break;
    }
    if (sqlOp) {
      ++p_;
      Part r = addExpr();
      bool constant = l.constant && r.constant;
      // Set after the right operand is read, since a parenthesised operand runs cmpExpr again and
      // clears the flag.
      compared_ = true;
      // The result of HOST_CMP is set against 0 with the same operator: for a text field, name >=
      // "B" becomes HOST_CMP(name, parameter) >= 0.
      if (textual(l, r))
        return {"(HOST_CMP(" + l.sql + ", " + r.sql + ") " + sqlOp + " 0)", 'L', constant};
      return {"(" + l.sql + " " + sqlOp + " " + r.sql + ")", 'L', constant};
    }
  }
  bool negate = false;
  if (notWord() && (word("IN", 1) || word("LIKE", 1) || word("BETWEEN", 1))) {
    negate = true;
    ++p_;
  }
  std::string no = negate ? "NOT " : "";
  if (word("LIKE")) {
    ++p_;
    Part r = addExpr();
    return {"(" + l.sql + " " + no + "LIKE " + r.sql + ")", 'L'};
  }
  if (word("BETWEEN")) {
    ++p_;
    // The bounds are read by addExpr, which stops at AND. In x BETWEEN 1 AND 5 AND y = 2 the first
    // AND separates the bounds and the second is left to andExpr.
    Part a = addExpr();
    if (!andWord()) syntax("AND expected in BETWEEN");
    ++p_;
    Part b = addExpr();
    return {"(" + l.sql + " " + no + "BETWEEN " + a.sql + " AND " + b.sql + ")", 'L'};
  }
  if (word("IN")) {
    ++p_;
    if (!op(Op::LParen)) syntax("'(' expected after IN");
    if (word("SELECT", 1)) return {"(" + l.sql + " " + no + "IN " + subquery().sql + ")", 'L'};
    ++p_;
    std::string list;
    for (bool first = true;; first = false) {
      if (!first) list += ", ";
      list += orExpr().sql;
      if (!op(Op::Comma)) break;
      ++p_;
    }
    expectOp(Op::RParen, "')'");
    return {"(" + l.sql + " " + no + "IN (" + list + "))", 'L'};
  }
  if (word("IS")) {
    ++p_;
    std::string what = " IS ";
    if (notWord()) what += "NOT ", ++p_;
    if (!word("NULL") && cur().kind != Tok::Null) syntax("NULL expected after IS");
    ++p_;
    return {"(" + l.sql + what + "NULL)", 'L'};
  }
  return l;
}

Part Translator::addExpr() {
  size_t from = p_, firstParam = params.size();
  Part l = mulExpr();
  bool allConstant = l.constant, combined = false;
  // l carries the type of the result so far, which picks the form of the next step. On dates, d2 -
  // d1 + 1 is first a day count of type N, then a plain numeric sum.
  while (op(Op::Plus) || op(Op::Minus)) {
    bool plus = op(Op::Plus);
    ++p_;
    Part r = mulExpr();
    allConstant = allConstant && r.constant;
    combined = true;
    // Dates move by days and date-times by seconds, in their stored text form.
    if ((l.type == 'D' || l.type == 'T') && r.type == 'N') {
      // The modifier is built when the query runs: d + 30 gives '+30 days' and d - 30 gives '-30
      // days', since %+d writes the sign in both cases.
      std::string unit = l.type == 'D' ? " days" : " seconds";
      std::string fn = l.type == 'D' ? "DATE(" : "DATETIME(";
      l = {fn + l.sql + ", printf('%+d', " + (plus ? "" : "-") + "(" + r.sql + ")) || '" + unit +
               "')",
           l.type};
    } else if (!plus && (l.type == 'D' || l.type == 'T') && l.type == r.type) {
      // JULIANDAY counts in days, so a difference of date-times is multiplied by 86400 to give
      // seconds: half a day gives 43200. ROUND removes the fraction that floating point leaves.
      l = {"ROUND((JULIANDAY(" + l.sql + ") - JULIANDAY(" + r.sql + "))" +
               (l.type == 'T' ? " * 86400" : "") + ")",
           'N'};
    } else if (!plus)
      l = {"(" + l.sql + " - " + r.sql + ")", 'N'};
    else if (l.type == 'N' && r.type == 'N')
      l = {"(" + l.sql + " + " + r.sql + ")", 'N'};
    else if (l.type == 'C' && r.type == 'C')
      l = {"(" + l.sql + " || " + r.sql + ")", 'C'};
    else
      l = {"HOST_ADD(" + l.sql + ", " + r.sql + ")", l.type == 'C' || r.type == 'C' ? 'C' : '?'};
  }
  if (combined && allConstant) return fold(from, firstParam);
  return l;
}

Part Translator::mulExpr() {
  size_t from = p_, firstParam = params.size();
  Part l = unary();
  bool allConstant = l.constant, combined = false;
  while (op(Op::Star) || op(Op::Slash) || op(Op::Percent)) {
    Op o = cur().op;
    ++p_;
    Part r = unary();
    allConstant = allConstant && r.constant;
    combined = true;
    // SQLite drops the fraction when it divides two integers, so a field holding 7 divided by 2
    // would give 3; the factor 1.0 makes it 3.5.
    if (o == Op::Slash)
      l = {"(" + l.sql + " * 1.0 / " + r.sql + ")", 'N'};
    else
      l = {"(" + l.sql + (o == Op::Star ? " * " : " % ") + r.sql + ")", 'N'};
  }
  if (combined && allConstant) return fold(from, firstParam);
  return l;
}

Part Translator::unary() {
  Depth guard(depth_);
  if (op(Op::Minus)) {
    size_t from = p_, firstParam = params.size();
    ++p_;
    Part x = unary();
    if (x.constant) return fold(from, firstParam);
    return {"(-" + x.sql + ")", 'N'};
  }
  if (op(Op::Plus)) {
    ++p_;
    return unary();
  }
  return primary();
}

Part Translator::subquery() {
  // At '(' SELECT ... ')'.
  size_t close = closing(p_);
  size_t savedEnd = end_;
  ++p_;
  // Narrowed to the closing parenthesis so that the inner SELECT ends there, and set back
  // afterwards for the outer one.
  end_ = close;
  std::string inner = compoundSelect();
  end_ = savedEnd;
  p_ = close + 1;
  return {"(" + inner + ")", '?'};
}

Part Translator::hostValue() {
  // q runs over member names, subscripts and argument lists: for o.items[2].price + 1 it stops at
  // the +. The text is evaluated once, during translation, so every row sees the same value.
  size_t q = p_ + 1;
  for (;;) {
    if (isOp(tok(q), Op::Dot) && tok(q + 1).kind == Tok::Name)
      q += 2;
    else if (isOp(tok(q), Op::LBracket) || isOp(tok(q), Op::LParen))
      q = closing(q) + 1;
    else
      break;
  }
  std::string text = tokensText(t_, p_, q);
  p_ = q;
  Value v;
  Error err;
  if (!e_.evalText(text, v, err)) fail(std::move(err));
  return bind(std::move(v));
}

Part Translator::primary() {
  Depth guard(depth_);
  const Token& t = cur();
  switch (t.kind) {
    case Tok::Number:
      ++p_;
      return {formatNumber(t.num, t.decimals), 'N', true};
    case Tok::String:
      ++p_;
      return bind(Value(t.text));
    case Tok::Date: {
      ++p_;
      Value v;
      Error err;
      if (!e_.evalText("{" + t.text + "}", v, err)) fail(std::move(err));
      return bind(std::move(v));
    }
    case Tok::True:
      ++p_;
      return {"1", 'L'};
    case Tok::False:
      ++p_;
      return {"0", 'L'};
    case Tok::Null:
      ++p_;
      return {"NULL", '?'};
    case Tok::Op:
      if (t.op == Op::LParen) {
        if (word("SELECT", 1)) return subquery();
        ++p_;
        Part inner = orExpr();
        expectOp(Op::RParen, "')'");
        return {"(" + inner.sql + ")", inner.type, inner.constant};
      }
      syntax("unexpected '" + tokensText(t_, p_, p_ + 1) + "'");
    case Tok::Name:
      break;
    case Tok::End:
      syntax("expression expected");
  }
  const std::string& u = t.upper;
  if (u == "NULL") {
    ++p_;
    return {"NULL", '?'};
  }
  if (op(Op::LParen, 1)) {
    // An array element may be written with parentheses, so an array variable is tried before a
    // function of the same name.
    if (const Value* v = ctx_.variable(u); v && v->isArray()) return hostValue();
    auto fn = sqlFunctions().find(u);
    if (fn != sqlFunctions().end()) return call(fn->first, fn->second);
    if (u == "BETWEEN" || u == "INLIST" || u == "ISNULL" || u == "LIKE") return comparingCall(u);
    // A host function: allowed when it reads no field, then evaluated once as a value.
    size_t close = closing(p_ + 1);
    // The call runs before the query does, so arguments that name a field or a source are refused.
    // With price a field, F(price) fails, but F(o.price) passes when o is neither a source nor a
    // field, as a name after a dot is skipped.
    for (size_t j = p_ + 2; j < close; ++j)
      if (t_[j].kind == Tok::Name && !isOp(tok(j + 1), Op::LParen) && !isOp(t_[j - 1], Op::Dot) &&
          (anyField(t_[j].upper) || (isOp(tok(j + 1), Op::Dot) && sourceNamed(t_[j].upper))))
        fail(data::dataError(data::kErrQuery,
                             "Function " + t.text + "() cannot be used on fields in a query.",
                             t.text));
    return hostValue();
  }
  if (op(Op::Dot, 1) && tok(p_ + 2).kind == Tok::Name) {
    if (u == "M") return hostValue();
    if (const Source* s = sourceNamed(u)) {
      const Token& f = tok(p_ + 2);
      const data::FieldDef* fd = fieldOf(*s, f.upper);
      if (!fd)
        fail(data::dataError(data::kErrFieldNotFound,
                             "Field '" + f.text + "' is not found in " + t.text + ".", f.text));
      p_ += 3;
      return {data::quoteName(u) + "." + data::quoteName(fd->name), typeLetter(fd->type)};
    }
    return hostValue();
  }
  // An unqualified name is tried as a field, then as a column alias, then as a variable, so a
  // field hides a variable of the same name.
  if (const data::FieldDef* f = anyField(u)) {
    ++p_;
    return {data::quoteName(f->name), typeLetter(f->type)};
  }
  if (columnAliases_.count(u)) {
    ++p_;
    return {data::quoteName(u), '?'};
  }
  if (const Value* v = ctx_.variable(u); v && !v->isArray()) {
    ++p_;
    return bind(*v);
  }
  if (kClauseWords.count(u) || u == "SELECT") syntax("unexpected " + u);
  return hostValue();
}

Part Translator::comparingCall(const std::string& name) {
  size_t from = p_, firstParam = params.size();
  p_ += 2;
  std::vector<Part> args;
  bool constant = true;
  for (;;) {
    args.push_back(orExpr());
    constant = constant && args.back().constant;
    if (!op(Op::Comma)) break;
    ++p_;
  }
  expectOp(Op::RParen, "')'");
  if (constant) return fold(from, firstParam);
  auto cmp = [&](const Part& a, const Part& b, const char* op) {
    if (textual(a, b)) return "HOST_CMP(" + a.sql + ", " + b.sql + ") " + op + " 0";
    return a.sql + " " + op + " " + b.sql;
  };
  if (name == "LIKE") {
    // LIKE(pattern, text): * and ? as wildcards, case and trailing blanks as the language
    // has them; the pattern is a value, turned into a GLOB pattern with '[' made literal.
    if (args.size() != 2) syntax("LIKE takes two arguments");
    if (!args[0].constant)
      fail(data::dataError(data::kErrQuery,
                           "LIKE() needs a pattern that reads no field in a query.", "LIKE"));
    // A field-free pattern is one parameter (folded), the first of this call.
    if (args[0].sql.empty() || args[0].sql[0] != '?' || firstParam >= params.size())
      syntax("LIKE pattern");
    Value pattern = params[firstParam];
    if (!pattern.isText()) fail(makeError(kErrInvalidArgument, "LIKE"));
    std::string glob;
    // GLOB reads [ as the start of a set, so it is wrapped in one: a[1]* becomes a[[]1]*, which
    // matches a[1]x. Trailing blanks come off the pattern here and off the text by RTRIM.
    for (char ch : trimRight(pattern.str()))
      glob += ch == '[' ? std::string("[[]") : std::string(1, ch);
    params[firstParam] = Value(glob);
    return {"(RTRIM(" + args[1].sql + ") GLOB " + args[0].sql + ")", 'L'};
  }
  if (name == "ISNULL") {
    if (args.size() != 1) syntax("ISNULL takes one argument");
    return {"(" + args[0].sql + " IS NULL)", 'L'};
  }
  if (name == "BETWEEN") {
    if (args.size() != 3) syntax("BETWEEN takes three arguments");
    return {"(" + cmp(args[0], args[1], ">=") + " AND " + cmp(args[0], args[2], "<=") + ")", 'L'};
  }
  if (args.size() < 2) syntax("INLIST takes two or more arguments");
  std::string out = "(";
  // On numbers, INLIST(n, 1, 2) becomes (n = 1 OR n = 2); the loop starts at 1 because args[0] is
  // the value looked for.
  for (size_t i = 1; i < args.size(); ++i)
    out += (i > 1 ? " OR " : "") + cmp(args[0], args[i], "=");
  return {out + ")", 'L'};
}

Part Translator::call(const std::string& name, char type) {
  // LEFT and RIGHT are join keywords in SQLite, so they are quoted to be read as function names.
  std::string out = (name == "LEFT" || name == "RIGHT") ? data::quoteName(name) : name;
  p_ += 2;
  out += "(";
  if (op(Op::Star)) {
    out += "*";
    ++p_;
  } else if (!op(Op::RParen)) {
    if (word("DISTINCT")) out += "DISTINCT ", ++p_;
    for (bool first = true;; first = false) {
      if (!first) out += ", ";
      Part a = orExpr();
      // A function listed with type '?' takes the type of its first argument, so that a later + or
      // comparison can still choose its form.
      if (first && type == '?') type = a.type;
      out += a.sql;
      if (!op(Op::Comma)) break;
      ++p_;
    }
  }
  expectOp(Op::RParen, "')'");
  return {out + ")", type};
}

}  // namespace host::lang::tables::sql_translation
