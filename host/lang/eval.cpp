// Evaluation of expressions: operators, names, members, calls and array elements.
#include <cmath>

#include "host/core/text.h"
#include "host/lang/interp.h"
#include "host/lang/script_object.h"

namespace host::lang {
namespace {

int maxDecimals(const Value& a, const Value& b) { return std::max(a.decimals(), b.decimals()); }

Value numberResult(const Value& a, const Value& b, double r, int decimals) {
  if (a.type() == Type::Currency || b.type() == Type::Currency) return Value::currency(r);
  return Value(r, decimals);
}

Value addValues(Interp& x, const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) return numberResult(a, b, a.number() + b.number(), maxDecimals(a, b));
  if (a.isText() && b.isText()) {
    x.checkText(a.str().size() + b.str().size());
    std::string s;
    s.reserve(a.str().size() + b.str().size());
    s += a.str();
    s += b.str();
    return (a.type() == Type::Memo || b.type() == Type::Memo) ? Value::memo(std::move(s)) : Value(std::move(s));
  }
  if (a.isNull() || b.isNull()) return Value::null();
  if (a.isDate() && b.isNumber()) return Value(a.date().addDays(std::llround(b.number())));
  if (a.isNumber() && b.isDate()) return Value(b.date().addDays(std::llround(a.number())));
  if (a.isDateTime() && b.isNumber()) return Value(a.dateTime().addSeconds(std::llround(b.number())));
  if (a.isNumber() && b.isDateTime()) return Value(b.dateTime().addSeconds(std::llround(a.number())));
  x.fail(kErrTypeMismatch);
}

Value subtractValues(Interp& x, const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber()) return numberResult(a, b, a.number() - b.number(), maxDecimals(a, b));
  if (a.isText() && b.isText()) {
    // The left text's trailing blanks move to the end of the result.
    std::string_view l = trimRight(a.str());
    size_t blanks = a.str().size() - l.size();
    x.checkText(a.str().size() + b.str().size());
    std::string s(l);
    s += b.str();
    s.append(blanks, ' ');
    return Value(std::move(s));
  }
  if (a.isNull() || b.isNull()) return Value::null();
  if (a.isDate() && b.isNumber()) return Value(a.date().addDays(-std::llround(b.number())));
  if (a.isDate() && b.isDate()) return Value(double(a.date().dayNumber() - b.date().dayNumber()), 0);
  if (a.isDateTime() && b.isNumber()) return Value(a.dateTime().addSeconds(-std::llround(b.number())));
  if (a.isDateTime() && b.isDateTime())
    return Value(double(a.dateTime().seconds() - b.dateTime().seconds()), 0);
  x.fail(kErrTypeMismatch);
}

Value arithmetic(Interp& x, Op op, const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) {
    if ((a.isNull() || a.isNumber()) && (b.isNull() || b.isNumber())) return Value::null();
    x.fail(kErrTypeMismatch);
  }
  if (!a.isNumber() || !b.isNumber()) x.fail(kErrTypeMismatch);
  double l = a.number(), r = b.number();
  int dec = maxDecimals(a, b);
  switch (op) {
    case Op::Star: return numberResult(a, b, l * r, dec);
    case Op::Slash:
      if (r == 0) x.fail(kErrDivisionByZero);
      return numberResult(a, b, l / r, std::max(dec, x.rt.settings().decimals));
    case Op::Percent: {
      if (r == 0) x.fail(kErrDivisionByZero);
      double m = std::fmod(l, r);
      if (m != 0 && ((m < 0) != (r < 0))) m += r;  // the result takes the divisor's sign
      return numberResult(a, b, m, dec);
    }
    case Op::Power: {
      double p = std::pow(l, r);
      if (!std::isfinite(p)) x.fail(kErrInvalidArgument, "numeric overflow");
      int d = (p == std::floor(p) && std::fabs(p) < 1e15) ? dec : std::max(dec, x.rt.settings().decimals);
      return numberResult(a, b, p, d);
    }
    default: break;
  }
  x.fail(kErrTypeMismatch);
}

Value comparison(Interp& x, Op op, const Value& a, const Value& b) {
  if (op == Op::Dollar) {
    if (a.isNull() || b.isNull()) return Value::null();
    if (!a.isText() || !b.isText()) x.fail(kErrTypeMismatch);
    return Value(b.str().find(a.str()) != std::string::npos);
  }
  Order o = op == Op::EqEq ? compareExactly(a, b) : compare(a, b, x.rt.settings().exact);
  if (o == Order::Null) return Value::null();
  if (o == Order::Mismatch) x.fail(kErrTypeMismatch);
  switch (op) {
    case Op::Eq:
    case Op::EqEq: return Value(o == Order::Equal);
    case Op::Ne: return Value(o != Order::Equal);
    case Op::Lt: return Value(o == Order::Less);
    case Op::Gt: return Value(o == Order::Greater);
    case Op::Le: return Value(o != Order::Greater);
    case Op::Ge: return Value(o != Order::Less);
    default: x.fail(kErrTypeMismatch);
  }
}

// A logical operand of AND/OR/NOT: 1 true, 0 false, -1 null.
int logicalOperand(Interp& x, const Value& v) {
  if (v.isLogical()) return v.logical() ? 1 : 0;
  if (v.isNull()) return -1;
  x.fail(kErrTypeMismatch);
}

}  // namespace

Value binaryOp(Interp& x, Op op, const Value& a, const Value& b) {
  switch (op) {
    case Op::Plus: return addValues(x, a, b);
    case Op::Minus: return subtractValues(x, a, b);
    case Op::Star:
    case Op::Slash:
    case Op::Percent:
    case Op::Power: return arithmetic(x, op, a, b);
    default: return comparison(x, op, a, b);
  }
}

Value NameExpr::eval(Interp& x) const {
  if (slot >= 0 && !x.tables) {
    VariableRef& r = x.slot(slot);
    if (r && !r->value.isArray()) return r->value;
  }
  return x.readName(*this);
}

Value ThisExpr::eval(Interp& x) const {
  for (Activation* a = &x.current(); a; a = a->scopeParent)
    if (a->self) return Value(a->self);
  x.fail(kErrInvalidArgument, "THIS can only be used within a method");
}

Value WithExpr::eval(Interp& x) const {
  for (Activation* a = &x.current(); a; a = a->scopeParent)
    if (!a->with.empty()) return a->with.back();
  x.fail(kErrSyntax, ".member outside of WITH");
}

Value MemberExpr::eval(Interp& x) const {
  // alias.field when the left side is a name that holds no object.
  if (auto* n = dynamic_cast<const NameExpr*>(base.get()); n && !n->mdot) {
    Variable* v = x.lookup(n->name, n->slot);
    if (!v || !v->value.isObject()) {
      if (x.tables) {
        Value f;
        if (x.tables->readAliasField(n->name, name, f)) return f;
      }
      if (!v) x.fail(kErrVariableNotFound, n->name);
      x.fail(kErrNotObject, n->name);
    }
    return x.getMember(v->value, name, written);
  }
  return x.getMember(base->eval(x), name, written);
}

Value MethodCallExpr::eval(Interp& x) const {
  Value obj = base->eval(x);
  std::vector<ArgValue> av;
  x.evalArgs(args, av);
  return x.callMethod(obj, name, written, av);
}

Value IndexExpr::eval(Interp& x) const {
  Value b = base->eval(x);
  Ref<Array> a = b.array();
  if (!a) x.fail(kErrNotArray, "expression");
  Value idx[2];
  for (size_t i = 0; i < index.size(); ++i) idx[i] = index[i]->eval(x);
  return x.element(a, std::span<const Value>(idx, index.size()));
}

Value IifExpr::eval(Interp& x) const {
  return x.truth(cond->eval(x), "IIF") ? yes->eval(x) : no->eval(x);
}

Value UnaryExpr::eval(Interp& x) const {
  Value v = operand->eval(x);
  switch (op) {
    case Op::Minus:
      if (v.type() == Type::Currency) return Value::currencyUnits(-v.currencyUnits());
      if (v.isNumber()) return Value(-v.number(), v.decimals());
      if (v.isNull()) return v;
      x.fail(kErrTypeMismatch);
    case Op::Plus:
      if (v.isNumber() || v.isNull()) return v;
      x.fail(kErrTypeMismatch);
    case Op::Not: {
      int l = logicalOperand(x, v);
      return l < 0 ? Value::null() : Value(l == 0);
    }
    default: x.fail(kErrTypeMismatch);
  }
}

Value BinaryExpr::eval(Interp& x) const {
  Value a = left->eval(x);
  Value b = right->eval(x);
  switch (op) {
    case Op::Plus:
      if (a.type() == Type::Numeric && b.type() == Type::Numeric)
        return Value(a.number() + b.number(), std::max(a.decimals(), b.decimals()));
      return addValues(x, a, b);
    case Op::Minus: return subtractValues(x, a, b);
    case Op::Star:
    case Op::Slash:
    case Op::Percent:
    case Op::Power: return arithmetic(x, op, a, b);
    default: return comparison(x, op, a, b);
  }
}

Value AndExpr::eval(Interp& x) const {
  int l = logicalOperand(x, left->eval(x));
  if (l == 0) return Value(false);
  int r = logicalOperand(x, right->eval(x));
  if (r == 0) return Value(false);
  if (l < 0 || r < 0) return Value::null();
  return Value(true);
}

Value OrExpr::eval(Interp& x) const {
  int l = logicalOperand(x, left->eval(x));
  if (l == 1) return Value(true);
  int r = logicalOperand(x, right->eval(x));
  if (r == 1) return Value(true);
  if (l < 0 || r < 0) return Value::null();
  return Value(false);
}

namespace {

Value callBuiltin(Interp& x, const CallExpr& c) {
  const Builtin& b = *c.builtin;
  int n = int(c.args.size());
  if (n < b.minArgs || (b.maxArgs >= 0 && n > b.maxArgs)) {
    Error e = langError(kErrInvalidArgument);
    e.details = std::string(b.name) + ": wrong number of arguments";
    x.fail(e);
  }
  Value inline_[4];
  std::vector<Value> heap;
  Value* args = inline_;
  if (n > 4) {
    heap.resize(size_t(n));
    args = heap.data();
  }
  for (int i = 0; i < n; ++i) {
    const Arg& a = c.args[size_t(i)];
    bool wantsArray = i < 32 && ((b.arrayArgs | b.outArrays) >> i) & 1u;
    const NameExpr* name = a.expr ? dynamic_cast<const NameExpr*>(a.expr.get()) : nullptr;
    if (wantsArray && (a.byRef || name)) {
      std::string_view nm = a.byRef ? std::string_view(a.name) : std::string_view(name->name);
      int slot = a.byRef ? a.slot : name->slot;
      Ref<Array> arr = x.arrayOf(nm, slot);
      if (!arr) {
        if ((b.outArrays >> i) & 1u) arr = x.makeArray(nm, slot, 1, 0);
        else x.fail(kErrNotArray, nm);
      }
      args[i] = Value(arr);
      continue;
    }
    if (a.byRef) {
      Variable* v = x.lookup(a.name, a.slot);
      if (!v) x.fail(kErrVariableNotFound, a.name);
      args[i] = v->value;
    } else if (a.expr) {
      args[i] = a.expr->eval(x);
    }
  }
  Value result;
  b.fn(x, std::span<Value>(args, size_t(n)), result);
  if (result.isText()) x.checkText(result.str().size());
  return result;
}

}  // namespace

Value CallExpr::eval(Interp& x) const {
  // An array element takes precedence over a function of the same name.
  if (slot >= 0) {
    VariableRef& r = x.slot(slot);
    if (r && r->value.isArray()) {
      Value idx[2];
      if (args.empty() || args.size() > 2) x.fail(kErrSubscript);
      for (size_t i = 0; i < args.size(); ++i) idx[i] = args[i].expr ? args[i].expr->eval(x) : Value();
      return x.element(r->value.array(), std::span<const Value>(idx, args.size()));
    }
  }
  if (builtin) return callBuiltin(x, *this);
  const Routine* r = cached;
  const Activation& a = x.current();
  const Program* scope = a.scopeParent ? a.scopeParent->program : a.program;
  if (!r || cacheGen != x.generation || cacheScope != scope) {
    r = x.findRoutine(name);
    cached = r;
    cacheGen = x.generation;
    cacheScope = scope;
  }
  if (!r) {
    // A private or public array (locals were handled above), else no such routine.
    Ref<Array> arr = x.arrayOf(name, slot);
    if (arr) {
      Value idx[2];
      if (args.empty() || args.size() > 2) x.fail(kErrSubscript);
      for (size_t i = 0; i < args.size(); ++i) idx[i] = args[i].expr ? args[i].expr->eval(x) : Value();
      return x.element(arr, std::span<const Value>(idx, args.size()));
    }
    x.fail(kErrFileNotFound, name);
  }
  std::vector<ArgValue> av;
  x.evalArgs(args, av);
  return x.callRoutine(*r, av, nullptr, nullptr);
}

}  // namespace host::lang
