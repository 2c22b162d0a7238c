// Standard functions on types and values, arrays, objects and tables.
#include <algorithm>

#include "host/core/class_table.h"
#include "host/core/text.h"
#include "host/lang/builtins.h"
#include "host/lang/parser.h"
#include "host/lang/script_object.h"

namespace host::lang {

// Implements the script functions that inspect and choose values, work on arrays and objects, and
// query tables. Each takes the interpreter, a span of evaluated arguments and a result to fill in,
// and reports a bad argument by raising a script error. callBuiltin in eval.cpp checks the
// argument count against the limits in kValue before calling one, so required arguments are
// indexed here without a size test. Evaluated text runs in an activation linked to its caller's
// through scopeParent, and PCOUNT follows that link to find the routine.
Value evaluateInScope(Interp& x, std::string_view text) {
  Error err;
  // Parsed before the new activation exists, so a syntax error is raised in the caller's own
  // activation.
  auto e = x.expressionCached(text, err);
  if (!e) x.fail(std::move(err));
  Activation* parent = &x.current();
  ActivationScope scope(x, nullptr, parent->program);
  // Code that walks scopeParent, such as ThisExpr and WithExpr, finds the caller's THIS and open
  // WITH through this link.
  scope.act().scopeParent = parent;
  return e->eval(x);
}

namespace {

using Args = std::span<Value>;

// The index is zero-based. The result refers to the array held in the argument, so changes made
// through it reach the script's array.
Ref<Array> argArray(Interp& x, Args a, size_t i, const char* fn) {
  if (i >= a.size() || !a[i].isArray()) argError(x, fn, i, "must be an array");
  return a[i].array();
}

Ref<Object> argObject(Interp& x, Args a, size_t i, const char* fn) {
  if (i >= a.size() || !a[i].isObject()) argError(x, fn, i, "must be an object");
  return a[i].object();
}

// The text is really evaluated, so its side effects take place. An error during parsing or
// evaluation is caught by guarded, dropped and reported as 'U'; a first argument that is not text
// still raises an error, because it is read outside the guard.
void fType(Interp& x, Args a, Value& r) {
  const std::string& text = argText(x, a, 0, "TYPE");
  Error ignored;
  Value v;
  bool ok = guarded(ignored, [&] { v = evaluateInScope(x, text); });
  r = Value(std::string(1, ok ? v.code() : 'U'));
}

// A null gives 'X' unless the second argument is true; then the code carried by the null value
// itself is returned.
void fVartype(Interp& x, Args a, Value& r) {
  bool nullAsType = given(a, 1) && argLogical(x, a, 1, "VARTYPE");
  char c = a[0].code();
  if (a[0].isNull() && !nullAsType) c = 'X';
  r = Value(std::string(1, c));
}

void fEmpty(Interp&, Args a, Value& r) { r = Value(a[0].isEmpty()); }
void fIsnull(Interp&, Args a, Value& r) { r = Value(a[0].isNull()); }
// Both arguments were evaluated before the call, so the fallback's side effects happen even when
// the first value is returned.
void fNvl(Interp&, Args a, Value& r) { r = a[0].isNull() ? a[1] : a[0]; }
void fEvl(Interp&, Args a, Value& r) { r = (a[0].isNull() || a[0].isEmpty()) ? a[1] : a[0]; }
// In this form both branches have already been evaluated. IifExpr in eval.cpp evaluates just the
// chosen one.
void fIif(Interp& x, Args a, Value& r) { r = x.truth(a[0], "IIF") ? a[1] : a[2]; }

// Shares evaluateInScope with TYPE but has no guard, so an error in the text reaches the script.
void fEvaluate(Interp& x, Args a, Value& r) {
  r = evaluateInScope(x, argText(x, a, 0, "EVALUATE"));
}

// Arguments after the code are passed by value: the second member of each ArgValue is left empty,
// so the script gets no link back to the caller's variables.
void fExecscript(Interp& x, Args a, Value& r) {
  const std::string& code = argText(x, a, 0, "EXECSCRIPT");
  Error err;
  auto p = x.compileCached(code, err);
  if (!p) x.fail(std::move(err));
  std::vector<ArgValue> av;
  for (size_t i = 1; i < a.size(); ++i) av.push_back({a[i], {}});
  r = x.runMain(p, av, false);
}

// Selector 1 gives rows and 2 gives columns; any other number, or none, gives the count of
// elements.
void fAlen(Interp& x, Args a, Value& r) {
  Ref<Array> arr = argArray(x, a, 0, "ALEN");
  long long what = given(a, 1) ? argInt(x, a, 1, "ALEN") : 0;
  if (what == 1)
    r = Value(int64_t(arr->rows()));
  else if (what == 2)
    r = Value(int64_t(arr->columns()));
  else
    r = Value(int64_t(arr->size()));
}

// Searches the elements in storage order and returns a one-based position, or 0 when nothing
// matches. Start, count and column that are not numbers fall back to their defaults: from the
// first element, without limit, in all columns. Flag 1 ignores case, 4 forces exact comparison and
// 8 returns the row in place of the element number.
void fAscan(Interp& x, Args a, Value& r) {
  Ref<Array> arr = argArray(x, a, 0, "ASCAN");
  if (!given(a, 1)) argError(x, "ASCAN", 1, "is missing");
  long long start = given(a, 2) && a[2].isNumber() ? argInt(x, a, 2, "ASCAN") : 1;
  long long count = given(a, 3) && a[3].isNumber() ? argInt(x, a, 3, "ASCAN") : -1;
  long long col = given(a, 4) && a[4].isNumber() ? argInt(x, a, 4, "ASCAN") : 0;
  long long flags = given(a, 5) ? argInt(x, a, 5, "ASCAN") : 0;
  // Flag 4 can turn exact comparison on but not off; without it the current setting decides.
  bool exact = (flags & 4) ? true : x.rt.settings().exact, icase = flags & 1, rowNumber = flags & 8;
  // A one-dimensional array reports 0 columns. Counting it as one column keeps the divisions below
  // valid.
  size_t cols = arr->columns() ? arr->columns() : 1;
  const Value& want = a[1];
  int64_t seen = 0;
  // A start below 1 is raised to 1, and one past the end leaves the loop without a pass.
  for (size_t i = size_t(std::max(1LL, start)); i <= arr->size(); ++i) {
    if (count >= 0 && seen >= count) break;
    // The limit counts elements passed over, including those the column test then skips, so it is
    // not a limit on comparisons.
    ++seen;
    // With 3 columns, element 5 is in column ((5 - 1) % 3) + 1 = 2, and its row is (5 - 1) / 3 + 1
    // = 2.
    if (col > 0 && ((i - 1) % cols) + 1 != size_t(col)) continue;
    const Value& e = *arr->at(i);
    bool eq;
    if (icase && e.isText() && want.isText())
      eq = compare(Value(upper(e.str())), Value(upper(want.str())), exact) == Order::Equal;
    else
      eq = compare(e, want, exact) == Order::Equal;
    if (eq) return void(r = Value(int64_t(rowNumber ? (i - 1) / cols + 1 : i)));
  }
  r = Value(0);
}

// Sorts whole rows by one column. The start element picks both the key column and the first row:
// in a 3-column array, start 5 gives keyCol 4 % 3 = 1 and firstRow 4 / 3 = 1, so sorting begins at
// the second row and uses the second column. The count is in rows, and a negative one means to the
// end.
void fAsort(Interp& x, Args a, Value& r) {
  Ref<Array> arr = argArray(x, a, 0, "ASORT");
  long long start = given(a, 1) && a[1].isNumber() ? argInt(x, a, 1, "ASORT") : 1;
  long long count = given(a, 2) && a[2].isNumber() ? argInt(x, a, 2, "ASORT") : -1;
  bool desc = given(a, 3) && a[3].isNumber() && argInt(x, a, 3, "ASORT") == 1;
  bool icase = given(a, 4) && a[4].isNumber() && (argInt(x, a, 4, "ASORT") & 1);
  size_t cols = arr->columns() ? arr->columns() : 1, rows = arr->rows();
  size_t keyCol = (size_t(std::max(1LL, start)) - 1) % cols;
  size_t firstRow = (size_t(std::max(1LL, start)) - 1) / cols;
  // The inner min keeps the unsigned subtraction from wrapping: with 4 rows and firstRow 6 it
  // gives 4 - 4 = 0 rows to sort.
  size_t n = count < 0 ? rows - std::min(rows, firstRow)
                       : std::min(size_t(count), rows - std::min(rows, firstRow));
  // The elements are stored flat, row after row, so rows are copied out, sorted as units and
  // written back. Sorting the flat storage directly would tear rows apart.
  std::vector<std::vector<Value>> rowsCopy(n);
  auto& el = arr->elements();
  for (size_t i = 0; i < n; ++i)
    rowsCopy[i].assign(el.begin() + long((firstRow + i) * cols),
                       el.begin() + long((firstRow + i + 1) * cols));
  bool bad = false;
  // The stable sort keeps rows with equal keys in their earlier order.
  std::stable_sort(rowsCopy.begin(), rowsCopy.end(), [&](const auto& l, const auto& rr) {
    const Value& p = l[keyCol];
    const Value& q = rr[keyCol];
    // Uses compareExactly, so the exact setting has no influence on the order. Case is folded for
    // the comparison alone; the stored text keeps its case.
    Order o = (icase && p.isText() && q.isText())
                  ? compareExactly(Value(upper(p.str())), Value(upper(q.str())))
                  : compareExactly(p, q);
    if (o == Order::Mismatch) {
      bad = true;
      return p.code() < q.code();
    }
    // Tested before the direction is applied, so nulls come first in descending order too.
    if (o == Order::Null) return p.isNull() && !q.isNull();
    return desc ? o == Order::Greater : o == Order::Less;
  });
  for (size_t i = 0; i < n; ++i)
    std::copy(rowsCopy[i].begin(), rowsCopy[i].end(), el.begin() + long((firstRow + i) * cols));
  (void)bad;
  r = Value(1);
}

// Positions are one-based and count elements, not rows. Returns the number of elements copied.
void fAcopy(Interp& x, Args a, Value& r) {
  Ref<Array> src = argArray(x, a, 0, "ACOPY");
  Ref<Array> dst = argArray(x, a, 1, "ACOPY");
  long long from = given(a, 2) ? argInt(x, a, 2, "ACOPY") : 1;
  long long count = given(a, 3) && a[3].isNumber() ? argInt(x, a, 3, "ACOPY") : -1;
  long long to = given(a, 4) ? argInt(x, a, 4, "ACOPY") : 1;
  // Because from must lie within the source, an empty source is refused even with from 1. This
  // also keeps the subtraction below from wrapping.
  if (from < 1 || size_t(from) > src->size() || to < 1) argError(x, "ACOPY", 2, "is out of range");
  // The count is cut to what the source still holds: with 10 elements and from 8, at most 10 - 8 +
  // 1 = 3 are copied.
  size_t n = count < 0 ? src->size() - size_t(from) + 1
                       : std::min(size_t(count), src->size() - size_t(from) + 1);
  // A copy of the whole array with no target position gives the destination the source's shape.
  // Other copies keep the destination's shape and grow it just when it is too small.
  if (!given(a, 4) && count < 0 && from == 1) {
    dst->dimension(src->rows(), src->columns());
  } else if (dst->size() < size_t(to) - 1 + n) {
    // The size limit is checked before the memory is asked for.
    x.checkArray(size_t(to) - 1 + n);
    dst->dimension(size_t(to) - 1 + n);
  }
  for (size_t i = 0; i < n; ++i) *dst->at(size_t(to) + i) = *src->at(size_t(from) + i);
  r = Value(int64_t(n));
}

// Removes a row, a column or a single element by closing the gap. The array keeps its size, and
// the freed places at the end get a default Value.
void fAdel(Interp& x, Args a, Value& r) {
  Ref<Array> arr = argArray(x, a, 0, "ADEL");
  long long n = argInt(x, a, 1, "ADEL");
  bool column = given(a, 2) && argInt(x, a, 2, "ADEL") == 2;
  size_t cols = arr->columns() ? arr->columns() : 1;
  auto& el = arr->elements();
  if (column) {
    if (n < 1 || size_t(n) > cols) argError(x, "ADEL", 1, "is out of range");
    for (size_t row = 0; row < arr->rows(); ++row) {
      // Shifts within one row: deleting column 1 of 3 moves the second and third values left, and
      // the last place is cleared afterwards.
      for (size_t c = size_t(n) - 1; c + 1 < cols; ++c) el[row * cols + c] = el[row * cols + c + 1];
      el[row * cols + cols - 1] = Value();
    }
  } else if (arr->columns()) {
    if (n < 1 || size_t(n) > arr->rows()) argError(x, "ADEL", 1, "is out of range");
    // Deleting row 2 of a 3-column array moves everything from index 6 on down to index 3. The
    // target lies before the source, so a forward move does not overwrite values still to be read.
    std::move(el.begin() + long(size_t(n) * cols), el.end(),
              el.begin() + long((size_t(n) - 1) * cols));
    std::fill(el.end() - long(cols), el.end(), Value());
  } else {
    if (n < 1 || size_t(n) > el.size()) argError(x, "ADEL", 1, "is out of range");
    std::move(el.begin() + n, el.end(), el.begin() + (n - 1));
    el.back() = Value();
  }
  r = Value(1);
}

// The counterpart of ADEL: makes room at row or element n, and since the array keeps its size, the
// last row or element drops out.
void fAins(Interp& x, Args a, Value& r) {
  Ref<Array> arr = argArray(x, a, 0, "AINS");
  long long n = argInt(x, a, 1, "AINS");
  size_t cols = arr->columns() ? arr->columns() : 1;
  auto& el = arr->elements();
  if (arr->columns()) {
    if (n < 1 || size_t(n) > arr->rows()) argError(x, "AINS", 1, "is out of range");
    // The ranges overlap with the target behind the source, so the move must run backwards. For 4
    // rows of 3 and n = 2, indexes 3 to 8 go to 6 to 11, and 3 to 5 are then cleared.
    std::move_backward(el.begin() + long((size_t(n) - 1) * cols), el.end() - long(cols), el.end());
    std::fill(el.begin() + long((size_t(n) - 1) * cols), el.begin() + long(size_t(n) * cols),
              Value());
  } else {
    if (n < 1 || size_t(n) > el.size()) argError(x, "AINS", 1, "is out of range");
    std::move_backward(el.begin() + (n - 1), el.end() - 1, el.end());
    el[size_t(n - 1)] = Value();
  }
  r = Value(1);
}

// Splits at CR, LF or the pair CR LF. Flag 1 trims each line and flag 4 leaves out empty ones.
void fAlines(Interp& x, Args a, Value& r) {
  Ref<Array> arr = argArray(x, a, 0, "ALINES");
  const std::string& s = argText(x, a, 1, "ALINES");
  long long flags = given(a, 2) && a[2].isNumber() ? argInt(x, a, 2, "ALINES") : 0;
  std::vector<std::string> lines;
  size_t start = 0;
  // Runs one step past the last character so that the text after the final line break is also
  // stored as a line.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\n' || s[i] == '\r') {
      std::string l = s.substr(start, i - start);
      if (flags & 1) l = std::string(trim(l));
      // The test follows the trimming, so with flags 1 and 4 together a line of blanks is dropped
      // as well.
      if (!(flags & 4) || !l.empty()) lines.push_back(std::move(l));
      // Skips the second half of a CR LF pair, which would otherwise count as an empty line of its
      // own.
      if (i + 1 < s.size() && s[i] == '\r' && s[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // Keeps at least one element, so a text whose lines were all dropped gives one empty line and
  // the result 1.
  if (lines.empty()) lines.emplace_back();
  x.checkArray(lines.size());
  arr->dimension(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) *arr->at(i + 1) = Value(std::move(lines[i]));
  r = Value(int64_t(lines.size()));
}

// The arguments after the class name go on to createObject. An empty reference from it becomes a
// script null, not an error.
void fCreateobject(Interp& x, Args a, Value& r) {
  const std::string& name = argText(x, a, 0, "CREATEOBJECT");
  Ref<Object> o = x.createObject(name, a.subspan(1));
  r = o ? Value(o) : Value::null();
}

void fAddproperty(Interp& x, Args a, Value& r) {
  Ref<Object> o = argObject(x, a, 0, "ADDPROPERTY");
  const std::string& name = argText(x, a, 1, "ADDPROPERTY");
  // The cast matters because isalpha is undefined for negative char values, which bytes above 127
  // can be.
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
    argError(x, "ADDPROPERTY", 1, "is not a valid name");
  Value v = given(a, 2) ? a[2] : Value(false);
  // An existing property that accepts the value is just assigned. If the assignment is refused,
  // addProperty decides the result.
  if (o->hasProperty(name) && o->setProperty(name, v) == CallStatus::Ok)
    return void(r = Value(true));
  r = Value(o->addProperty(name, v));
}

void fRemoveproperty(Interp& x, Args a, Value& r) {
  Ref<Object> o = argObject(x, a, 0, "REMOVEPROPERTY");
  r = Value(o->removeProperty(argText(x, a, 1, "REMOVEPROPERTY")));
}

void fPemstatus(Interp& x, Args a, Value& r) {
  Ref<Object> o = argObject(x, a, 0, "PEMSTATUS");
  const std::string& name = argText(x, a, 1, "PEMSTATUS");
  long long attr = argInt(x, a, 2, "PEMSTATUS");
  switch (attr) {
    case 5:
      r = Value(o->hasProperty(name) || o->hasMethod(name));
      break;  // defined
    case 0:
      r = Value(false);
      break;  // changed
    case 1:
      r = Value(false);
      break;  // read-only
    case 2:
      r = Value(false);
      break;  // protected
    case 3: {
      // Properties are asked first, so a name that is both is reported as a property.
      if (o->hasProperty(name))
        r = Value("Property");
      else if (o->hasMethod(name))
        r = Value("Method");
      else
        r = Value("");
      break;
    }
    case 4:
      r = Value(o->dynamicProperties().find(name) != nullptr);
      break;  // user-defined
    case 6:
      // Asks the class information alone, so a property added to this one object does not count.
      r = Value(o->classInfo().findProperty(name) || o->classInfo().findMethod(name));
      break;
    default:
      argError(x, "PEMSTATUS", 2, "must be 0 to 6");
  }
}

// Collects names with their kind, then sorts and removes repeats. With flag 1 methods are included
// and the array gets a second column for the kind.
void fAmembers(Interp& x, Args a, Value& r) {
  Ref<Array> arr = argArray(x, a, 0, "AMEMBERS");
  Ref<Object> o = argObject(x, a, 1, "AMEMBERS");
  long long flag = given(a, 2) ? argInt(x, a, 2, "AMEMBERS") : 0;
  std::vector<std::pair<std::string, std::string>> members;
  for (const std::string& p : o->propertyNames()) members.emplace_back(upper(p), "Property");
  if (flag == 1) {
    for (const MethodInfo* m : o->classInfo().methods())
      members.emplace_back(upper(m->name), "Method");
    if (isScriptObject(*o))
      for (const ScriptClass* c : static_cast<ScriptObject&>(*o).chain())
        for (const auto& [name, m] : c->methods) members.emplace_back(name, "Method");
  }
  std::sort(members.begin(), members.end());
  // unique drops neighbours alone, so the sort must come first. Pairs are compared whole, which
  // keeps a property and a method of the same name as two entries.
  members.erase(std::unique(members.begin(), members.end()), members.end());
  // With no members the caller's array is left as it was.
  if (members.empty()) return void(r = Value(0));
  arr->dimension(members.size(), flag == 1 ? 2 : 0);
  for (size_t i = 0; i < members.size(); ++i) {
    if (flag == 1) {
      *arr->at(i + 1, 1) = Value(members[i].first);
      *arr->at(i + 1, 2) = Value(members[i].second);
    } else {
      *arr->at(i + 1) = Value(members[i].first);
    }
  }
  r = Value(int64_t(members.size()));
}

// Text run by EVALUATE has an activation without a routine, so the walk goes outwards to the
// routine that contains it. Outside of one the answer is 0.
void fPcount(Interp& x, Args, Value& r) {
  for (Activation* a = &x.current(); a; a = a->scopeParent)
    if (a->routine) return void(r = Value(a->pcount));
  r = Value(0);
}

void fDodefault(Interp& x, Args a, Value& r) {
  std::vector<ArgValue> av;
  for (Value& v : a) av.push_back({v, {}});
  r = x.doDefault(av);
}

void fProgram(Interp& x, Args, Value& r) {
  Activation& a = x.current();
  r = Value(a.routine ? upper(a.routine->written) : std::string(x.rt.frame().routine));
}

void fLineno(Interp& x, Args, Value& r) { r = Value(x.current().line); }
void fMessage(Interp& x, Args, Value& r) { r = Value(x.rt.lastError().message); }
void fError(Interp& x, Args, Value& r) { r = Value(x.rt.lastError().number); }

// Table functions go to the table engine.
template <const char* Name>
void tableFn(Interp& x, Args a, Value& r) {
  if (!x.tables) x.fail(kErrNoTableEngine, Name);
  Error err;
  bool ok = x.tables->callFunction(Name, a, r, err);
  // Counted before the result is tested: x.fail does not return, so a failed call would otherwise
  // leave the count unchanged.
  ++x.tableShape;
  if (!ok) x.fail(std::move(err));
}

// Named arrays are needed because a string literal cannot be a template argument, and tableFn
// takes its name as one.
constexpr char kUsed[] = "USED", kAlias[] = "ALIAS", kSelect[] = "SELECT", kRecno[] = "RECNO",
               kReccount[] = "RECCOUNT", kEof[] = "EOF", kBof[] = "BOF", kFound[] = "FOUND",
               kDeleted[] = "DELETED", kFcount[] = "FCOUNT", kField[] = "FIELD",
               kAfields[] = "AFIELDS", kDbf[] = "DBF", kRlock[] = "RLOCK", kUnlock[] = "UNLOCK",
               kSeek[] = "SEEK", kLock[] = "LOCK", kFlock[] = "FLOCK",
               kIsexclusive[] = "ISEXCLUSIVE", kOrder[] = "ORDER", kTag[] = "TAG",
               kRecsize[] = "RECSIZE";

// Each entry gives a name, the least and greatest argument count (-1 for no upper limit) and the
// function. The trailing numbers are bit masks of array arguments: first arrays that must exist,
// then arrays created when missing. ACOPY has 1 and 2, so argument one must be an array and
// argument two may be new.
const Builtin kValue[] = {
    {"TYPE", 1, 2, fType},
    {"VARTYPE", 1, 2, fVartype},
    {"EMPTY", 1, 1, fEmpty},
    {"ISNULL", 1, 1, fIsnull},
    {"NVL", 2, 2, fNvl},
    {"EVL", 2, 2, fEvl},
    {"IIF", 3, 3, fIif},
    {"EVALUATE", 1, 1, fEvaluate},
    {"EXECSCRIPT", 1, -1, fExecscript},
    {"ALEN", 1, 2, fAlen, 1},
    {"ASCAN", 2, 6, fAscan, 1},
    {"ASORT", 1, 5, fAsort, 1},
    {"ACOPY", 2, 5, fAcopy, 1, 2},
    {"ADEL", 2, 3, fAdel, 1},
    {"AINS", 2, 3, fAins, 1},
    {"ALINES", 2, 4, fAlines, 0, 1},
    {"CREATEOBJECT", 1, -1, fCreateobject},
    {"ADDPROPERTY", 2, 3, fAddproperty},
    {"REMOVEPROPERTY", 2, 2, fRemoveproperty},
    {"PEMSTATUS", 3, 3, fPemstatus},
    {"AMEMBERS", 2, 3, fAmembers, 0, 1},
    {"PCOUNT", 0, 0, fPcount},
    {"PARAMETERS", 0, 0, fPcount},
    {"DODEFAULT", 0, -1, fDodefault},
    {"PROGRAM", 0, 1, fProgram},
    {"LINENO", 0, 1, fLineno},
    {"MESSAGE", 0, 1, fMessage},
    {"ERROR", 0, 0, fError},
    {"USED", 0, 1, tableFn<kUsed>},
    {"ALIAS", 0, 1, tableFn<kAlias>},
    {"SELECT", 0, 1, tableFn<kSelect>},
    {"RECNO", 0, 1, tableFn<kRecno>},
    {"RECCOUNT", 0, 1, tableFn<kReccount>},
    {"EOF", 0, 1, tableFn<kEof>},
    {"BOF", 0, 1, tableFn<kBof>},
    {"FOUND", 0, 1, tableFn<kFound>},
    {"DELETED", 0, 1, tableFn<kDeleted>},
    {"FCOUNT", 0, 1, tableFn<kFcount>},
    {"FIELD", 1, 2, tableFn<kField>},
    {"AFIELDS", 1, 2, tableFn<kAfields>, 0, 1},
    {"DBF", 0, 1, tableFn<kDbf>},
    {"RLOCK", 0, 2, tableFn<kRlock>},
    {"LOCK", 0, 2, tableFn<kLock>},
    {"FLOCK", 0, 1, tableFn<kFlock>},
    {"UNLOCK", 0, 2, tableFn<kUnlock>},
    {"SEEK", 1, 3, tableFn<kSeek>},
    {"ISEXCLUSIVE", 0, 2, tableFn<kIsexclusive>},
    {"ORDER", 0, 2, tableFn<kOrder>},
    {"TAG", 0, 2, tableFn<kTag>},
    {"RECSIZE", 0, 1, tableFn<kRecsize>},
};

}  // namespace

// The span points at static storage and stays valid as long as the program runs.
std::span<const Builtin> valueBuiltins() { return kValue; }

}  // namespace host::lang
