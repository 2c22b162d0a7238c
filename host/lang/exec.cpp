// Execution of statements: assignments, output, control structures, declarations, settings.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/core/text.h"
#include "host/lang/interp.h"
#include "host/lang/script_object.h"

namespace host::lang {
namespace {

// Carries out parsed statements against an Interp, changing variables, properties, output and
// settings, and reports through a Flow how control goes on. Loops end on Exit, hand Return to
// their caller and otherwise start the next pass; the value of a RETURN waits in the activation's
// returnValue meanwhile. Failures raised with x.fail travel as a ScriptError, which TryStmt
// catches. Statements that store into a parsed target meet in assignTo, while ExecContext lets the
// table engine evaluate expressions and reach variables through the same Interp.
class ExecContext : public StatementContext {
 public:
  explicit ExecContext(Interp& x) : x_(x) {}
  bool evaluate(const Expr& e, Value& out, Error& err) override {
    // guarded turns a failure of the expression into err and a false result, so the table engine
    // gets it as a return value instead of an exception passing through its own code.
    return guarded(err, [&] { out = e.eval(x_); });
  }
  bool evaluateText(std::string_view text, Value& out, Error& err) override {
    auto e = x_.expressionCached(text, err);
    if (!e) return false;
    return guarded(err, [&] { out = e->eval(x_); });
  }
  // The pointer leads into the variable itself, so it must not be kept across code that could
  // release or replace that variable. Null means that no variable has the name.
  const Value* variable(std::string_view name) override {
    Variable* v = x_.lookupDynamic(upper(name));
    return v ? &v->value : nullptr;
  }
  void assign(std::string_view name, const Value& v) override {
    std::string u = upper(name);
    if (Variable* var = x_.lookupDynamic(u))
      var->value = v;
    else {
      // Privates live in a runtime frame, so one has to exist before an unknown name can be
      // created as a private.
      x_.ensureFrame();
      x_.rt.declarePrivate(u).value = v;
    }
  }

 private:
  Interp& x_;
};

// Keeps an object on the activation's WITH stack for the life of the guard. The destructor also
// runs when the body fails, so a TRY further out does not go on with a stale object on top.
struct WithGuard {
  Activation& a;
  WithGuard(Activation& act, Value v) : a(act) { a.with.push_back(std::move(v)); }
  ~WithGuard() { a.with.pop_back(); }
};

// Stores v in a variable, property or array element, depending on the kind of target. Properties
// of script objects are written in place; other members, and names that findScriptProperty does
// not find, go through setMember. An unknown plain name becomes a private. The element form a(2,
// 3) arrives as a Call expression, since it is written like a function call.
void assignTo(Interp& x, const Expr& target, Value v) {
  if (target.kind == ExprKind::Member) {
    auto* m = static_cast<const MemberExpr*>(&target);
    if (m->base->kind == ExprKind::This) {
      if (ScriptObject* self = x.scriptSelf()) {
        if (Value* p = findScriptProperty(*self, m->name, m->hint)) {
          // The length is checked before the store, so a text that is too long leaves the old
          // property value in place.
          if (v.isText()) x.checkText(v.str().size());
          *p = std::move(v);
          return;
        }
      }
    }
    Value b = m->base->eval(x);
    if (b.isObject() && isScriptObject(*b.object())) {
      if (Value* p =
              findScriptProperty(static_cast<ScriptObject&>(*b.object()), m->name, m->hint)) {
        if (v.isText()) x.checkText(v.str().size());
        *p = std::move(v);
        return;
      }
    }
    x.setMember(b, m->name, m->written, v);
    return;
  }
  if (target.kind == ExprKind::Name) {
    auto* n = static_cast<const NameExpr*>(&target);
    Variable* var = x.lookup(n->name, n->slot);
    if (var && var->value.isArray()) {
      // A value assigned to an array name goes to every element.
      for (Value& e : var->value.array()->elements()) e = v;
      return;
    }
    if (v.isText()) x.checkText(v.str().size());
    if (var)
      var->value = std::move(v);
    else {
      x.ensureFrame();
      x.rt.declarePrivate(n->name).value = std::move(v);
    }
    return;
  }
  if (target.kind == ExprKind::Call) {
    auto* c = static_cast<const CallExpr*>(&target);
    // The array is looked up before the subscripts are evaluated, and the Ref keeps hold of it
    // should a subscript expression release the variable.
    Ref<Array> a = x.arrayOf(c->name, c->slot);
    if (!a) x.fail(kErrNotArray, c->name);
    Value idx[2];
    // One or two subscripts are accepted, which also keeps the loop below within idx.
    if (c->args.empty() || c->args.size() > 2) x.fail(kErrSubscript);
    for (size_t i = 0; i < c->args.size(); ++i)
      idx[i] = c->args[i].expr ? c->args[i].expr->eval(x) : Value();
    if (v.isText()) x.checkText(v.str().size());
    *x.elementSlot(a, std::span<const Value>(idx, c->args.size())) = std::move(v);
    return;
  }
  if (target.kind == ExprKind::Index) {
    auto* ix = static_cast<const IndexExpr*>(&target);
    Ref<Array> a = ix->base->eval(x).array();
    if (!a) x.fail(kErrNotArray, "expression");
    Value idx[2];
    for (size_t i = 0; i < ix->index.size(); ++i) idx[i] = ix->index[i]->eval(x);
    *x.elementSlot(a, std::span<const Value>(idx, ix->index.size())) = std::move(v);
    return;
  }
  x.fail(kErrSyntax, "cannot assign");
}

}  // namespace

Flow ExprStmt::exec(Interp& x) const {
  expr->eval(x);
  return Flow::Normal;
}

// Tries the cheap forms first: appending in place, storing into a local's cell, updating a numeric
// property of THIS, and storing a number in a property of THIS. What none of them can take ends in
// assignTo. A form that has evaluated the right side must also finish with that value, as
// evaluating it again would repeat its side effects.
Flow AssignStmt::exec(Interp& x) const {
  // s = s + t appends in place unless s names a field of the current table.
  auto* appendTarget = appendRhs ? static_cast<const NameExpr*>(target.get()) : nullptr;
  if (appendTarget && !x.nameIsField(*appendTarget)) {
    auto* n = appendTarget;
    Variable* var = x.lookup(n->name, n->slot);
    if (var && var->value.isText()) {
      Value r = appendRhs->eval(x);
      var = x.lookup(n->name, n->slot);  // the right side may have released or replaced it
      if (var && var->value.isText() && r.isText()) {
        // Checks the combined length before the text grows: with 5 characters in the variable and
        // 3 to add, 8 is tested, and on failure the variable still has its 5.
        x.checkText(var->value.str().size() + r.str().size());
        var->value.str() += r.str();
        return Flow::Normal;
      }
      if (!var) x.fail(kErrVariableNotFound, n->name);
      // One side is not text, so the general operator decides the result. It uses r, which is
      // already evaluated, and the variable's value as it stands after that evaluation.
      x.assign(n->name, n->slot, binaryOp(x, Op::Plus, var->value, r));
      return Flow::Normal;
    }
  }
  if (target->kind == ExprKind::Name) {
    // Into a local's cell directly; a plain number is stored without a value on the way.
    auto* n = static_cast<const NameExpr*>(target.get());
    Num num;
    Value v;
    // evalNum gives true with the number in num, or false with the value in v; the code below must
    // pick the matching one.
    bool isNum = value->evalNum(x, num, v);
    if (n->slot >= 0) {
      // The cell is fetched after the right side has run. An empty cell or one holding an array is
      // left to assignTo, which fills the array's elements instead of replacing the array.
      if (VariableRef& r = x.slot(n->slot); r && !r->value.isArray()) {
        if (isNum) {
          r->value = Value(num.d, num.dec);
          return Flow::Normal;
        }
        if (v.isText()) x.checkText(v.str().size());
        r->value = std::move(v);
        return Flow::Normal;
      }
    }
    assignTo(x, *target, isNum ? Value(num.d, num.dec) : std::move(v));
    return Flow::Normal;
  }
  if (selfUpdate) {
    // The property is read before the operand, and found again after it: reading a field
    // follows the table's relations, whose key code may change the object (new properties
    // move the one found).
    auto* m = static_cast<const MemberExpr*>(target.get());
    if (ScriptObject* self = x.scriptSelf()) {
      // Other types skip this shortcut and are handled by the paths below, before anything has
      // been evaluated.
      if (Value* p = findScriptProperty(*self, m->name, m->hint); p && p->type() == Type::Numeric) {
        // The number and its decimals are copied out, so the calculation does not depend on p once
        // the operand has run.
        Num a{p->number(), p->decimals()}, b, r;
        Value vb;
        Value result = selfUpdate->right->evalNum(x, b, vb) && numericOp(x, selfUpdate->op, a, b, r)
                           ? Value(r.d, r.dec)
                           : binaryOp(x, selfUpdate->op, Value(a.d, a.dec), vb);
        if (Value* q = findScriptProperty(*self, m->name, m->hint))
          *q = std::move(result);
        else
          assignTo(x, *target, std::move(result));
        return Flow::Normal;
      }
    }
  }
  if (target->kind == ExprKind::Member &&
      static_cast<const MemberExpr*>(target.get())->base->kind == ExprKind::This) {
    // THIS.property = number: stored in the property without a value on the way.
    auto* m = static_cast<const MemberExpr*>(target.get());
    Num num;
    Value v;
    // The property is searched for after the evaluation, so a pointer to it cannot go stale while
    // the right side runs.
    if (value->evalNum(x, num, v)) {
      if (ScriptObject* self = x.scriptSelf()) {
        if (Value* p = findScriptProperty(*self, m->name, m->hint)) {
          *p = Value(num.d, num.dec);
          return Flow::Normal;
        }
      }
      // No such property was found in place, so the number is wrapped again for assignTo, which
      // reads v.
      v = Value(num.d, num.dec);
    }
    assignTo(x, *target, std::move(v));
    return Flow::Normal;
  }
  assignTo(x, *target, value->eval(x));
  return Flow::Normal;
}

Flow StoreStmt::exec(Interp& x) const {
  // Evaluated once, however many targets follow, so side effects are not repeated and the targets
  // receive the same value.
  Value v = value->eval(x);
  for (const ExprPtr& t : targets) assignTo(x, *t, v);
  return Flow::Normal;
}

// Builds the complete output before printing, so if a later value fails, the earlier ones are not
// printed either. Values are parted by one space, and the line break comes last.
Flow PrintStmt::exec(Interp& x) const {
  std::string out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ' ';
    out += displayText(values[i]->eval(x));
  }
  if (newline) out += '\n';
  x.print(out);
  return Flow::Normal;
}

Flow MergeLineStmt::exec(Interp& x) const {
  // The break goes before the text, not after it: the lines "a" and "b" come out as "\r\na\r\nb",
  // and noNewline drops the one before its own line.
  std::string out = noNewline ? std::string() : std::string("\r\n");
  out += x.merge.on ? x.mergeFields(text) : text.raw;
  x.emitMerge(out);
  return Flow::Normal;
}

Flow TextBlockStmt::exec(Interp& x) const {
  if (raw) {
    // A raw block is one piece of text in lines[0], sent with no added line breaks and merged
    // whatever the merge setting is.
    x.emitMerge(x.mergeFields(lines[0]));
    return Flow::Normal;
  }
  bool merging = textmerge || x.merge.on;
  auto lineText = [&](const MergeText& m) {
    std::string s = merging ? x.mergeFields(m) : m.raw;
    // Bit 1 strips leading spaces and bit 2 leading tabs. With pretext 1, two spaces, a tab and
    // "x" become the tab and "x", as the scan stops at the tab. This happens after merging, so
    // blanks that a merged field puts at the front go too.
    if (pretext & 3) {
      size_t i = 0;
      while (i < s.size() && (((pretext & 1) && s[i] == ' ') || ((pretext & 2) && s[i] == '\t')))
        ++i;
      s.erase(0, i);
    }
    return s;
  };
  // A stored block has breaks between its lines but none before the first, so "a" and "b" give
  // "a\r\nb"; the output path below starts each line with a break.
  if (target) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i) text += "\r\n";
      text += lineText(lines[i]);
      // Tested as the text grows, so an oversized block fails early instead of after the last line
      // is merged.
      x.checkText(text.size());
    }
    if (additive) {
      Value old;
      bool have = false;
      if (auto* n = dynamic_cast<const NameExpr*>(target.get())) {
        if (Variable* v = x.lookup(n->name, n->slot); v && v->value.isText())
          old = v->value, have = true;
      } else {
        // A target that cannot be read yet, or that holds no text, counts as having nothing to add
        // to; the error is dropped and the new text is stored alone.
        Error ignored;
        have = guarded(ignored, [&] { old = target->eval(x); }) && old.isText();
      }
      if (have) text = old.str() + text;
    }
    assignTo(x, *target, Value(std::move(text)));
    return Flow::Normal;
  }
  for (const MergeText& m : lines) {
    std::string out = "\r\n";
    out += lineText(m);
    x.emitMerge(out);
  }
  return Flow::Normal;
}

Flow EmitExprStmt::exec(Interp& x) const {
  x.emitMerge(displayText(expr->eval(x)));
  return Flow::Normal;
}

Flow IfStmt::exec(Interp& x) const {
  Num n;
  Value v;
  // True means that the condition is a plain number, which IF rejects. Otherwise v holds the value
  // for truth to judge.
  if (cond->evalNum(x, n, v)) x.fail(kErrTypeMismatch);
  if (x.truth(v, "IF")) return x.execBlock(then);
  return x.execBlock(otherwise);
}

Flow CaseStmt::exec(Interp& x) const {
  for (const auto& [cond, body] : cases) {
    // Set for each condition, so that a failure in a later CASE is reported at its own line.
    // Conditions after the first true one are not evaluated.
    x.current().line = cond->line;
    if (x.truth(cond->eval(x), "CASE")) return x.execBlock(body);
  }
  return x.execBlock(otherwise);
}

Flow WhileStmt::exec(Interp& x) const {
  for (;;) {
    // The body has moved the current line on, so it is put back before the condition is tested
    // again.
    x.current().line = line;
    if (!x.truth(cond->eval(x), "DO WHILE")) return Flow::Normal;
    x.tick();
    Flow f = x.execBlock(body);
    if (f == Flow::Exit) return Flow::Normal;
    if (f == Flow::Return) return f;
  }
}

// Limit and step are evaluated once, before the first pass, so later changes to what they were
// made from have no effect. With 1 TO 3 the body runs for 1, 2 and 3 and the variable ends at 4;
// with 5 TO 1 and no step the body does not run, but the variable is still set to 5.
Flow ForStmt::exec(Interp& x) const {
  auto* n = static_cast<const NameExpr*>(var.get());
  Value start = from->eval(x), limit = to->eval(x), inc = step ? step->eval(x) : Value(1);
  if (!start.isNumber() || !limit.isNumber() || !inc.isNumber()) x.fail(kErrTypeMismatch);
  double end = limit.number(), by = inc.number();
  int dec = start.decimals();
  x.assign(n->name, n->slot, Value(start.number(), dec));
  const int incDec = inc.decimals();
  // A step of 0 counts as upward. With a start not above the limit, such a loop ends only through
  // Exit, Return, a failure or a body that changes the variable.
  const bool up = by >= 0;
  // cur is the variable's value at each test: set before the first, and written back by the
  // step just before every other. The variable is looked up after every pass, as the body may
  // release, redeclare or change it.
  double cur = start.number();
  for (;;) {
    if (up ? cur > end : cur < end) return Flow::Normal;
    x.tick();
    Flow f = x.execBlock(body);
    if (f == Flow::Exit) return Flow::Normal;
    if (f == Flow::Return) return f;
    x.current().line = line;
    Variable* v = x.lookup(n->name, n->slot);
    if (!v) x.fail(kErrVariableNotFound, n->name);
    if (!v->value.isNumber()) x.fail(kErrTypeMismatch);
    // Steps from the variable's present value: if the body sets it to 10 and the step is 1, the
    // next test sees 11. The larger number of decimals is kept, so 1 stepped by 0.5 becomes 1.5
    // with one decimal.
    cur = v->value.number() + by;
    v->value = Value(cur, std::max(v->value.decimals(), incDec));
  }
}

// Walks an array, a collection or an object's property values, tried in that order. A plain name
// is first looked up as an array; the expression is evaluated only if that finds none.
Flow ForEachStmt::exec(Interp& x) const {
  auto* n = static_cast<const NameExpr*>(var.get());
  Ref<Array> arr;
  Value coll;
  if (auto* cn = dynamic_cast<const NameExpr*>(collection.get()))
    arr = x.arrayOf(cn->name, cn->slot);
  if (!arr) {
    coll = collection->eval(x);
    arr = coll.array();
  }
  // Gives 0 to go on, 1 for Exit and 2 for Return, so the three walks below can each end their own
  // loop.
  auto runBody = [&](Value item) -> int {
    x.assign(n->name, n->slot, std::move(item));
    x.tick();
    Flow f = x.execBlock(body);
    if (f == Flow::Exit) return 1;
    if (f == Flow::Return) return 2;
    return 0;
  };
  if (arr) {
    // The size is read again before each pass, so the walk follows an array that the body shrinks
    // or extends.
    for (size_t i = 1; i <= arr->size(); ++i) {
      int r = runBody(*arr->at(i));
      if (r == 1) break;
      if (r == 2) return Flow::Return;
    }
    return Flow::Normal;
  }
  Ref<Object> o = coll.object();
  if (!o) x.fail(kErrInvalidArgument, "FOR EACH needs an array or a collection");
  // A collection: Count and Item(n), or else the object's properties' values.
  Value count;
  if (o->getProperty("Count", count) && count.isNumber() && o->hasMethod("Item")) {
    // The count is taken once at the start, so items that the body adds beyond it are not visited.
    for (int i = 1, n = saturatingInt(count.number()); i <= n; ++i) {
      std::vector<ArgValue> av{{Value(i), {}}};
      int r = runBody(x.callMethod(coll, "Item", "Item", av));
      if (r == 1) break;
      if (r == 2) return Flow::Return;
    }
    return Flow::Normal;
  }
  for (const std::string& name : o->propertyNames()) {
    int r = runBody(o->get(name));
    if (r == 1) break;
    if (r == 2) return Flow::Return;
  }
  return Flow::Normal;
}

Flow ScanStmt::exec(Interp& x) const {
  if (!x.tables) x.fail(kErrNoTableEngine, "SCAN");
  x.ensureFrame();
  ExecContext ctx(x);
  Error err;
  bool more = x.tables->scanStart(forCond.get(), whileCond.get(), ctx, err);
  while (more) {
    x.tick();
    Flow f = x.execBlock(body);
    if (f == Flow::Exit) return Flow::Normal;
    if (f == Flow::Return) return f;
    x.current().line = line;
    // False stands for the end of the scan as well as for a failure, which is why err is looked at
    // after the loop.
    more = x.tables->scanNext(forCond.get(), whileCond.get(), ctx, err);
  }
  if (err.failed()) x.fail(std::move(err));
  return Flow::Normal;
}

Flow ReturnStmt::exec(Interp& x) const {
  // A RETURN without a value yields .T.
  x.current().returnValue = value ? value->eval(x) : Value(true);
  return Flow::Return;
}

Flow WithStmt::exec(Interp& x) const {
  Value o = object->eval(x);
  if (!o.isObject()) x.fail(kErrNotObject, "WITH");
  WithGuard guard(x.current(), std::move(o));
  return x.execBlock(body);
}

// Runs the body, then the handler if the body failed and may be caught, then the FINALLY block.
// The block's flow is passed on, so Exit and Return work from inside TRY.
Flow TryStmt::exec(Interp& x) const {
  Flow f = Flow::Normal;
  try {
    f = x.execBlock(body);
  } catch (ScriptError& e) {
    // Time limits and cancellation pass through even where a CATCH exists, as a script could
    // otherwise swallow them in a loop and run on. The FINALLY block still runs first.
    if (e.error.number == kErrTimeBudget || e.error.number == kErrRequestTime ||
        e.error.number == kErrRunCancelled || !hasCatch) {
      if (!finally.empty()) {
        // The first error is copied and thrown again once FINALLY has ended. Should FINALLY fail
        // itself, its own error leaves instead.
        Error first = e.error;
        x.execBlock(finally);
        throw ScriptError{std::move(first)};
      }
      throw;
    }
    // Recorded before the handler starts, so code there can already ask the runtime for the last
    // error.
    x.rt.setLastError(e.error);
    if (catchTo) assignTo(x, *catchTo, Value(x.errorObject(e.error)));
    try {
      f = x.execBlock(handler);
    } catch (ScriptError&) {
      // A failing handler does not reach the code at the end, so FINALLY is run here before the
      // handler's error goes on.
      if (!finally.empty()) x.execBlock(finally);
      throw;
    }
  }
  if (!finally.empty()) {
    // FINALLY may run code that overwrites returnValue. After RETURN 1 in the body, a FINALLY that
    // ends normally leaves 1 as the result, while RETURN 2 inside it wins and gives 2.
    Value saved = x.current().returnValue;
    Flow g = x.execBlock(finally);
    if (g != Flow::Normal) return g;
    x.current().returnValue = std::move(saved);
  }
  return f;
}

Flow ErrorStmt::exec(Interp& x) const {
  Value v = value->eval(x);
  if (v.isNumber()) {
    double d = v.number();
    // Written as a negated range so that NaN is refused too. The upper bound keeps the conversion
    // to int defined; 1.9 becomes error 1.
    if (!(d >= 1 && d < 2147483648.0)) x.fail(kErrInvalidArgument, "ERROR needs a positive number");
    int n = int(d);
    x.fail(langError(n));
  }
  if (v.isText()) {
    Error e = langError(kErrUserDefined, v.str());
    x.fail(e);
  }
  x.fail(kErrTypeMismatch);
}

Flow DeclareStmt::exec(Interp& x) const {
  if (privateAll) return Flow::Normal;
  for (const Item& it : items) {
    size_t rows = 0, cols = 0;
    if (it.rows) {
      Value r = it.rows->eval(x);
      Value c = it.columns ? it.columns->eval(x) : Value(0);
      if (!r.isNumber() || !c.isNumber()) x.fail(kErrTypeMismatch);
      // Bounds are tested as doubles before the conversion to size_t. They also hold rows times
      // columns to 1e18, which fits a 64-bit size_t. Zero columns means a one-dimensional array.
      if (r.number() < 1 || r.number() > 1e9 || c.number() < 0 || c.number() > 1e9)
        x.fail(kErrSubscript);
      rows = size_t(r.number());
      cols = size_t(c.number());
      x.checkArray(rows * (cols ? cols : 1));
    }
    if (kind != Public) x.ensureFrame();
    auto fresh = [&](Variable& v) {
      if (rows) v.value = Value(make<Array>(rows, cols));
    };
    switch (kind) {
      case Local: {
        // A local without a slot is kept by name in the runtime. One with a slot gets a new cell,
        // so a reference to the old cell still sees the old value.
        if (it.slot < 0) {
          fresh(x.rt.declareLocal(it.name));
          break;
        }
        VariableRef cell = x.newCell();
        fresh(*cell);
        x.slot(it.slot) = std::move(cell);
        break;
      }
      case Private:
        fresh(x.rt.declarePrivate(it.name));
        break;
      case Public: {
        // Must be asked before declarePublic, which creates the entry. A new public starts as .F.,
        // while declaring an existing one again without dimensions keeps its value.
        bool existed = x.rt.publics().count(it.name) > 0;
        Variable& v = x.rt.declarePublic(it.name);
        if (rows || !existed) {
          if (rows)
            fresh(v);
          else
            v.value = Value(false);
        }
        break;
      }
      case Dimension:
        // The target of "DIMENSION o.name(2)" may be any member expression, a method call too.
        if (it.target) x.fail(kErrSyntax, "DIMENSION of a property: assign an array instead");
        x.makeArray(it.name, it.slot, rows, cols);
        break;
    }
  }
  return Flow::Normal;
}

// Binds the caller's arguments to names. An argument with a ref shares the caller's cell, so
// changes are seen there; others are copied into a fresh variable. Passing fewer arguments than
// names is allowed, and the remaining variables keep their initial value.
Flow ParametersStmt::exec(Interp& x) const {
  Activation& a = x.current();
  if (!local) x.ensureFrame();
  std::vector<ArgValue>* args = a.args;
  size_t given = args ? args->size() : 0;
  if (given > names.size()) x.fail(kErrTooManyArguments);
  for (size_t i = 0; i < names.size(); ++i) {
    ArgValue* arg = i < given ? &(*args)[i] : nullptr;
    const auto& [name, slot] = names[i];
    if (local && slot >= 0) {
      if (arg && arg->ref) {
        x.slot(slot) = arg->ref;
      } else {
        x.slot(slot) = x.newCell();
        if (arg) x.slot(slot)->value = arg->value;
      }
    } else if (arg && arg->ref) {
      x.rt.bindPrivate(name, arg->ref);
    } else {
      x.ensureFrame();
      Variable& v = local ? x.rt.declareLocal(name) : x.rt.declarePrivate(name);
      if (arg) v.value = arg->value;
    }
  }
  return Flow::Normal;
}

// RELEASE ALL empties the routine's slots and the current frame's privates but leaves publics
// alone. For a single name, a filled slot goes first; if it is empty, the runtime releases the
// variable by name.
Flow ReleaseStmt::exec(Interp& x) const {
  if (all) {
    Activation& a = x.current();
    if (a.routine)
      for (size_t s = 0; s < a.routine->slotNames.size(); ++s) x.slot(int(s)).reset();
    x.ensureFrame();
    x.rt.frame().privates.clear();
    return Flow::Normal;
  }
  for (const auto& [name, slot] : names) {
    if (slot >= 0 && x.slot(slot)) {
      x.slot(slot).reset();
      continue;
    }
    x.rt.release(name);
  }
  return Flow::Normal;
}

Flow DoStmt::exec(Interp& x) const {
  std::string target = name;
  if (nameExpr) {
    Value v = nameExpr->eval(x);
    if (!v.isText()) x.fail(kErrTypeMismatch);
    target = v.str();
  }
  std::vector<ArgValue> av;
  x.evalArgs(args, av);
  std::string u = upper(target);
  // A name with a dot and no slash is taken as a file at once: "calc" looks for a routine first,
  // "calc.prg" does not, and "lib/calc.prg" does. If no routine matches, the name is tried as a
  // program file.
  if (u.find('.') == std::string::npos || u.find('/') != std::string::npos) {
    if (const Routine* r = x.findRoutine(u)) {
      x.callRoutine(*r, av, nullptr, nullptr);
      return Flow::Normal;
    }
  }
  Error err;
  auto p = loadProgramFile(x, target, err);
  if (!p) {
    // Replaced by an error that names the target as the statement gave it.
    if (err.number == kErrFileNotFound) err = langError(kErrFileNotFound, target);
    x.fail(std::move(err));
  }
  x.runMain(p, av, false);
  return Flow::Normal;
}

Flow SetStmt::exec(Interp& x) const {
  Settings& s = x.rt.settings();
  auto onOff = [&]() -> bool {
    if (word == "ON") return true;
    if (word == "OFF") return false;
    x.fail(kErrSyntax, "SET " + name + " takes ON or OFF");
  };
  auto number = [&]() -> int {
    Value v;
    if (value)
      v = value->eval(x);
    else if (!word.empty())
      v = Value(parseNumber(word), 0);
    if (!v.isNumber()) x.fail(kErrInvalidArgument, "SET " + name + " TO needs a number");
    return saturatingInt(v.number());
  };
  if (isKeyword(name, "EXACT"))
    s.exact = onOff();
  else if (isKeyword(name, "CENTURY"))
    s.date.century = onOff();
  else if (isKeyword(name, "DELETED"))
    s.deleted = onOff();
  else if (isKeyword(name, "EXCLUSIVE"))
    s.exclusive = onOff();
  else if (isKeyword(name, "SAFETY"))
    s.safety = onOff();
  else if (isKeyword(name, "SECONDS"))
    s.date.seconds = onOff();
  else if (isKeyword(name, "DEVELOPMENT"))
    s.development = onOff();
  else if (isKeyword(name, "DECIMALS")) {
    int d = number();
    // Checked before the store, so a refused value leaves the old setting in force. HOURS and DATE
    // keep the same order.
    if (d < 0 || d > 18) x.fail(kErrInvalidArgument, "SET DECIMALS TO 0..18");
    s.decimals = d;
  } else if (isKeyword(name, "REPROCESS"))
    s.reprocess = number();
  else if (isKeyword(name, "HOURS")) {
    int h = number();
    if (h != 12 && h != 24) x.fail(kErrInvalidArgument, "SET HOURS TO 12 or 24");
    s.date.hours = h;
  } else if (isKeyword(name, "DATE")) {
    std::string w = word;
    if (value) {
      Value v = value->eval(x);
      if (!v.isText()) x.fail(kErrInvalidArgument, "SET DATE");
      w = v.str();
    }
    auto f = parseDateFormat(w);
    if (!f) x.fail(kErrInvalidArgument, "SET DATE " + w);
    s.date.format = *f;
  } else if (name == "TALK" || name == "NOTIFY" || isKeyword(name, "ESCAPE") ||
             isKeyword(name, "CONSOLE") || isKeyword(name, "MEMOWIDTH") ||
             isKeyword(name, "COLLATE") || isKeyword(name, "MULTILOCKS") ||
             isKeyword(name, "STATUS") || isKeyword(name, "BELL") ||
             isKeyword(name, "NULLDISPLAY") || isKeyword(name, "POINT") ||
             isKeyword(name, "SEPARATOR") || isKeyword(name, "ANSI") ||
             isKeyword(name, "OPTIMIZE") || isKeyword(name, "LIBRARY") || isKeyword(name, "PATH") ||
             isKeyword(name, "CLASSLIB") || isKeyword(name, "RESOURCE") ||
             isKeyword(name, "STEP") || isKeyword(name, "ECHO") || isKeyword(name, "SYSMENU") ||
             isKeyword(name, "ENGINEBEHAVIOR")) {
    // Settings of the desktop platform that have no effect in the server.
  } else {
    x.fail(kErrSyntax, "unknown setting " + name);
  }
  return Flow::Normal;
}

// The file names are worked out before the library list is touched, so a wrong type leaves the
// list as it was. A load that fails later does not bring back cleared libraries.
Flow SetProcedureStmt::exec(Interp& x) const {
  std::vector<std::string> names;
  for (const ExprPtr& f : files) {
    Value v;
    if (auto* n = dynamic_cast<const NameExpr*>(f.get())) {
      Variable* var = x.lookup(n->name, n->slot);
      // A bare word means a variable if one holds text, else the word itself in lower case: Tools
      // gives "tools".
      v = var && var->value.isText() ? var->value : Value(lower(n->name));
    } else {
      v = f->eval(x);
    }
    if (!v.isText()) x.fail(kErrTypeMismatch);
    names.push_back(v.str());
  }
  if (release) {
    for (const std::string& n : names) releaseLibrary(x.rt, n);
    return Flow::Normal;
  }
  if (!additive) {
    x.libraries.clear();
    ++x.generation;
  }
  for (const std::string& n : names) {
    Error err;
    if (!loadLibrary(x.rt, n, err)) x.fail(std::move(err));
  }
  return Flow::Normal;
}

Flow SetTextMergeStmt::exec(Interp& x) const {
  TextMergeState& m = x.merge;
  if (kind == Delimiters) {
    if (!open) {
      m.open = "<<";
      m.close = ">>";
      return Flow::Normal;
    }
    Value o = open->eval(x);
    // A single delimiter serves as both the opening and the closing one.
    Value c = close ? close->eval(x) : o;
    if (!o.isText() || !c.isText() || o.str().empty() || c.str().empty())
      x.fail(kErrInvalidArgument, "delimiters must be non-empty texts");
    m.open = o.str();
    m.close = c.str();
    return Flow::Normal;
  }
  // A negative value means that the statement named neither ON nor OFF, so the present state
  // stays.
  if (on >= 0) m.on = on == 1;
  m.noshow = noshow;
  if (kind == Output) {
    if (m.file) {
      // Buffered writes fail at the latest here: output that did not reach the file is an error,
      // not a page that ends early.
      bool failed = std::fclose(m.file) != 0 || m.writeFailed;
      // Read right after fclose, before another library call can change errno.
      int cause = errno;
      m.file = nullptr;
      m.writeFailed = false;
      m.fileName.clear();
      // Raised only after the state is cleared, so a later SET TEXTMERGE does not close the same
      // file twice.
      if (failed)
        x.fail(kErrMergeWrite,
               cause ? std::string(std::strerror(cause)) : std::string("short write"));
    }
    if (file) {
      if (!x.settings.fileWrites) x.fail(kErrInvalidArgument, "file writes are off for this run");
      Value f = file->eval(x);
      if (!f.isText() || f.str().empty())
        x.fail(kErrInvalidArgument, "SET TEXTMERGE TO needs a file name");
      // ADDITIVE appends to the file; without it, existing contents are lost as soon as the file
      // opens.
      std::FILE* fp = std::fopen(f.str().c_str(), additive ? "ab" : "wb");
      if (!fp) x.fail(kErrFileNotFound, f.str());
      m.file = fp;
      m.fileName = f.str();
    }
  }
  return Flow::Normal;
}

Flow TableStmt::exec(Interp& x) const {
  if (!x.tables) x.fail(kErrNoTableEngine, command);
  x.ensureFrame();
  ExecContext ctx(x);
  Error err;
  // Raised on both sides of the command, so expressions evaluated during it see a different number
  // from those before, and later ones another again. The second step comes before the result is
  // tested, as a failed command may have changed tables too.
  ++x.tableShape;
  bool ok = x.tables->execute(*this, ctx, err);
  ++x.tableShape;
  if (!ok) x.fail(std::move(err));
  return Flow::Normal;
}

}  // namespace host::lang
