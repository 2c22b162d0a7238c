// Evaluation of expressions: operators, names, members, calls and array elements.
#include <algorithm>
#include <cmath>

#include "host/core/text.h"
#include "host/lang/interp.h"
#include "host/lang/script_object.h"

namespace host::lang {

// Evaluates parsed expressions. A node's eval returns a full Value, while evalNum offers a shorter
// path: it returns true with a plain number in n, or false with the general result in v.
// BinaryExpr runs both forms through evalNum and turns to binaryOp, which picks addition,
// subtraction, arithmetic or comparison by operator, when the plain path does not apply. Names and
// calls try local slots before wider lookups, and resolved routines are cached until the
// interpreter's generation changes. Errors leave through x.fail, which does not return.
double modulo(double l, double r) {
  // Small non-negative whole numbers, the usual case: a 32-bit remainder, no sign to fix.
  if (l >= 0 && l < 2e9 && r > 0 && r < 2e9) {
    const int32_t li = int32_t(l), ri = int32_t(r);
    // Converting back rejects fractions. It also guards the remainder: a divisor of 0.5 becomes 0,
    // fails this test and is not divided by.
    if (double(li) == l && double(ri) == r) return double(li % ri);
  }
  // Whole numbers avoid fmod.
  // The range test comes first: converting a double beyond int64's range is undefined.
  if (std::fabs(l) < 9e15 && std::fabs(r) < 9e15 && r != 0 && l == double(int64_t(l)) &&
      r == double(int64_t(r))) {
    int64_t m = int64_t(l) % int64_t(r);
    // The C++ remainder takes the sign of the dividend, so it is moved to the divisor's: -7 and 3
    // give -1, then 2; 7 and -3 give 1, then -2.
    if (m != 0 && ((m < 0) != (r < 0))) m += int64_t(r);
    return double(m);
  }
  // Fractions and very large values end here: -7.5 and 2 give -1.5, corrected to 0.5.
  double m = std::fmod(l, r);
  if (m != 0 && ((m < 0) != (r < 0))) m += r;  // the result takes the divisor's sign
  return m;
}

namespace {

int maxDecimals(const Value& a, const Value& b) { return std::max(a.decimals(), b.decimals()); }

// One currency operand makes the whole result currency, and the number of decimals is then not
// used.
Value numberResult(const Value& a, const Value& b, double r, int decimals) {
  if (a.type() == Type::Currency || b.type() == Type::Currency) return Value::currency(r);
  return Value(r, decimals);
}

// Date and date-time arithmetic stays inside the calendar, 0001-01-01 to 9999-12-31: a result
// outside it, or an offset that is no finite number, is an error, never a date that wrapped.
// The empty date and date-time stay empty.
int64_t lastDay() {
  static const int64_t last = Date::fromCivil(9999, 12, 31)->dayNumber();
  return last;
}

// The offset is tested before rounding, because llround has no defined result for values outside
// its range and the sum must not overflow. Fractions round to whole days, halves away from zero,
// so 1.5 moves the date by 2. Day number 1 is the first valid day.
Value shiftDate(Interp& x, Date d, double days) {
  if (d.empty()) return Value(d);
  if (!std::isfinite(days) || std::fabs(days) > double(lastDay())) x.fail(kErrDateRange);
  int64_t n = d.dayNumber() + std::llround(days);
  if (n < 1 || n > lastDay()) x.fail(kErrDateRange);
  return Value(Date::fromDayNumber(int32_t(n)));
}

Value shiftDateTime(Interp& x, DateTime t, double seconds) {
  if (t.empty()) return Value(t);
  // The last second of the last day. The lowest valid value is 86400, because day number 1 starts
  // at 1 * 86400 seconds.
  const int64_t last = (lastDay() + 1) * 86400 - 1;
  if (!std::isfinite(seconds) || std::fabs(seconds) > double(last)) x.fail(kErrDateRange);
  int64_t n = t.seconds() + std::llround(seconds);
  if (n < 86400 || n > last) x.fail(kErrDateRange);
  return Value(DateTime::fromSeconds(n));
}

// Two numbers or two texts are handled first as the usual cases. A null with an operand of another
// type gives null here, whereas arithmetic accepts a null beside a number or another null alone.
Value addValues(Interp& x, const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber())
    return numberResult(a, b, a.number() + b.number(), maxDecimals(a, b));
  if (a.isText() && b.isText()) {
    // The combined length is checked before memory for it is reserved.
    x.checkText(a.str().size() + b.str().size());
    std::string s;
    s.reserve(a.str().size() + b.str().size());
    s += a.str();
    s += b.str();
    return (a.type() == Type::Memo || b.type() == Type::Memo) ? Value::memo(std::move(s))
                                                              : Value(std::move(s));
  }
  if (a.isNull() || b.isNull()) return Value::null();
  if (a.isDate() && b.isNumber()) return shiftDate(x, a.date(), b.number());
  if (a.isNumber() && b.isDate()) return shiftDate(x, b.date(), a.number());
  if (a.isDateTime() && b.isNumber()) return shiftDateTime(x, a.dateTime(), b.number());
  if (a.isNumber() && b.isDateTime()) return shiftDateTime(x, b.dateTime(), a.number());
  x.fail(kErrTypeMismatch);
}

// For text, "ab  " minus "cd" gives "abcd  ", so the total length stays the sum of both. Two dates
// give the days between them and two date-times the seconds. A number minus a date has no branch
// and is a type mismatch, unlike a number plus a date.
Value subtractValues(Interp& x, const Value& a, const Value& b) {
  if (a.isNumber() && b.isNumber())
    return numberResult(a, b, a.number() - b.number(), maxDecimals(a, b));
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
  if (a.isDate() && b.isNumber()) return shiftDate(x, a.date(), -b.number());
  if (a.isDate() && b.isDate())
    return Value(double(a.date().dayNumber() - b.date().dayNumber()), 0);
  if (a.isDateTime() && b.isNumber()) return shiftDateTime(x, a.dateTime(), -b.number());
  if (a.isDateTime() && b.isDateTime())
    return Value(double(a.dateTime().seconds() - b.dateTime().seconds()), 0);
  x.fail(kErrTypeMismatch);
}

Value arithmetic(Interp& x, Op op, const Value& a, const Value& b) {
  if (a.isNull() || b.isNull()) {
    // Null spreads when the other side is a number or null; null times a text is still a type
    // mismatch.
    if ((a.isNull() || a.isNumber()) && (b.isNull() || b.isNumber())) return Value::null();
    x.fail(kErrTypeMismatch);
  }
  if (!a.isNumber() || !b.isNumber()) x.fail(kErrTypeMismatch);
  double l = a.number(), r = b.number();
  int dec = maxDecimals(a, b);
  switch (op) {
    case Op::Star:
      return numberResult(a, b, l * r, dec);
    case Op::Slash:
      if (r == 0) x.fail(kErrDivisionByZero);
      // A quotient shows at least the decimals of the current setting: 1 / 4 with a setting of 2
      // has two, even though both operands have none.
      return numberResult(a, b, l / r, std::max(dec, x.rt.settings().decimals));
    case Op::Percent: {
      if (r == 0) x.fail(kErrDivisionByZero);
      return numberResult(a, b, modulo(l, r), dec);
    }
    case Op::Power: {
      double p = std::pow(l, r);
      // Catches overflow and also the NaN that pow gives for a negative base with a fractional
      // exponent.
      if (!std::isfinite(p)) x.fail(kErrInvalidArgument, "numeric overflow");
      // A whole result keeps the operands' decimals, so 2 to the power 3 is 8 with none. A
      // fractional one, such as 2 to the power -1, gets at least the decimals of the setting.
      int d = (p == std::floor(p) && std::fabs(p) < 1e15) ? dec
                                                          : std::max(dec, x.rt.settings().decimals);
      return numberResult(a, b, p, d);
    }
    default:
      break;
  }
  x.fail(kErrTypeMismatch);
}

// For the $ operator the left text is searched for within the right one, with case respected.
Value comparison(Interp& x, Op op, const Value& a, const Value& b) {
  if (op == Op::Dollar) {
    if (a.isNull() || b.isNull()) return Value::null();
    if (!a.isText() || !b.isText()) x.fail(kErrTypeMismatch);
    return Value(b.str().find(a.str()) != std::string::npos);
  }
  // == compares exactly in any case; the other operators follow the exact setting.
  Order o = op == Op::EqEq ? compareExactly(a, b) : compare(a, b, x.rt.settings().exact);
  if (o == Order::Null) return Value::null();
  if (o == Order::Mismatch) x.fail(kErrTypeMismatch);
  switch (op) {
    case Op::Eq:
    case Op::EqEq:
      return Value(o == Order::Equal);
    case Op::Ne:
      return Value(o != Order::Equal);
    case Op::Lt:
      return Value(o == Order::Less);
    case Op::Gt:
      return Value(o == Order::Greater);
    case Op::Le:
      // Testing for "not greater" is enough because null and mismatch were dealt with above.
      return Value(o != Order::Greater);
    case Op::Ge:
      return Value(o != Order::Less);
    default:
      x.fail(kErrTypeMismatch);
  }
}

// A logical operand of AND/OR/NOT: 1 true, 0 false, -1 null.
int logicalOperand(Interp& x, const Value& v) {
  if (v.isLogical()) return v.logical() ? 1 : 0;
  if (v.isNull()) return -1;
  x.fail(kErrTypeMismatch);
}

}  // namespace

// Operators not listed go to comparison, which raises a type mismatch for those it does not know
// either.
Value binaryOp(Interp& x, Op op, const Value& a, const Value& b) {
  switch (op) {
    case Op::Plus:
      return addValues(x, a, b);
    case Op::Minus:
      return subtractValues(x, a, b);
    case Op::Star:
    case Op::Slash:
    case Op::Percent:
    case Op::Power:
      return arithmetic(x, op, a, b);
    default:
      return comparison(x, op, a, b);
  }
}

// A table field of the same name takes precedence over the local in the slot. Unset slots and
// arrays are left to readName.
Value NameExpr::eval(Interp& x) const {
  if (slot >= 0 && !x.nameIsField(*this)) {
    VariableRef& r = x.slot(slot);
    if (r && !r->value.isArray()) return r->value;
  }
  return x.readName(*this);
}

// The walk lets text run by EVALUATE inside a method use THIS, since its own activation has no
// object.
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

// Tries the cheap lookups first and leaves what remains to getMember. For a plain name that holds
// an object, the object wins over a table alias of the same name.
Value MemberExpr::eval(Interp& x) const {
  Value b;
  if (base->kind == ExprKind::Name && !static_cast<const NameExpr*>(base.get())->mdot) {
    // alias.field when the left side is a name that holds no object.
    auto* n = static_cast<const NameExpr*>(base.get());
    Variable* v = x.lookup(n->name, n->slot);
    if (!v || !v->value.isObject()) {
      // With no object under this name, a table field is the last chance. The errors below tell a
      // missing variable from one that holds something else.
      if (x.tables) {
        Value f;
        if (x.tables->readAliasField(n->name, name, f)) return f;
      }
      if (!v) x.fail(kErrVariableNotFound, n->name);
      x.fail(kErrNotObject, n->name);
    }
    b = v->value;
  } else if (base->kind == ExprKind::This) {
    // THIS.member: no reference counting on the way.
    if (ScriptObject* self = x.scriptSelf()) {
      // A miss is not an error yet: the general path below still asks getMember.
      if (Value* p = findScriptProperty(*self, name, hint)) return *p;
    }
    b = base->eval(x);
  } else {
    b = base->eval(x);
  }
  if (b.isObject()) {
    Ref<Object> o = b.object();
    if (isScriptObject(*o)) {
      if (Value* p = findScriptProperty(static_cast<ScriptObject&>(*o), name, hint)) return *p;
    }
  }
  return x.getMember(b, name, written);
}

// Inlined: it is on the path of every method call.
[[gnu::always_inline]] inline const Routine* MethodCallExpr::resolve(Interp& x,
                                                                     const ScriptObject& so) const {
  // The cached result holds for one most-derived class within one generation. A search that found
  // nothing is cached too, so cachedMethod can be null.
  if (cachedClass != so.chain().front() || cacheGen != x.generation) {
    cachedClass = so.chain().front();
    cacheGen = x.generation;
    cachedMethod = so.findMethod(name, 0, &cachedOwner);
  }
  return cachedMethod;
}

// Works in steps: find the receiver, try a script method whose arguments can be bound directly,
// then evaluate the arguments into a buffer and call the script method or, failing that,
// callMethod. The receiver is evaluated before the arguments.
Value MethodCallExpr::eval(Interp& x) const {
  // The receiver is held by one reference from here on; a local is read without a copy.
  Ref<Object> o;
  Value obj;
  const auto* n = base->kind == ExprKind::Name ? static_cast<const NameExpr*>(base.get()) : nullptr;
  if (n && n->slot >= 0 && !x.nameIsField(*n) && x.slot(n->slot) &&
      x.slot(n->slot)->value.isObject()) {
    o = x.slot(n->slot)->value.object();
  } else {
    obj = base->eval(x);
    o = obj.object();
  }
  auto* so = o && isScriptObject(*o) ? static_cast<ScriptObject*>(o.get()) : nullptr;
  if (so) {
    // On this path the arguments have not been evaluated yet; callBound receives the expressions.
    // It must return at once, or they would be evaluated a second time below.
    if (const Routine* m = resolve(x, *so); m && Interp::canBind(*m, args))
      return x.callBound(*m, args, std::move(o), cachedOwner);
  }
  Interp::ArgBuffer buf(x);
  x.evalArgs(args, buf.args);
  // Asked again: the arguments' code may have defined classes or methods (a new generation).
  if (so) {
    if (const Routine* m = resolve(x, *so))
      return x.callRoutine(*m, buf.args, std::move(o), cachedOwner);
  }
  // A receiver taken straight from a local slot left obj empty, and callMethod needs it as a
  // value.
  if (o && !obj.isObject()) obj = Value(o);
  return x.callMethod(obj, name, written, buf.args);
}

Value IndexExpr::eval(Interp& x) const {
  Value b = base->eval(x);
  // This reference keeps the array alive while the subscripts, which can run script code, are
  // evaluated.
  Ref<Array> a = b.array();
  if (!a) x.fail(kErrNotArray, "expression");
  Value idx[2];
  for (size_t i = 0; i < index.size(); ++i) idx[i] = index[i]->eval(x);
  return x.element(a, std::span<const Value>(idx, index.size()));
}

// Evaluates just the chosen branch, so the other one may hold an expression that would fail.
Value IifExpr::eval(Interp& x) const {
  return x.truth(cond->eval(x), "IIF") ? yes->eval(x) : no->eval(x);
}

Value UnaryExpr::eval(Interp& x) const {
  Value v = operand->eval(x);
  switch (op) {
    case Op::Minus:
      // Currency is negated in its own units, without a detour through a double. The test must
      // precede isNumber, which also accepts currency.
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
    default:
      x.fail(kErrTypeMismatch);
  }
}

namespace {

// A comparison of two plain numbers; -1 when op is not a comparison.
int numericCompare(Op op, const Num& a, const Num& b) {
  switch (op) {
    case Op::Lt:
      return a.d < b.d;
    case Op::Gt:
      return a.d > b.d;
    case Op::Le:
      return a.d <= b.d;
    case Op::Ge:
      return a.d >= b.d;
    case Op::Eq:
    case Op::EqEq:
      return a.d == b.d;
    case Op::Ne:
      return a.d != b.d;
    default:
      return -1;
  }
}

}  // namespace

// The general form of the evalNum contract: true means n is set, and false means v holds the
// complete result. A node with no shorter path gets its number from eval.
bool Expr::evalNum(Interp& x, Num& n, Value& v) const {
  v = eval(x);
  if (v.type() != Type::Numeric) return false;
  n = {v.number(), v.decimals()};
  return true;
}

bool LiteralExpr::evalNum(Interp&, Num& n, Value& v) const {
  if (isNum) {
    n = num;
    return true;
  }
  v = value;
  return false;
}

bool NameExpr::evalNum(Interp& x, Num& n, Value& v) const {
  if (slot >= 0 && !x.nameIsField(*this)) {
    VariableRef& r = x.slot(slot);
    // Numeric excludes currency, which would lose its type as a plain number and therefore takes
    // the general path.
    if (r && r->value.type() == Type::Numeric) {
      n = {r->value.number(), r->value.decimals()};
      return true;
    }
  }
  return Expr::evalNum(x, n, v);
}

bool MemberExpr::evalNum(Interp& x, Num& n, Value& v) const {
  if (base->kind == ExprKind::This) {
    if (ScriptObject* self = x.scriptSelf()) {
      // Reads the number in place, without copying a Value. When this fails, nothing has been
      // executed, so starting again through eval repeats no side effects.
      if (Value* p = findScriptProperty(*self, name, hint); p && p->type() == Type::Numeric) {
        n = {p->number(), p->decimals()};
        return true;
      }
    }
  }
  return Expr::evalNum(x, n, v);
}

// Both operands are evaluated exactly once, left first. This method must not fall back to
// Expr::evalNum: that calls eval, which comes back here, and the recursion would not end.
bool BinaryExpr::evalNum(Interp& x, Num& n, Value& v) const {
  // v is the scratch value of the left operand and, once the left is a plain number, of the right.
  Num a, b;
  if (left->evalNum(x, a, v)) {
    if (right->evalNum(x, b, v)) {
      if (numericOp(x, op, a, b, n)) return true;
      int c = numericCompare(op, a, b);
      if (c >= 0) {
        // A comparison result is logical, so it travels in v with the answer false, although both
        // operands were plain numbers.
        v = Value(c == 1);
        return false;
      }
      v = binaryOp(x, op, Value(a.d, a.dec), Value(b.d, b.dec));
    } else {
      // The right side was no plain number, so v now holds its value.
      Value r = binaryOp(x, op, Value(a.d, a.dec), v);
      v = std::move(r);
    }
  } else {
    // The left value is moved out before the right side is evaluated, and the right gets a scratch
    // value of its own.
    Value l = std::move(v), vb;
    Value r =
        right->evalNum(x, b, vb) ? binaryOp(x, op, l, Value(b.d, b.dec)) : binaryOp(x, op, l, vb);
    v = std::move(r);
  }
  // The general operators can also give a plain number, which is handed on in the short form.
  if (v.type() != Type::Numeric) return false;
  n = {v.number(), v.decimals()};
  return true;
}

Value BinaryExpr::eval(Interp& x) const {
  Num n;
  Value v;
  if (evalNum(x, n, v)) return Value(n.d, n.dec);
  return v;
}

// False outweighs null: null AND false is false, null AND true is null. A false left side skips
// the right one, but after a null left side the right must still be evaluated.
Value AndExpr::eval(Interp& x) const {
  int l = logicalOperand(x, left->eval(x));
  if (l == 0) return Value(false);
  int r = logicalOperand(x, right->eval(x));
  if (r == 0) return Value(false);
  if (l < 0 || r < 0) return Value::null();
  return Value(true);
}

// The mirror of AND: true outweighs null, and a true left side skips the right one.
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
  // The functions rely on this check and read their required arguments without testing the count.
  if (n < b.minArgs || (b.maxArgs >= 0 && n > b.maxArgs)) {
    Error e = langError(kErrInvalidArgument);
    e.details = std::string(b.name) + ": wrong number of arguments";
    x.fail(e);
  }
  // Argument values live on the stack for up to four arguments.
  struct Slots {
    alignas(Value) unsigned char raw[4 * sizeof(Value)];
    std::vector<Value> heap;
    Value* data;
    int built = 0;
    explicit Slots(int count) {
      if (count > 4) {
        heap.resize(size_t(count));
        data = heap.data();
        // With more than four arguments the vector owns the values. The -1 keeps the destructor's
        // loop from destroying them a second time.
        built = -1;
      } else {
        data = reinterpret_cast<Value*>(raw);
        for (; built < count; ++built) new (&data[built]) Value();
      }
    }
    ~Slots() {
      for (int i = 0; i < built; ++i) data[i].~Value();
    }
  } slots(n);
  Value* args = slots.data;
  for (int i = 0; i < n; ++i) {
    const Arg& a = c.args[size_t(i)];
    // Bit i marks argument i as an array. The limit of 32 avoids a shift by the full width or
    // more, which is undefined.
    bool wantsArray = i < 32 && ((b.arrayArgs | b.outArrays) >> i) & 1u;
    const NameExpr* name = wantsArray && a.expr && a.expr->kind == ExprKind::Name
                               ? static_cast<const NameExpr*>(a.expr.get())
                               : nullptr;
    if (wantsArray && (a.byRef || name)) {
      std::string_view nm = a.byRef ? std::string_view(a.name) : std::string_view(name->name);
      int slot = a.byRef ? a.slot : name->slot;
      // Looked up by name and passed as the array itself, so the function can change it.
      // Evaluating the name would take the ordinary reading path instead.
      Ref<Array> arr = x.arrayOf(nm, slot);
      if (!arr) {
        // An output array that does not exist is created with one element for the function to
        // resize; an input array must already exist.
        if ((b.outArrays >> i) & 1u)
          arr = x.makeArray(nm, slot, 1, 0);
        else
          x.fail(kErrNotArray, nm);
      }
      args[i] = Value(arr);
      continue;
    }
    if (a.byRef) {
      Variable* v = x.lookup(a.name, a.slot);
      if (!v) x.fail(kErrVariableNotFound, a.name);
      // For other parameters a by-reference argument passes its current value, so the function
      // cannot write to the variable.
      args[i] = v->value;
    } else if (a.expr) {
      args[i] = a.expr->eval(x);
    }
  }
  Value result;
  b.fn(x, std::span<Value>(args, size_t(n)), result);
  // Text results are held to the interpreter's size limit here, once for each function called this
  // way.
  if (result.isText()) x.checkText(result.str().size());
  return result;
}

}  // namespace

// The short path needs a numeric form of the function, exactly its minimum of arguments, at most
// three of them, and no local array under the same name.
bool CallExpr::evalNum(Interp& x, Num& n, Value& v) const {
  const Builtin* b = builtin;
  const size_t count = args.size();
  if (!b || !b->num || count != size_t(b->minArgs) || count > 3 ||
      (slot >= 0 && x.slot(slot) && x.slot(slot)->value.isArray()))
    return Expr::evalNum(x, n, v);
  // By-reference and omitted arguments are left to the general form. This is settled before
  // anything is evaluated, so no argument runs twice.
  for (const Arg& arg : args)
    if (arg.byRef || !arg.expr) return Expr::evalNum(x, n, v);
  Num a[3];
  size_t i = 0;
  for (; i < count; ++i)
    if (!args[i].expr->evalNum(x, a[i], v)) break;
  if (i == count) {
    b->num(x, a, n);
    return true;
  }
  // Not all plain numbers: the general form, on the values computed so far and the rest.
  Value va[3];
  // Values already computed are wrapped, not evaluated again. If the second of three arguments
  // stops the loop, i is 1: va[0] comes from a[0], va[1] from v, and va[2] is evaluated now.
  for (size_t j = 0; j < i; ++j) va[j] = Value(a[j].d, a[j].dec);
  va[i] = std::move(v);
  for (size_t j = i + 1; j < count; ++j) va[j] = args[j].expr->eval(x);
  Value r;
  b->fn(x, std::span<Value>(va, count), r);
  v = std::move(r);
  if (v.type() != Type::Numeric) return false;
  n = {v.number(), v.decimals()};
  return true;
}

// Resolves name(...) in a fixed order: local array, built-in function, script routine, then an
// array found by name.
Value CallExpr::eval(Interp& x) const {
  // An array element takes precedence over a function of the same name.
  if (slot >= 0) {
    VariableRef& r = x.slot(slot);
    if (r && r->value.isArray()) {
      Value idx[2];
      if (args.empty() || args.size() > 2) x.fail(kErrSubscript);
      for (size_t i = 0; i < args.size(); ++i)
        idx[i] = args[i].expr ? args[i].expr->eval(x) : Value();
      return x.element(r->value.array(), std::span<const Value>(idx, args.size()));
    }
  }
  if (builtin) return callBuiltin(x, *this);
  const Routine* r = cached;
  const Activation& a = x.current();
  // Evaluated text counts as part of the program that contains it, so the cache is keyed by that
  // program.
  const Program* scope = a.scopeParent ? a.scopeParent->program : a.program;
  // The same expression can run in another program or after new definitions, where the name may
  // lead elsewhere. A name that was not found is searched for again at each call.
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
      for (size_t i = 0; i < args.size(); ++i)
        idx[i] = args[i].expr ? args[i].expr->eval(x) : Value();
      return x.element(arr, std::span<const Value>(idx, args.size()));
    }
    x.fail(kErrFileNotFound, name);
  }
  // Arguments that can be bound directly skip the buffer. The two null pointers stand where a
  // method call passes its object and owner class.
  if (Interp::canBind(*r, args)) return x.callBound(*r, args, nullptr, nullptr);
  Interp::ArgBuffer buf(x);
  x.evalArgs(args, buf.args);
  return x.callRoutine(*r, buf.args, nullptr, nullptr);
}

}  // namespace host::lang
