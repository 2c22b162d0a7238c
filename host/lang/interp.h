// The interpreter of the host script language (internal to host/lang; other components use
// host/lang/lang.h).
//
// One Interp per runtime, kept in the language's runtime extension. Activations of script
// routines keep their locals in slots of one shared stack; private and public variables live in
// the runtime's frames. Failures inside are thrown as ScriptError and turned into host errors at
// the public operations and at TRY.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/core/array.h"
#include "host/core/error.h"
#include "host/core/object.h"
#include "host/core/runtime.h"
#include "host/lang/ast.h"
#include "host/lang/lang.h"
#include "host/lang/lang_errors.h"
#include "host/lang/saturating.h"
#include "host/lang/table_provider.h"

namespace host::lang {

class ScriptObject;

struct ScriptError {
  Error error;
};

// An argument as a routine receives it: a value, or the caller's variable cell for @x.
struct ArgValue {
  Value value;
  VariableRef ref;
};

struct Activation {
  const Routine* routine = nullptr;
  const Program* program = nullptr;
  size_t slotBase = 0;
  std::vector<ArgValue>* args = nullptr;
  int pcount = 0;
  Ref<Object> self;
  ScriptObject* selfScript = nullptr;  // self, when it is a script object
  const ScriptClass* cls = nullptr;    // the class whose method runs (for DODEFAULT)
  std::vector<Value> with;
  int line = 0;
  Activation* scopeParent = nullptr;  // code run in its caller's scope sees the caller's locals
  bool routineCall = false;  // made by callRoutine: may own a runtime frame for its privates
  bool ownsFrame = false;    // the runtime frame was pushed (on first need, see ensureFrame)
  Value returnValue{true};
};

struct Builtin {
  const char* name;
  int minArgs, maxArgs;
  void (*fn)(Interp& x, std::span<Value> args, Value& result);
  uint32_t arrayArgs = 0;  // bit i: argument i is an array, passed whole
  uint32_t outArrays = 0;  // bit i: argument i names an array the function (re)creates
  // The same function on plain numbers (type N), for a call whose arguments all are: no values
  // are built on the way. Only for functions with a fixed count of numeric arguments (at most
  // three) and a plain-number result.
  void (*num)(Interp& x, const Num* args, Num& result) = nullptr;
};

struct ClassEntry {
  const ScriptClass* cls = nullptr;
  std::shared_ptr<Program> program;
};

struct Library {
  std::string path;  // as loaded
  std::string key;   // upper-cased stem, for RELEASE PROCEDURE
  std::shared_ptr<Program> program;
};

struct TextMergeState {
  bool on = false;
  std::string open = "<<", close = ">>";
  std::FILE* file = nullptr;
  std::string fileName;
  bool noshow = false;
  // A write to the file fell short (a full disk, a file-size limit): the file is incomplete, and
  // closing it says so.
  bool writeFailed = false;
};

class Interp {
 public:
  explicit Interp(Runtime& rt);
  ~Interp();

  Runtime& rt;
  LanguageSettings settings;
  TableProvider* tables = nullptr;
  // Does the name mean a field of the current work area (through its site's memory)?
  bool nameIsField(const NameExpr& n) {
    return tables && !n.mdot && tables->hasField(n.name, n.field, tableShape);
  }
  std::function<void(std::string_view)> output;
  TextMergeState merge;
  std::string* mergeTarget = nullptr;  // template merger: where emitted text goes
  std::vector<Library> libraries;
  std::unordered_map<std::string, ClassEntry> classes;  // upper name
  std::vector<std::shared_ptr<Program>> programs;       // programs whose classes are registered
  uint64_t generation = 1;                              // bumped when routines may resolve anew
  // Bumped whenever work areas may have been opened, closed or selected (table statements and
  // functions, native code, each public operation): names' field sites resolve anew.
  uint64_t tableShape = 1;

  // --- running
  Flow execBlock(const Block& b);
  Value callRoutine(const Routine& r, std::vector<ArgValue>& args, Ref<Object> self,
                    const ScriptClass* cls);
  // The same for arguments written as values only (no @, none left out), at most as many as
  // the routine's parameters and no more than kBoundArgs: they are evaluated straight into the
  // parameters' cells, with no argument list. Not for routines with PARAMETERS statements.
  static constexpr size_t kBoundArgs = 4;
  static bool canBind(const Routine& r, const std::vector<Arg>& args) {
    if (r.readsArgList || args.size() > r.params.size() || args.size() > kBoundArgs) return false;
    for (const Arg& a : args)
      if (a.byRef || !a.expr) return false;
    return true;
  }
  Value callBound(const Routine& r, const std::vector<Arg>& args, Ref<Object> self,
                  const ScriptClass* cls);
  // Runs a program's main code in a new frame (files, DO) or in the caller's scope.
  Value runMain(const std::shared_ptr<Program>& p, std::vector<ArgValue>& args, bool callerScope);
  void registerProgram(const std::shared_ptr<Program>& p);
  const Routine* findRoutine(std::string_view upperName);
  Activation& current() { return *cur_; }
  // THIS of the running method, or nullptr.
  Object* self() {
    for (Activation* a = cur_; a; a = a->scopeParent)
      if (a->self) return a->self.get();
    return nullptr;
  }
  // THIS of the running method when it is a script object, or nullptr.
  ScriptObject* scriptSelf() {
    for (Activation* a = cur_; a; a = a->scopeParent)
      if (a->self) return a->selfScript;
    return nullptr;
  }
  Activation* currentOrNull() { return cur_; }
  void tick() {
    if ((++ticks_ & 1023) == 0 && (hasDeadline_ || runsCancelled())) checkDeadline();
  }
  void checkDeadline();
  // The request's time limit (0: none), from now; see setRequestTimeLimit.
  void setRequestTimeLimit(std::chrono::milliseconds limit);
  static bool runsCancelled() { return runsCancelled_.load(std::memory_order_relaxed); }
  static void cancelRuns() { runsCancelled_.store(true, std::memory_order_relaxed); }
  // Arms the time budget and the request's limit for an outermost run; nested runs keep the
  // outer deadline.
  struct RunGuard {
    Interp& x;
    bool outer;
    explicit RunGuard(Interp& interp);
    ~RunGuard();
  };

  // --- variables
  // The runtime frame of the running routine, pushed on first need: routines that only use
  // locals never touch the runtime's frame stack. Call before creating a private variable and
  // before handing control to native code (which may run code in the caller's scope).
  void ensureFrame() {
    Activation* a = cur_;
    while (a->scopeParent) a = a->scopeParent;
    if (a->routineCall && !a->ownsFrame) pushFrameFor(*a);
  }
  void pushFrameFor(Activation& a);
  // A fresh variable cell (.F.), reused from routines that returned when possible.
  VariableRef newCell() {
    if (freeCells_.empty()) return make<Variable>();
    VariableRef c = std::move(freeCells_.back());
    freeCells_.pop_back();
    return c;
  }
  VariableRef& slot(int s) { return slots_[cur_->slotBase + size_t(s)]; }
  Variable* lookup(std::string_view upperName, int s) {
    if (s >= 0) {
      if (VariableRef& r = slot(s)) return r.get();
    }
    return cur_->scopeParent ? lookupDynamic(upperName) : rt.find(upperName);
  }
  Variable* lookupDynamic(std::string_view upperName);
  void assign(std::string_view upperName, int slot, Value v);
  Value readName(const NameExpr& n);
  // The array a name holds, or null.
  Ref<Array> arrayOf(std::string_view upperName, int slot);
  // Creates or reuses a variable holding an array (DIMENSION and functions that fill arrays).
  Ref<Array> makeArray(std::string_view upperName, int slot, size_t rows, size_t cols);

  // --- values
  bool truth(const Value& v, const char* what);
  Value element(const Ref<Array>& a, std::span<const Value> index);
  Value* elementSlot(const Ref<Array>& a, std::span<const Value> index);
  void checkText(size_t length);
  void checkArray(size_t elements);

  // --- objects
  Value getMember(const Value& base, std::string_view name, std::string_view written);
  void setMember(const Value& base, std::string_view name, std::string_view written,
                 const Value& v);
  Value callMethod(const Value& base, std::string_view name, std::string_view written,
                   std::vector<ArgValue>& args);
  Ref<Object> createObject(std::string_view className, std::span<Value> args);
  // chain: script classes that come before baseKey's (a member's own classes), with their
  // programs in keep.
  Ref<ScriptObject> makeScriptObject(std::vector<const ScriptClass*> chain,
                                     std::vector<std::shared_ptr<Program>> keep,
                                     const std::string& baseKey);
  bool addScriptMember(ScriptObject& container, const ScriptClass::Member& m,
                       const std::shared_ptr<Program>& program,
                       const std::vector<const ScriptClass*>& containerChain,
                       const std::vector<std::shared_ptr<Program>>& containerKeep,
                       size_t definedAt);
  bool initScriptObject(ScriptObject& obj, std::span<Value> args);
  Value doDefault(std::vector<ArgValue>& args);
  void runDestroy(Object& o, const ScriptClass* cls);

  // --- arguments
  void evalArgs(const std::vector<Arg>& in, std::vector<ArgValue>& out);
  // A reusable argument list for the scope of one call (no allocation once warm).
  struct ArgBuffer {
    Interp& x;
    std::vector<ArgValue>& args;
    explicit ArgBuffer(Interp& interp);
    ~ArgBuffer();
  };

  // --- text merge
  std::string mergeFields(const MergeText& m);
  void emitMerge(std::string_view text);
  void print(std::string_view text);

  // --- errors
  [[noreturn]] void fail(int number, std::string_view detail = {});
  [[noreturn]] void fail(Error e);
  Error locate(Error e);  // fills routine, line and code from the running code

  // Makes a CATCH TO object of an error.
  Ref<Object> errorObject(const Error& e);

  // Parse caches: code run from memory, expressions and templates, by text.
  std::shared_ptr<Program> compileCached(std::string_view code, Error& err);
  std::shared_ptr<Program> templateCached(std::string_view text, Error& err);
  std::shared_ptr<const Expr> expressionCached(std::string_view text, Error& err);

 private:
  friend struct ActivationScope;
  std::vector<std::unique_ptr<std::vector<ArgValue>>> argPool_;
  size_t argTop_ = 0;
  std::vector<VariableRef> slots_;
  std::vector<VariableRef> freeCells_;
  std::vector<std::unique_ptr<Activation>> stack_;
  Activation* cur_ = nullptr;
  size_t depth_ = 0;
  uint64_t ticks_ = 0;
  bool hasDeadline_ = false;
  int runNesting_ = 0;
  std::chrono::steady_clock::time_point deadline_;
  // The request's limit, which unlike the time budget holds for every run until it is cleared.
  std::chrono::milliseconds requestLimit_{0};
  std::chrono::steady_clock::time_point requestDeadline_;
  void armDeadline();
  static inline std::atomic<bool> runsCancelled_{false};
  std::unordered_map<std::string, std::shared_ptr<Program>> codeCache_, templateCache_;
  std::unordered_map<std::string, std::shared_ptr<const Expr>> exprCache_;
};

// Pushes an activation for the scope.
struct ActivationScope {
  Interp& x;
  Activation* saved;
  size_t savedSlots;
  ActivationScope(Interp& interp, const Routine* r, const Program* p);
  ~ActivationScope();
  Activation& act() { return *x.cur_; }
};

// The interpreter of a runtime (created on first use).
Interp& interpOf(Runtime& rt);

// Runs f, turning a thrown ScriptError into a failed result with err set.
template <class F>
bool guarded(Error& err, F&& f) {
  try {
    f();
    return true;
  } catch (ScriptError& e) {
    err = std::move(e.error);
    return false;
  }
}

// The language's modulo: the result takes the divisor's sign.
double modulo(double l, double r);

// + - * / % of two plain numbers into out; false for other operators.
inline bool numericOp(Interp& x, Op op, const Num& a, const Num& b, Num& out) {
  int dec = std::max(a.dec, b.dec);
  switch (op) {
    case Op::Plus:
      out = {a.d + b.d, dec};
      return true;
    case Op::Minus:
      out = {a.d - b.d, dec};
      return true;
    case Op::Star:
      out = {a.d * b.d, dec};
      return true;
    case Op::Slash:
      if (b.d == 0) x.fail(kErrDivisionByZero);
      out = {a.d / b.d, std::max(dec, x.rt.settings().decimals)};
      return true;
    case Op::Percent:
      if (b.d == 0) x.fail(kErrDivisionByZero);
      out = {modulo(a.d, b.d), dec};
      return true;
    default:
      return false;
  }
}

// The value of a binary operator (+ - * / % ** and comparisons).
Value binaryOp(Interp& x, Op op, const Value& a, const Value& b);

// Loads a program from a source or compiled file (the compiled form when it is current).
std::shared_ptr<Program> loadProgramFile(Interp& x, const std::string& path, Error& err);

// Text form used by ?, text merge and TRANSFORM without picture.
std::string displayText(const Value& v);

}  // namespace host::lang
