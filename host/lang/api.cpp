// The public operations of the language (lang.h) and the loading of program files.
#include <filesystem>

#include "host/core/text.h"
#include "host/lang/compiler.h"
#include "host/lang/interp.h"
#include "host/lang/parser.h"
#include "host/lang/paths.h"

namespace host::lang {
namespace {

namespace fs = std::filesystem;

// Outermost-run bookkeeping shared by the public operations: the runtime made current, the
// time budget armed, the error located and recorded as the runtime's last error.
template <class F>
bool run(Runtime& rt, Error& err, F&& f) {
  // The scope and the guard both live until the function returns, so the error is recorded while
  // rt is still current. An operation's lambda reports failure by throwing, usually a ScriptError;
  // guarded turns that into err and a false result.
  RuntimeScope scope(rt);
  Interp& x = interpOf(rt);
  Interp::RunGuard guard(x);
  bool ok = guarded(err, [&] { f(x); });
  if (!ok) rt.setLastError(err);
  return ok;
}

// Strict comparison: equal times do not count as newer. A file whose time cannot be read makes the
// answer false, so the callers below then leave the compiled file as it is.
bool newer(const std::string& a, const std::string& b) {
  std::error_code e1, e2;
  auto ta = fs::last_write_time(a, e1), tb = fs::last_write_time(b, e2);
  return !e1 && !e2 && ta > tb;
}

}  // namespace

// Picks between source and compiled form, returning null with err set on failure. With no
// extension or .hcb the compiled file wins when there is one, and the source stands in when only
// that exists; .hsc insists on the source. With tools.hsc and tools.hcb both present, "tools"
// loads tools.hcb and "tools.hsc" parses the text.
std::shared_ptr<Program> loadProgramFile(Interp& x, const std::string& path, Error& err) {
  std::string ext = upper(justExt(path));
  bool known = ext.empty() || ext == "HSC" || ext == "HCB";
  // A file with another extension is taken as source text under exactly that name, with no search
  // for a compiled partner.
  if (!known) {
    auto found = findPath(path);
    std::string source;
    if (!found || !readFile(*found, source))
      return err = langError(kErrFileNotFound, path), nullptr;
    return parseSource(source, justFileName(*found), err);
  }
  std::string base = ext.empty() ? path : forceExt(path, "");
  auto src = findPath(base + ".hsc");
  auto cmp = findPath(base + ".hcb");
  bool dev = x.rt.settings().development;
  if (ext == "HSC" || (!cmp && src)) {
    if (!src) return err = langError(kErrFileNotFound, path), nullptr;
    // The source is parsed below in either case, so a failed refresh of the compiled file does not
    // matter here: an error in the text comes back from parseSource.
    if (dev && cmp && newer(*src, *cmp)) {
      Error ignored;
      compileFile(*src, ignored);
    }
    std::string source;
    if (!readFile(*src, source)) return err = langError(kErrFileNotFound, path), nullptr;
    return parseSource(source, justFileName(*src), err);
  }
  // Without a compiled file this point is reached only when the source is missing too, since the
  // branch above took the other cases.
  if (!cmp) return err = langError(kErrFileNotFound, path), nullptr;
  // Here the compiled file is what will run, so a failed compile has to stop the load; going on
  // would run code older than its source.
  if (dev && src && newer(*src, *cmp)) {
    if (!compileFile(*src, err)) return nullptr;
  }
  std::string bytes;
  if (!readFile(*cmp, bytes)) return err = langError(kErrFileNotFound, path), nullptr;
  return loadCompiled(bytes, justFileName(*cmp), err);
}

// Hands out the interpreter's own settings by reference, so changes act on it directly.
LanguageSettings& languageSettings(Runtime& rt) { return interpOf(rt).settings; }
void setRequestTimeLimit(Runtime& rt, std::chrono::milliseconds limit) {
  interpOf(rt).setRequestTimeLimit(limit);
}
void cancelAllRuns() { Interp::cancelRuns(); }
// Only the pointer is kept: the provider stays the caller's and must outlive its use here. With a
// null provider runRecordLoop fails with kErrNoTableEngine.
void setTableProvider(Runtime& rt, TableProvider* provider) { interpOf(rt).tables = provider; }
void setOutput(Runtime& rt, std::function<void(std::string_view)> sink) {
  interpOf(rt).output = std::move(sink);
}

// Evaluates in an activation of its own whose scopeParent is the current one, so that names are
// looked up from the caller's scope.
bool evaluate(Runtime& rt, std::string_view expr, Value& out, Error& err) {
  return run(rt, err, [&](Interp& x) {
    auto e = x.expressionCached(expr, err);
    if (!e) throw ScriptError{err};
    Activation* parent = &x.current();
    ActivationScope scope(x, nullptr, parent->program);
    scope.act().scopeParent = parent;
    out = e->eval(x);
    // An array result is reduced to its first element. The element is copied into a new Value
    // before out is overwritten, because out may be what keeps the array alive.
    if (out.isArray()) out = Value(*out.array()->at(1));
  });
}

// The expression is really evaluated, side effects included. One that fails gives 'U', and the
// failure is still recorded as the runtime's last error by run.
char typeOf(Runtime& rt, std::string_view expr) {
  Value v;
  Error err;
  if (!evaluate(rt, expr, v, err)) return 'U';
  return v.code();
}

bool runStatement(Runtime& rt, std::string_view statement, Error& err) {
  Value ignored;
  return runCode(rt, statement, ignored, err);
}

bool runCode(Runtime& rt, std::string_view code, Value& result, Error& err) {
  return run(rt, err, [&](Interp& x) {
    auto p = x.compileCached(code, err);
    if (!p) throw ScriptError{err};
    std::vector<ArgValue> none;
    result = x.runMain(p, none, true);
  });
}

// Arguments go by value: the second half of each ArgValue, the variable behind it, is left empty.
// Compare runFileByReference, which fills it.
bool runFile(Runtime& rt, const std::string& path, std::span<const Value> args, Value& result,
             Error& err) {
  return run(rt, err, [&](Interp& x) {
    auto p = loadProgramFile(x, path, err);
    if (!p) throw ScriptError{err};
    std::vector<ArgValue> av;
    for (const Value& a : args) av.push_back({a, {}});
    result = x.runMain(p, av, false);
  });
}

bool runFileByReference(Runtime& rt, const std::string& path, std::span<const VariableRef> args,
                        Value& result, Error& err) {
  return run(rt, err, [&](Interp& x) {
    auto p = loadProgramFile(x, path, err);
    if (!p) throw ScriptError{err};
    std::vector<ArgValue> av;
    // Passes the current value together with its cell, which ties the parameter to the caller's
    // variable. The cell is dereferenced here, so a VariableRef must not be null.
    for (const VariableRef& cell : args) av.push_back({cell->value, cell});
    result = x.runMain(p, av, false);
  });
}

// Classes are keyed by upper-case name. The generation moves on so that call sites in the syntax
// tree, which remember the methods they found, look them up again; the other release and load
// operations do so for the same reason.
bool releaseClass(Runtime& rt, std::string_view name) {
  Interp& x = interpOf(rt);
  auto it = x.classes.find(upper(name));
  if (it == x.classes.end()) return false;
  x.classes.erase(it);
  ++x.generation;
  return true;
}

// Compares stems without regard to case, so "Tools" releases programs named tools.hsc and
// TOOLS.hcb alike. The generation changes only if something was removed.
bool releaseProgram(Runtime& rt, std::string_view name) {
  Interp& x = interpOf(rt);
  const std::string key = upper(justStem(name));
  const size_t before = x.programs.size();
  std::erase_if(x.programs,
                [&](const std::shared_ptr<Program>& p) { return upper(justStem(p->name)) == key; });
  if (x.programs.size() == before) return false;
  ++x.generation;
  return true;
}

// The new program is loaded before the old entry with the same key is dropped, so a failed load
// leaves the earlier library in place. A reloaded library moves to the end of the list.
bool loadLibrary(Runtime& rt, const std::string& path, Error& err) {
  return run(rt, err, [&](Interp& x) {
    auto p = loadProgramFile(x, path, err);
    if (!p) throw ScriptError{err};
    std::string key = upper(justStem(path));
    for (auto it = x.libraries.begin(); it != x.libraries.end(); ++it) {
      if (it->key == key) {
        x.libraries.erase(it);
        break;
      }
    }
    x.libraries.push_back(Library{path, key, p});
    // A class name already registered now points to this library's class. Each entry holds the
    // program as well as the raw class pointer, since the program owns the class.
    for (const auto& [name, cls] : p->classes) x.classes[name] = ClassEntry{cls.get(), p};
    ++x.generation;
  });
}

bool releaseLibrary(Runtime& rt, std::string_view name) {
  Interp& x = interpOf(rt);
  std::string key = upper(justStem(name));
  for (auto it = x.libraries.begin(); it != x.libraries.end(); ++it) {
    if (it->key == key) {
      for (const auto& [cname, cls] : it->program->classes) {
        auto c = x.classes.find(cname);
        // Only entries that still belong to this library go. If a later library has taken over a
        // class name, its entry stays. The library itself is erased after the loop because it
        // keeps the program, and so the names being walked, alive.
        if (c != x.classes.end() && c->second.program == it->program) x.classes.erase(c);
      }
      x.libraries.erase(it);
      ++x.generation;
      return true;
    }
  }
  return false;
}

bool callRoutine(Runtime& rt, std::string_view name, std::span<const Value> args, Value& result,
                 Error& err) {
  return run(rt, err, [&](Interp& x) {
    const Routine* r = x.findRoutine(upper(name));
    // An unknown routine is reported with the file-not-found error, carrying the name as the
    // caller wrote it.
    if (!r) x.fail(kErrFileNotFound, name);
    std::vector<ArgValue> av;
    for (const Value& a : args) av.push_back({a, {}});
    result = x.callRoutine(*r, av, nullptr, nullptr);
  });
}

// Success shows in the returned reference and in err, which is cleared first because the result of
// run is dropped. The arguments are copied, so the elements of the caller's span are not replaced.
Ref<Object> createObject(Runtime& rt, std::string_view className, std::span<Value> args,
                         Error& err) {
  Ref<Object> made;
  std::vector<Value> copy(args.begin(), args.end());
  err = Error();
  run(rt, err, [&](Interp& x) { made = x.createObject(className, copy); });
  return made;
}

// The condition is compiled once and evaluated before each pass, so the body may run zero times.
// Its activation is closed before body is called, which leaves the native body in the caller's own
// activation.
bool runWhileLoop(Runtime& rt, std::string_view condition, const LoopBody& body, Error& err) {
  return run(rt, err, [&](Interp& x) {
    auto cond = x.expressionCached(condition, err);
    if (!cond) throw ScriptError{err};
    for (;;) {
      Value c;
      {
        Activation* parent = &x.current();
        ActivationScope scope(x, nullptr, parent->program);
        scope.act().scopeParent = parent;
        c = cond->eval(x);
      }
      if (!x.truth(c, "DO WHILE")) return;
      x.tick();
      LoopControl control = body();
      ++x.tableShape;  // the body is native code
      if (control == LoopControl::Exit) return;
    }
  });
}

// Splits the header by token positions and evaluates its parts as separate expressions. "i = 1 TO
// 10 STEP 2" gives " 1 ", " 10 " and " 2"; without STEP the step is 1.
bool runCountedLoop(Runtime& rt, std::string_view header, const LoopBody& body, Error& err) {
  return run(rt, err, [&](Interp& x) {
    // header := name = start TO end [STEP step]
    std::string code = "FOR " + std::string(header);
    std::vector<Token> toks;
    if (!lexLine(code, 1, toks, err)) throw ScriptError{err};
    size_t eq = 0, to = 0, step = 0;
    for (size_t i = 0; i < toks.size(); ++i) {
      if (!eq && toks[i].kind == Tok::Op && toks[i].op == Op::Eq) eq = i;
      if (eq && !to && isKeyword(toks[i], "TO")) to = i;
      if (to && !step && isKeyword(toks[i], "STEP")) step = i;
    }
    // FOR, the name and the equals sign must be tokens 0, 1 and 2. Zero can mean "not found" for
    // eq, to and step because token 0 is the added FOR.
    if (eq != 2 || toks[1].kind != Tok::Name || !to) x.fail(kErrSyntax, "FOR header");
    std::string var = toks[1].upper;
    // Columns count from 1, so a token's column used as an offset points just past its first
    // character. That is why the text after "=" starts at eqCol, after TO at toCol + 1 and after
    // STEP at its column + 3.
    size_t eqCol = size_t(toks[eq].col), toCol = size_t(toks[to].col);
    std::string startText = code.substr(eqCol, toCol - 1 - eqCol);
    std::string endText = step ? code.substr(toCol + 1, size_t(toks[step].col) - 1 - toCol - 1)
                               : code.substr(toCol + 1);
    std::string stepText = step ? code.substr(size_t(toks[step].col) + 3) : std::string("1");
    Activation* parent = &x.current();
    auto evalText = [&](const std::string& t) {
      auto e = x.expressionCached(t, err);
      if (!e) throw ScriptError{err};
      ActivationScope scope(x, nullptr, parent->program);
      scope.act().scopeParent = parent;
      return e->eval(x);
    };
    // Limits and step are evaluated once, before the variable is assigned: with i at 5, "i = i TO
    // i + 3" runs from 5 to 8.
    Value start = evalText(startText), end = evalText(endText), by = evalText(stepText);
    if (!start.isNumber() || !end.isNumber() || !by.isNumber()) x.fail(kErrTypeMismatch);
    auto setVar = [&](Value v) {
      // A visible variable is reused; otherwise a private one is declared, after ensureFrame has
      // provided a frame to hold it.
      if (Variable* cell = x.lookupDynamic(var))
        cell->value = std::move(v);
      else {
        x.ensureFrame();
        rt.declarePrivate(var).value = std::move(v);
      }
    };
    setVar(start);
    for (;;) {
      // Looked up again on each pass and after the body, which may have changed or released the
      // variable. A new value set by the body counts.
      Variable* cell = x.lookupDynamic(var);
      if (!cell || !cell->value.isNumber()) x.fail(kErrTypeMismatch);
      double cur = cell->value.number();
      // The sign of the step picks the test. 10 TO 1 STEP -3 runs with 10, 7, 4 and 1, then ends
      // with the variable at -2.
      if (by.number() >= 0 ? cur > end.number() : cur < end.number()) return;
      x.tick();
      LoopControl control = body();
      ++x.tableShape;  // the body is native code
      if (control == LoopControl::Exit) return;
      cell = x.lookupDynamic(var);
      if (!cell || !cell->value.isNumber()) x.fail(kErrTypeMismatch);
      setVar(Value(cell->value.number() + by.number(),
                   std::max(cell->value.decimals(), by.decimals())));
    }
  });
}

// Lets the parser read the clauses by compiling an empty SCAN around them. Only the two conditions
// of that statement are used; the program p must stay alive as long as scan points into it.
bool runRecordLoop(Runtime& rt, std::string_view clauses, const LoopBody& body, Error& err) {
  return run(rt, err, [&](Interp& x) {
    if (!x.tables) x.fail(kErrNoTableEngine, "SCAN");
    std::string code = "SCAN " + std::string(clauses) + "\nENDSCAN";
    auto p = x.compileCached(code, err);
    if (!p) throw ScriptError{err};
    auto* scan =
        dynamic_cast<const ScanStmt*>(p->main.body.empty() ? nullptr : p->main.body[0].get());
    if (!scan) x.fail(kErrSyntax, "SCAN clauses");
    // Gives the table provider access to expressions and variables. Evaluation errors are returned
    // through err instead of being thrown through the provider's code.
    struct Ctx : StatementContext {
      Interp& x;
      explicit Ctx(Interp& i) : x(i) {}
      bool evaluate(const Expr& e, Value& out, Error& err) override {
        return guarded(err, [&] { out = e.eval(x); });
      }
      bool evaluateText(std::string_view t, Value& out, Error& err) override {
        auto e = x.expressionCached(t, err);
        return e && guarded(err, [&] { out = e->eval(x); });
      }
      const Value* variable(std::string_view n) override {
        Variable* v = x.lookupDynamic(upper(n));
        return v ? &v->value : nullptr;
      }
      void assign(std::string_view n, const Value& v) override { x.assign(upper(n), -1, v); }
    } ctx(x);
    Error e;
    bool more = x.tables->scanStart(scan->forCond.get(), scan->whileCond.get(), ctx, e);
    while (more) {
      x.tick();
      LoopControl control = body();
      ++x.tableShape;  // the body is native code
      if (control == LoopControl::Exit) return;
      more = x.tables->scanNext(scan->forCond.get(), scan->whileCond.get(), ctx, e);
    }
    // The loop also ends when the provider fails, so e tells an error from the normal end of the
    // records.
    if (e.failed()) x.fail(std::move(e));
  });
}

bool mergeTemplate(Runtime& rt, std::string_view text, std::string& out, Error& err) {
  return run(rt, err, [&](Interp& x) {
    auto p = x.templateCached(text, err);
    if (!p) throw ScriptError{err};
    std::string* saved = x.mergeTarget;
    // Cleared only once the template has compiled, so a syntax error leaves out untouched.
    out.clear();
    out.reserve(text.size() + text.size() / 4);
    x.mergeTarget = &out;
    // Puts the previous target back on exceptions too, so a merge started inside another one
    // returns to the outer text.
    struct Restore {
      Interp& x;
      std::string* saved;
      ~Restore() { x.mergeTarget = saved; }
    } restore{x, saved};
    std::vector<ArgValue> none;
    x.runMain(p, none, true);
  });
}

bool mergeText(Runtime& rt, std::string_view text, std::string& out, Error& err) {
  return run(rt, err, [&](Interp& x) {
    MergeText m;
    m.raw = std::string(text);
    m.open = "\x01";
    out = x.mergeFields(m);
  });
}

// Reads a snapshot of the merge state without going through run, so no time budget is armed and
// the last error is unchanged.
TextMergeInfo textMergeInfo(Runtime& rt) {
  Interp& x = interpOf(rt);
  return TextMergeInfo{x.merge.on, x.merge.open, x.merge.close, x.merge.fileName};
}

// The caller gets no result, but run still records a failure as the runtime's last error.
void writeTextMerge(Runtime& rt, std::string_view text) {
  Error ignored;
  run(rt, ignored, [&](Interp& x) { x.emitMerge(text); });
}

}  // namespace host::lang
