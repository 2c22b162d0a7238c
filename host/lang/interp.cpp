// The interpreter core: activations and calls, variables, members, errors and parse caches.
#include "host/lang/interp.h"

#include <cstdio>
#include <typeinfo>

#include "host/core/class_table.h"
#include "host/core/text.h"
#include "host/lang/parser.h"
#include "host/lang/script_object.h"
#include "host/lang/template.h"

namespace host::lang {
namespace {

// Runs parsed script programs for one runtime: calls, name lookup, object building, text merge and
// errors. A call pushes an activation through ActivationScope, binds arguments to cells on the
// shared slot stack and hands the body to execBlock, whose Flow result says whether a RETURN left
// a value. Names resolve through slots first, then the scope chain, then the runtime's own
// variables. Failures go through fail, which adds the running position and throws ScriptError, so
// the scope objects must unwind in strict reverse order. Objects are built base class first and
// get their Init last.
struct LangExtension : RuntimeExtension {
  explicit LangExtension(Runtime& rt) : interp(rt) {}
  Interp interp;
};

// Limit for the code cache and for the template cache, each on its own; the expression cache
// allows four times as many, 2048.
constexpr size_t kCacheEntries = 512;

}  // namespace

Interp& interpOf(Runtime& rt) { return rt.extension<LangExtension>().interp; }

Interp::Interp(Runtime& r) : rt(r) {
  // The function-local static makes class registration run once per process, however many
  // interpreters are created.
  static const bool registered = (registerLanguageClasses(), true);
  (void)registered;
  slots_.reserve(1024);
  // Entry 0 is a base activation that no scope ever pops, so cur_ is never null and locate() can
  // read it even when no routine runs. The first ActivationScope takes entry 1.
  stack_.push_back(std::make_unique<Activation>());
  cur_ = stack_[0].get();
}

Interp::~Interp() {
  if (merge.file) std::fclose(merge.file);
}

// Takes the next activation, reusing one from an earlier call at the same depth, so the fields set
// here must cover what that call may have left. The depth check comes before any change: a
// constructor that throws gets no destructor call, and nothing would undo a raised depth_.
ActivationScope::ActivationScope(Interp& interp, const Routine* r, const Program* p)
    : x(interp), saved(interp.cur_), savedSlots(interp.slots_.size()) {
  // One limit for every nesting: routine calls, and code, expressions and templates run from
  // native code that running code called (a page that expands itself ends here, not in a crash).
  if (x.depth_ >= size_t(x.settings.maxCallDepth))
    x.fail(kErrCallDepth, std::to_string(x.settings.maxCallDepth));
  if (++x.depth_ >= x.stack_.size()) x.stack_.push_back(std::make_unique<Activation>());
  // Activations are held by unique_ptr, so this reference, and the scopeParent pointers of inner
  // code, stay valid when stack_ grows.
  Activation& a = *x.stack_[x.depth_];
  a.routine = r;
  a.program = p;
  // Taken before the new slots are added. With 12 slots in use and a routine of 3 names, slotBase
  // is 12 and slot 2 is slots_[14]. The added slots are null references, which lookup treats as
  // not yet a local.
  a.slotBase = x.slots_.size();
  a.args = nullptr;
  a.pcount = 0;
  a.self.reset();
  a.selfScript = nullptr;
  a.cls = nullptr;
  a.line = 0;
  a.scopeParent = nullptr;
  a.routineCall = false;
  a.ownsFrame = false;
  // with and returnValue were reset when the activation was last left.
  if (r)
    for (size_t i = r->slotNames.size(); i > 0; --i) x.slots_.emplace_back();
  x.cur_ = &a;
}

ActivationScope::~ActivationScope() {
  Activation& a = *x.cur_;
  // Matches the frame that ensureFrame may have pushed during the call; routines that never needed
  // one have nothing to pop.
  if (a.ownsFrame) {
    x.rt.popFrame();
    a.ownsFrame = false;
  }
  a.self.reset();
  a.selfScript = nullptr;
  a.with.clear();
  // A value RETURN left behind (an error after it) must not keep an object alive.
  if (!a.returnValue.isLogical()) a.returnValue = Value(true);
  // One cell at a time off the stack, so that Destroy events run by releasing a value find the
  // slot stack consistent (they may call routines that push slots of their own). Cells nothing
  // else holds go back to the pool, cleared.
  while (x.slots_.size() > savedSlots) {
    // The reference is moved out before pop_back so that the cell's value is released after the
    // slot is gone. A count of 1 means no by-reference argument or other holder still uses the
    // cell, so it can be given to a later call.
    VariableRef c = std::move(x.slots_.back());
    x.slots_.pop_back();
    if (c && c->refCount() == 1 && x.freeCells_.size() < 256) {
      c->value = Value();
      x.freeCells_.push_back(std::move(c));
    }
  }
  // Restored last. Until here, code run by releasing values still nests above this activation and
  // cannot reuse it.
  x.cur_ = saved;
  --x.depth_;
}

// A new run may follow work area changes made by the host, so field sites must resolve anew. Only
// the outermost guard arms the deadline, and only it disarms it, so nested runs share the time
// that is left.
Interp::RunGuard::RunGuard(Interp& interp) : x(interp), outer(interp.runNesting_++ == 0) {
  ++x.tableShape;
  if (outer) x.armDeadline();
}

Interp::RunGuard::~RunGuard() {
  --x.runNesting_;
  if (outer) x.hasDeadline_ = false;
}

// Picks the earlier of the time budget, counted from now, and the request's fixed deadline. With a
// budget of 5000 ms and 2000 ms left of the request, the request's deadline wins. With neither
// limit set, hasDeadline_ stays false.
void Interp::armDeadline() {
  hasDeadline_ = false;
  if (settings.timeBudget.count() > 0) {
    hasDeadline_ = true;
    deadline_ = std::chrono::steady_clock::now() + settings.timeBudget;
  }
  if (requestLimit_.count() > 0 && (!hasDeadline_ || requestDeadline_ < deadline_)) {
    hasDeadline_ = true;
    deadline_ = requestDeadline_;
  }
}

// A zero or negative limit clears the request limit. During a run the deadline is armed again at
// once, which also restarts the time budget from now.
void Interp::setRequestTimeLimit(std::chrono::milliseconds limit) {
  requestLimit_ = limit.count() > 0 ? limit : std::chrono::milliseconds(0);
  requestDeadline_ = std::chrono::steady_clock::now() + requestLimit_;
  if (runNesting_ > 0) armDeadline();
}

// Cancellation is tested first because it applies even when no deadline is armed. The request
// limit is reported in seconds, so 1500 ms appears as 1.5, while the time budget is reported in
// milliseconds.
void Interp::checkDeadline() {
  if (runsCancelled()) fail(kErrRunCancelled);
  const auto now = std::chrono::steady_clock::now();
  if (!hasDeadline_ || now <= deadline_) return;
  // The request's limit holds on: CATCH code or an outer page that goes on is cut off as well.
  if (requestLimit_.count() > 0 && now > requestDeadline_) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", double(requestLimit_.count()) / 1000);
    fail(kErrRequestTime, seconds);
  }
  hasDeadline_ = false;  // let CATCH and FINALLY code run to report it
  fail(kErrTimeBudget, std::to_string(settings.timeBudget.count()));
}

void Interp::pushFrameFor(Activation& a) {
  rt.pushFrame(a.routine ? std::string_view(a.routine->written) : std::string_view("(code)"));
  a.ownsFrame = true;
}

// The line is stored before each statement runs, since locate() reads it when the statement fails.
// A flow other than Normal ends the block and goes up to the enclosing statement or call, which
// decides what it means.
Flow Interp::execBlock(const Block& b) {
  for (const StmtPtr& s : b) {
    cur_->line = s->line;
    Flow f = s->exec(*this);
    if (f != Flow::Normal) return f;
  }
  return Flow::Normal;
}

// Binds the arguments to the routine's parameter slots and runs its body. The values are moved out
// of args, so the caller cannot read them afterwards. A body that ends without RETURN yields true.
Value Interp::callRoutine(const Routine& r, std::vector<ArgValue>& args, Ref<Object> self,
                          const ScriptClass* cls) {
  if (depth_ >= size_t(settings.maxCallDepth))
    fail(kErrCallDepth, std::to_string(settings.maxCallDepth));
  // A pending deadline or cancellation is checked on each call, in addition to the check tick()
  // makes once per 1024 ticks.
  if (hasDeadline_ || runsCancelled()) checkDeadline();
  // Extra arguments are an error only for a routine that declares parameters here. One with an
  // empty list accepts any number, and they stay reachable through a.args and a.pcount.
  if (args.size() > r.params.size() && !r.params.empty()) fail(kErrTooManyArguments, r.written);
  ActivationScope scope(*this, &r, r.program);
  Activation& a = scope.act();
  a.routineCall = true;
  a.args = &args;
  a.pcount = int(args.size());
  a.self = std::move(self);
  // A method of a script class always runs on a script object.
  a.selfScript = cls || (a.self && isScriptObject(*a.self))
                     ? static_cast<ScriptObject*>(a.self.get())
                     : nullptr;
  a.cls = cls;
  for (size_t i = 0; i < r.params.size(); ++i) {
    VariableRef& s = slot(r.params[i].second);
    // A by-reference argument puts the caller's own cell into the slot, so assignments in the
    // routine change the caller's variable. Other parameters get a cell of their own: with 3
    // parameters and 1 argument, the last two start as fresh cells.
    if (i < args.size() && args[i].ref) {
      s = args[i].ref;
    } else {
      s = newCell();
      if (i < args.size()) s->value = std::move(args[i].value);
    }
  }
  // The result is moved out before the scope's destructor runs, so the reset of returnValue there
  // does not affect it.
  if (execBlock(r.body) == Flow::Return) return std::move(a.returnValue);
  return Value(true);
}

// The caller must have checked canBind first: the cells array has room for kBoundArgs arguments
// and the loop does not test for more.
Value Interp::callBound(const Routine& r, const std::vector<Arg>& args, Ref<Object> self,
                        const ScriptClass* cls) {
  VariableRef cells[kBoundArgs];
  const size_t n = args.size();
  for (size_t i = 0; i < n; ++i) {
    cells[i] = newCell();
    // Evaluated before the new activation is pushed, so names in the arguments resolve in the
    // caller's scope and errors carry the caller's line.
    cells[i]->value = args[i].expr->eval(*this);
  }
  if (depth_ >= size_t(settings.maxCallDepth))
    fail(kErrCallDepth, std::to_string(settings.maxCallDepth));
  if (hasDeadline_ || runsCancelled()) checkDeadline();
  ActivationScope scope(*this, &r, r.program);
  Activation& a = scope.act();
  a.routineCall = true;
  a.pcount = int(n);
  a.self = std::move(self);
  a.selfScript = cls || (a.self && isScriptObject(*a.self))
                     ? static_cast<ScriptObject*>(a.self.get())
                     : nullptr;
  a.cls = cls;
  for (size_t i = 0; i < r.params.size(); ++i)
    slot(r.params[i].second) = i < n ? std::move(cells[i]) : newCell();
  if (execBlock(r.body) == Flow::Return) return std::move(a.returnValue);
  return Value(true);
}

Value Interp::runMain(const std::shared_ptr<Program>& p, std::vector<ArgValue>& args,
                      bool callerScope) {
  // Registered before the main code runs, so that this code can already create the program's
  // classes.
  registerProgram(p);
  if (callerScope) {
    // Must be read before the scope is made, because the scope replaces cur_.
    Activation* parent = cur_;
    ActivationScope scope(*this, &p->main, p.get());
    Activation& a = scope.act();
    // Links the code to its caller: lookups go on to the caller's locals. As routineCall stays
    // false, ensureFrame walks up this link and new private variables land in the frame of the
    // routine at the end of the chain.
    a.scopeParent = parent;
    a.args = &args;
    a.pcount = int(args.size());
    if (parent) {
      a.self = parent->self;
      a.selfScript = parent->selfScript;
      a.cls = parent->cls;
      a.with = parent->with;
    }
    if (execBlock(p->main.body) == Flow::Return) return std::move(a.returnValue);
    return Value(true);
  }
  return callRoutine(p->main, args, nullptr, nullptr);
}

// A class name defined again replaces the earlier entry for later lookups. Each entry holds its
// program, because cls is a raw pointer into it.
void Interp::registerProgram(const std::shared_ptr<Program>& p) {
  if (p->classes.empty() && p->routines.empty()) return;
  for (const auto& [name, cls] : p->classes) classes[name] = ClassEntry{cls.get(), p};
  for (const auto& kept : programs)
    if (kept == p) return;
  programs.push_back(p);
  // Keeps the newest 256 programs for routine lookup: the 257th drops the oldest. Classes of a
  // dropped program remain usable through their ClassEntry.
  if (programs.size() > 256) programs.erase(programs.begin());
  ++generation;
}

// The nearest definition wins: programs along the scope chain, then libraries in list order, then
// registered programs from newest to oldest.
const Routine* Interp::findRoutine(std::string_view name) {
  for (Activation* a = cur_; a; a = a->scopeParent) {
    if (a->program) {
      auto it = a->program->routines.find(name);
      if (it != a->program->routines.end()) return it->second.get();
    }
  }
  for (const Library& l : libraries) {
    auto it = l.program->routines.find(name);
    if (it != l.program->routines.end()) return it->second.get();
  }
  for (auto it = programs.rbegin(); it != programs.rend(); ++it) {
    auto r = (*it)->routines.find(name);
    if (r != (*it)->routines.end()) return r->second.get();
  }
  return nullptr;
}

// --- variables ---------------------------------------------------------------------------

Variable* Interp::lookupDynamic(std::string_view name) {
  for (Activation* a = cur_; a; a = a->scopeParent) {
    if (!a->routine) continue;
    int s = a->routine->slotOf(name);
    if (s >= 0) {
      VariableRef& r = slots_[a->slotBase + size_t(s)];
      if (r) return r.get();
    }
  }
  return rt.find(name);
}

// Changes the variable the name resolves to, or creates a private one. The text length is checked
// first, so a value that is too long leaves the variable as it was.
void Interp::assign(std::string_view name, int s, Value v) {
  if (v.isText()) checkText(v.str().size());
  if (Variable* var = lookup(name, s)) {
    var->value = std::move(v);
    return;
  }
  // Without this the new private variable would be declared in the frame of an outer routine and
  // outlive this one.
  ensureFrame();
  rt.declarePrivate(name).value = std::move(v);
}

Value Interp::readName(const NameExpr& n) {
  // A field of the current work area hides a variable of the same name, unless the name was
  // written with the prefix that sets mdot.
  if (!n.mdot && tables) {
    Value f;
    if (tables->readField(n.name, n.field, tableShape, f)) return f;
  }
  Variable* v = lookup(n.name, n.slot);
  if (!v) fail(kErrVariableNotFound, n.name);
  // An array's name read as a plain value gives its first element.
  if (v->value.isArray()) {
    const Value* first = v->value.array()->at(1);
    return first ? *first : Value();
  }
  return v->value;
}

Ref<Array> Interp::arrayOf(std::string_view name, int s) {
  Variable* v = lookup(name, s);
  return v ? v->value.array() : Ref<Array>();
}

Ref<Array> Interp::makeArray(std::string_view name, int s, size_t rows, size_t cols) {
  // Zero columns means a one-dimensional array: 10 rows and 0 columns count as 10 elements, 10
  // rows and 3 columns as 30.
  checkArray(rows * (cols ? cols : 1));
  Variable* v = lookup(name, s);
  if (!v) {
    ensureFrame();
    v = &rt.declarePrivate(name);
  }
  Ref<Array> a = v->value.array();
  if (!a) {
    a = make<Array>(rows, cols);
    if (a->rows() != rows) fail(kErrArrayTooLarge, std::to_string(settings.maxArrayElements));
    v->value = Value(a);
  } else if (!a->dimension(rows, cols)) {
    // An existing array is resized in place rather than replaced, so other references to the same
    // array see its new shape.
    fail(kErrArrayTooLarge, std::to_string(settings.maxArrayElements));
  }
  return a;
}

// --- values ------------------------------------------------------------------------------

bool Interp::truth(const Value& v, const char*) {
  if (v.isLogical()) return v.logical();
  if (v.isNull()) return false;
  fail(kErrTypeMismatch);
}

Value* Interp::elementSlot(const Ref<Array>& a, std::span<const Value> index) {
  auto num = [&](const Value& v) -> size_t {
    if (!v.isNumber()) fail(kErrTypeMismatch);
    double d = v.number();
    // Subscripts start at 1 and fractions are cut off after the check: 2.9 selects element 2,
    // while 0.5 fails. The upper bound keeps the conversion to size_t in range.
    if (d < 1 || d > 1e12) fail(kErrSubscript);
    return size_t(d);
  };
  Value* p = nullptr;
  if (index.size() == 1)
    p = a->at(num(index[0]));
  else if (index.size() == 2)
    p = a->at(num(index[0]), num(index[1]));
  else
    fail(kErrSubscript);
  if (!p) fail(kErrSubscript);
  return p;
}

Value Interp::element(const Ref<Array>& a, std::span<const Value> index) {
  return *elementSlot(a, index);
}

void Interp::checkText(size_t length) {
  if (length > settings.maxTextLength)
    fail(kErrTextTooLong, std::to_string(settings.maxTextLength));
}

void Interp::checkArray(size_t elements) {
  if (elements > settings.maxArrayElements || elements > Array::kMaxElements)
    fail(kErrArrayTooLarge, std::to_string(settings.maxArrayElements));
}

// --- objects -----------------------------------------------------------------------------

namespace {
// The local reference ends on return, so the result is valid only while base still holds the
// object.
Object& requireObject(Interp& x, const Value& base, std::string_view written) {
  Ref<Object> o = base.object();
  if (!o) x.fail(kErrNotObject, written);
  return *o;
}
}  // namespace

Value Interp::getMember(const Value& base, std::string_view name, std::string_view written) {
  Object& o = requireObject(*this, base, written);
  Value out;
  ++tableShape;  // native members may open or select work areas
  if (!o.getProperty(name, out)) fail(kErrMemberNotFound, upper(written));
  return out;
}

void Interp::setMember(const Value& base, std::string_view name, std::string_view written,
                       const Value& v) {
  Object& o = requireObject(*this, base, written);
  Error err;
  ++tableShape;
  switch (o.setProperty(name, v, &err)) {
    case CallStatus::Ok:
      return;
    case CallStatus::NoSuchMember:
      fail(kErrMemberNotFound, upper(written));
    case CallStatus::Failed:
      fail(std::move(err));
  }
}

Value Interp::callMethod(const Value& base, std::string_view name, std::string_view written,
                         std::vector<ArgValue>& args) {
  // Holds the object for the whole call, since the method may release the variable it was called
  // through.
  Ref<Object> keep = base.object();
  if (!keep) fail(kErrNotObject, written);
  Object& o = *keep;
  if (isScriptObject(o)) {
    auto& so = static_cast<ScriptObject&>(o);
    const ScriptClass* owner = nullptr;
    if (const Routine* r = so.findMethod(name, 0, &owner))
      return callRoutine(*r, args, keep, owner);
  }
  std::vector<Value> plain;
  plain.reserve(args.size());
  // Native methods get plain values, so by-reference arguments are passed as copies and written
  // back at the end. The write-back comes after the failure checks: a failed call leaves the
  // caller's variables unchanged by it.
  for (ArgValue& a : args) plain.push_back(a.ref ? a.ref->value : std::move(a.value));
  Value result;
  Error err;
  // The native method may run script code or report an error, and needs this routine's frame and
  // line in place for that.
  ensureFrame();
  rt.frame().line = cur_->line;
  CallStatus st = o.callMethod(name, plain, result, &err);
  ++tableShape;
  // The pending error is taken in any case so that it cannot surface in a later call. It turns a
  // successful status into a failure, but does not replace an error the method returned itself.
  if (rt.hasPending()) {
    Error p = rt.takePending();
    if (st == CallStatus::Ok) st = CallStatus::Failed, err = std::move(p);
  }
  if (st == CallStatus::NoSuchMember) fail(kErrMemberNotFound, upper(written));
  if (st == CallStatus::Failed) fail(std::move(err));
  for (size_t i = 0; i < args.size(); ++i)
    if (args[i].ref) args[i].ref->value = std::move(plain[i]);
  return result;
}

Ref<Object> Interp::createObject(std::string_view className, std::span<Value> args) {
  std::string key = upper(className);
  // Script classes are looked up first, so one can take the name of a native class. A null result
  // means an Init refused; other failures are thrown.
  auto it = classes.find(key);
  if (it == classes.end()) {
    Error err;
    Ref<Object> o = host::createObject(className, args, &err);
    ++tableShape;
    if (!o) {
      if (err.number == kErrFileNotFound) fail(kErrClassNotFound, key);
      if (err.number == 0) return {};  // Init returned .F.
      fail(std::move(err));
    }
    return o;
  }
  Ref<ScriptObject> obj = makeScriptObject({}, {}, key);
  if (!obj || !initScriptObject(*obj, args)) return {};
  return obj;
}

// A script object without its Init run: the chain (`first`, when given, then the script classes
// from `baseKey` down to a native base), the properties base class first, then the ADD OBJECT
// members, each made, added to its container and initialised. Null when a member's Init
// refused.
Ref<ScriptObject> Interp::makeScriptObject(std::vector<const ScriptClass*> chain,
                                           std::vector<std::shared_ptr<Program>> keep,
                                           const std::string& baseKey) {
  const ClassInfo* nativeInfo = nullptr;
  std::string next = baseKey;
  for (;;) {
    auto c = classes.find(next);
    if (c == classes.end()) {
      nativeInfo = ClassTable::global().find(next);
      if (!nativeInfo) fail(kErrClassNotFound, next);
      break;
    }
    // Stops endless descent. If A is based on B and B on A, the chain holds A and B when A comes
    // up again, and the call fails.
    for (const ScriptClass* seen : chain)
      if (seen == c->second.cls) fail(kErrClassNotFound, next + " (circular base)");
    chain.push_back(c->second.cls);
    // keep runs parallel to chain: keep[i] is the program that owns chain[i]. Both run from the
    // most derived class to the base.
    keep.push_back(c->second.program);
    next = c->second.cls->baseName;
  }
  Ref<Object> native;
  // These three bases need no native object behind the script object; native stays null for them.
  if (!iequals(nativeInfo->name(), "Custom") && !iequals(nativeInfo->name(), "Empty") &&
      !iequals(nativeInfo->name(), "Object")) {
    if (!nativeInfo->creatable()) fail(kErrInvalidArgument, nativeInfo->name());
    native = nativeInfo->construct();
  }
  Ref<ScriptObject> obj = make<ScriptObject>(chain, keep, native);
  // Property values, base class first, evaluated with THIS set.
  for (size_t i = chain.size(); i-- > 0;) {
    const ScriptClass* cls = chain[i];
    ActivationScope scope(*this, nullptr, cls->program);
    scope.act().self = obj;
    scope.act().selfScript = obj.get();
    for (const auto& p : cls->properties) {
      Value v = p.value->eval(*this);
      // A property the native base knows is set on the native object, unless the script object
      // already has its own property of that name.
      if (!obj->dynamicProperties().find(p.name) && native && native->hasProperty(p.name)) {
        Error err;
        if (native->setProperty(p.name, v, &err) == CallStatus::Failed) fail(std::move(err));
      } else {
        obj->dynamicProperties().set(p.name, std::move(v));
      }
    }
  }
  for (size_t i = chain.size(); i-- > 0;)
    for (const ScriptClass::Member& m : chain[i]->members)
      if (!addScriptMember(*obj, m, keep[i], chain, keep, i)) return {};
  // A subclass's member.event methods must name a member of a class it is based on.
  for (size_t j = 0; j < chain.size(); ++j) {
    for (const auto& [path, over] : chain[j]->memberOverrides) {
      // An override is valid only for a member defined further down the chain, that is at a higher
      // index than the overriding class.
      bool found = false;
      for (size_t k = j + 1; k < chain.size() && !found; ++k)
        for (const ScriptClass::Member& m : chain[k]->members)
          found = found || m.fullName() == path;
      if (!found) fail(kErrMemberNotFound, path + " (no member of that name for its methods)");
    }
  }
  return obj;
}

// ADD OBJECT: the member is made with its properties, joins its container (the object itself
// or, for a dotted name, the member the path names) and then runs its Init.
bool Interp::addScriptMember(ScriptObject& container, const ScriptClass::Member& m,
                             const std::shared_ptr<Program>& program,
                             const std::vector<const ScriptClass*>& containerChain,
                             const std::vector<std::shared_ptr<Program>>& containerKeep,
                             size_t definedAt) {
  // The member's class, behind the methods that subclasses of the defining class give it.
  std::vector<const ScriptClass*> first;
  std::vector<std::shared_ptr<Program>> firstKeep;
  // Collects overrides from the classes more derived than the defining one. For a chain C, B, A
  // with the member defined in A, definedAt is 2, so C's methods come first, then B's, then the
  // member's own class.
  for (size_t j = 0; j < definedAt; ++j) {
    auto over = containerChain[j]->memberOverrides.find(m.fullName());
    if (over == containerChain[j]->memberOverrides.end()) continue;
    first.push_back(over->second.get());
    firstKeep.push_back(containerKeep[j]);
  }
  first.push_back(m.cls.get());
  firstKeep.push_back(program);
  Ref<ScriptObject> child =
      makeScriptObject(std::move(first), std::move(firstKeep), m.cls->baseName);
  if (!child) return false;
  Ref<Object> parent(&container);
  size_t from = 0;
  // Follows the dotted path one name at a time. An empty path leaves the container itself as the
  // parent.
  while (from < m.path.size()) {
    size_t dot = m.path.find('.', from);
    std::string part =
        m.path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    from = dot == std::string::npos ? m.path.size() : dot + 1;
    Value v;
    if (!parent->getProperty(part, v) || !v.isObject()) fail(kErrMemberNotFound, part);
    parent = v.object();
  }
  Error err;
  // The last part of the written name. Without a dot, rfind gives npos, and npos + 1 wraps to 0,
  // so the whole name is kept.
  std::string written = m.written.substr(m.written.rfind('.') + 1);
  if (!parent->addMember(written, Ref<Object>(child), err)) fail(std::move(err));
  return initScriptObject(*child, {});
}

// Runs the Init of a script object (its own or its native base's); false when it refused.
bool Interp::initScriptObject(ScriptObject& obj, std::span<Value> args) {
  const ScriptClass* owner = nullptr;
  Value result(true);
  // Keeps the object alive if its Init drops other references to it.
  Ref<ScriptObject> keep(&obj);
  if (const Routine* init = obj.findMethod("INIT", 0, &owner)) {
    std::vector<ArgValue> av;
    for (Value& a : args) av.push_back({a, {}});
    result = callRoutine(*init, av, keep, owner);
  } else if (obj.native() && obj.native()->hasMethod("Init")) {
    Error err;
    if (!runInit(*obj.native(), args, &err)) {
      if (err.number) fail(std::move(err));
      return false;
    }
  }
  // Only a logical false refuses; a number, text or null returned by Init lets the object stand.
  return !(result.isLogical() && !result.logical());
}

Value Interp::doDefault(std::vector<ArgValue>& args) {
  Activation& a = *cur_;
  if (!a.self || !a.routine || !isScriptObject(*a.self))
    fail(kErrInvalidArgument, "DODEFAULT outside of a method");
  auto& so = static_cast<ScriptObject&>(*a.self);
  // The search starts just behind the class whose method is running. In a chain Sub, Mid, Base
  // with Mid running, its index is 1 and the search begins at 2. When no script class has the
  // method, the native base is tried, and without one the result is true.
  size_t from = so.indexOf(a.cls) + 1;
  const ScriptClass* owner = nullptr;
  if (const Routine* r = so.findMethod(a.routine->name, from, &owner))
    return callRoutine(*r, args, a.self, owner);
  if (so.native() && so.native()->hasMethod(a.routine->name)) {
    Value base{so.native()};
    return callMethod(base, a.routine->name, a.routine->written, args);
  }
  return Value(true);
}

// Looks for DESTROY from cls on towards the base. A script error in the event is caught and
// dropped, as the release has no script caller to hand it to.
void Interp::runDestroy(Object& o, const ScriptClass* cls) {
  auto& so = static_cast<ScriptObject&>(o);
  const ScriptClass* owner = nullptr;
  const Routine* r = so.findMethod("DESTROY", so.indexOf(cls), &owner);
  if (!r) return;
  std::vector<ArgValue> none;
  Error ignored;
  // The object is being released: THIS is a plain pointer reference for the event's duration.
  guarded(ignored, [&] { callRoutine(*r, none, Ref<Object>(&o), owner); });
}

// The pool is used as a stack: a call nested in an argument takes the next list. The lists are
// held by pointer, so the reference stays valid when the pool grows.
Interp::ArgBuffer::ArgBuffer(Interp& interp)
    : x(interp), args([&]() -> std::vector<ArgValue>& {
        if (interp.argTop_ == interp.argPool_.size())
          interp.argPool_.push_back(std::make_unique<std::vector<ArgValue>>());
        return *interp.argPool_[interp.argTop_++];
      }()) {}

Interp::ArgBuffer::~ArgBuffer() {
  // Cleared before the list is given back, because releasing a value can run a Destroy event that
  // takes buffers itself.
  args.clear();
  --x.argTop_;
}

void Interp::evalArgs(const std::vector<Arg>& in, std::vector<ArgValue>& out) {
  out.clear();
  if (out.capacity() < in.size()) out.reserve(in.size());
  for (const Arg& a : in) {
    // An omitted argument still adds an empty entry, so later arguments keep their positions.
    ArgValue& av = out.emplace_back();
    if (a.byRef) {
      Variable* v = lookup(a.name, a.slot);
      if (!v) fail(kErrVariableNotFound, a.name);
      // Either way av.ref shares the variable's cell, whether that is a local slot of this routine
      // or a variable found further out.
      if (a.slot >= 0 && slot(a.slot).get() == v)
        av.ref = slot(a.slot);
      else
        av.ref = VariableRef(v);
    } else if (a.expr) {
      av.value = a.expr->eval(*this);
    }
  }
}

// --- text merge --------------------------------------------------------------------------

std::string Interp::mergeFields(const MergeText& m) {
  if (m.open != merge.open || m.close != merge.close) {
    // Delimiters changed since the text was split: split it again with the current pair.
    m.segments.clear();
    m.hasFields = false;
    m.open = merge.open;
    m.close = merge.close;
    std::string_view s = m.raw;
    size_t i = 0;
    std::string lit;
    // With an empty delimiter the text stays one literal. For "Hi <<name>>!" the markers are found
    // at 3 and 9, the expression is the 4 characters from 5, and i moves on to 11, leaving "!" as
    // the last literal. An opening marker without a closing one is kept as text.
    while (!merge.open.empty() && !merge.close.empty()) {
      size_t o = s.find(merge.open, i);
      if (o == std::string_view::npos) break;
      size_t c = s.find(merge.close, o + merge.open.size());
      if (c == std::string_view::npos) break;
      Error err;
      ExprPtr e = parseExpression(s.substr(o + merge.open.size(), c - o - merge.open.size()), err);
      if (!e) fail(std::move(err));
      lit.append(s.substr(i, o - i));
      m.segments.push_back({std::move(lit), nullptr});
      lit.clear();
      m.segments.push_back({std::string(), std::move(e)});
      m.hasFields = true;
      i = c + merge.close.size();
    }
    lit.append(s.substr(i));
    m.segments.push_back({std::move(lit), nullptr});
  }
  if (!m.hasFields) return m.raw;
  std::string out;
  out.reserve(m.raw.size() + 16);
  for (const auto& seg : m.segments) {
    if (seg.expr)
      out += displayText(seg.expr->eval(*this));
    else
      out += seg.literal;
  }
  checkText(out.size());
  return out;
}

// A merge target takes precedence over the file, and with neither the text is dropped. A short
// write is only recorded in the merge state, so the script runs on.
void Interp::emitMerge(std::string_view text) {
  if (mergeTarget) {
    checkText(mergeTarget->size() + text.size());
    mergeTarget->append(text);
  } else if (merge.file) {
    if (std::fwrite(text.data(), 1, text.size(), merge.file) != text.size())
      merge.writeFailed = true;
  }
}

void Interp::print(std::string_view text) {
  if (output) output(text);
}

// --- errors ------------------------------------------------------------------------------

Error Interp::locate(Error e) {
  if (e.line == 0 && cur_->line) {
    e.line = cur_->line;
    if (e.code.empty() && cur_->program) e.code = cur_->program->lineText(cur_->line);
  }
  if (e.routine.empty() && cur_->routine) e.routine = cur_->routine->written;
  if (e.routine.empty()) e.routine = rt.frame().routine;
  return e;
}

void Interp::fail(int number, std::string_view detail) { fail(langError(number, detail)); }

void Interp::fail(Error e) { throw ScriptError{locate(std::move(e))}; }

Ref<Object> Interp::errorObject(const Error& e) {
  Ref<Object> o = make<Empty>();
  o->addProperty("ErrorNo", Value(e.number));
  o->addProperty("Message", Value(e.message));
  o->addProperty("Procedure", Value(e.routine));
  o->addProperty("LineNo", Value(e.line));
  o->addProperty("LineContents", Value(e.code));
  o->addProperty("Details", Value(e.details));
  o->addProperty("UserValue", Value(""));
  return o;
}

// --- caches ------------------------------------------------------------------------------

std::shared_ptr<Program> Interp::compileCached(std::string_view code, Error& err) {
  std::string key(code);
  auto it = codeCache_.find(key);
  if (it != codeCache_.end()) return it->second;
  auto p = parseSource(code, "(code)", err);
  if (!p) return nullptr;
  if (codeCache_.size() >= kCacheEntries) codeCache_.clear();
  codeCache_.emplace(std::move(key), p);
  return p;
}

// Kept apart from compileCached because the same text gives a different program when parsed as a
// template.
std::shared_ptr<Program> Interp::templateCached(std::string_view text, Error& err) {
  std::string key(text);
  auto it = templateCache_.find(key);
  if (it != templateCache_.end()) return it->second;
  auto p = parseTemplate(text, err);
  if (!p) return nullptr;
  if (templateCache_.size() >= kCacheEntries) templateCache_.clear();
  templateCache_.emplace(std::move(key), p);
  return p;
}

std::shared_ptr<const Expr> Interp::expressionCached(std::string_view text, Error& err) {
  std::string key(text);
  auto it = exprCache_.find(key);
  if (it != exprCache_.end()) return it->second;
  ExprPtr e = parseExpression(text, err);
  if (!e) return nullptr;
  if (exprCache_.size() >= kCacheEntries * 4) exprCache_.clear();
  std::shared_ptr<const Expr> shared(std::move(e));
  exprCache_.emplace(std::move(key), shared);
  return shared;
}

std::string displayText(const Value& v) { return v.text(); }

}  // namespace host::lang
