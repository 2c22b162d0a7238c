// The table provider over the runtime's data session: fields, SCAN, table functions, and the
// dispatch of table statements and SQL to their parts.
#include "host/lang/table_engine.h"

#include <memory>

#include "host/core/array.h"
#include "host/core/text.h"
#include "host/data/data_errors.h"
#include "host/lang/lang.h"
#include "host/lang/table_engine_impl.h"
#include "host/sys/path.h"

namespace host::lang {
namespace tables {
namespace {

// Carries out the language's table work on the runtime's data session: reading fields, stepping
// SCAN loops, answering table functions and passing statements on to their handlers. Field reads,
// statements and function calls first let related child areas catch up with their parents.
// Statements, scan steps and function calls also run inside withFilterCheck, where the outermost
// one clears filterError at its start and fails with whatever was recorded there by its end. Token
// helpers turn parsed tokens back into source text and locate clauses for the statement handlers.
// The engine is kept with the runtime, and attaching or detaching switches the provider pointer
// that leads to it.
const char* opText(Op op) {
  switch (op) {
    case Op::LParen:
      return "(";
    case Op::RParen:
      return ")";
    case Op::LBracket:
      return "[";
    case Op::RBracket:
      return "]";
    case Op::Comma:
      return ",";
    case Op::Plus:
      return "+";
    case Op::Minus:
      return "-";
    case Op::Star:
      return "*";
    case Op::Slash:
      return "/";
    case Op::Percent:
      return "%";
    case Op::Power:
      return "**";
    case Op::Eq:
      return "=";
    case Op::EqEq:
      return "==";
    case Op::Ne:
      return "<>";
    case Op::Lt:
      return "<";
    case Op::Gt:
      return ">";
    case Op::Le:
      return "<=";
    case Op::Ge:
      return ">=";
    case Op::Dollar:
      return "$";
    case Op::Not:
      return " .NOT. ";
    case Op::And:
      return " .AND. ";
    case Op::Or:
      return " .OR. ";
    case Op::At:
      return "@";
    case Op::Dot:
      return ".";
    case Op::Semicolon:
      return ";";
    case Op::Amp:
      return "&";
    case Op::Question:
      return "?";
    case Op::Question2:
      return "??";
    case Op::Colon:
      return ":";
    case Op::Backslash:
      return "\\";
    case Op::None:
      break;
  }
  return "";
}

// Picks a quote kind the text does not contain, so a"b becomes 'a"b'. A text with all three kinds
// is built as a sum: a"'b] becomes ("a" + '"' + "'b]"), and the outer parentheses keep that sum
// one operand inside a larger expression.
std::string quoted(const std::string& s) {
  if (s.find('"') == std::string::npos) return "\"" + s + "\"";
  if (s.find('\'') == std::string::npos) return "'" + s + "'";
  if (s.find(']') == std::string::npos) return "[" + s + "]";
  // All three quote kinds: the pieces between double quotes, joined again.
  std::string out = "(\"";
  for (char c : s) out += c == '"' ? std::string("\" + '\"' + \"") : std::string(1, c);
  return out + "\")";
}

// The engine of a runtime, kept with it.
struct EngineHolder : RuntimeExtension {
  // Owns the engine; the runtime's provider hook gets just a raw pointer to it, so the engine has
  // to outlive that registration.
  std::unique_ptr<TableEngine> engine;
};

}  // namespace

std::string tokensText(const std::vector<Token>& t, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < t.size(); ++i) {
    const Token& k = t[i];
    // Decides whether a token joins the one before it without a space. Dots join on both sides, so
    // that alias.field stays one reference, and an opening parenthesis joins a preceding name, so
    // that a call reads as a call. The tokens of a.b + f(x, 1) come out in just that form.
    bool glue =
        i > from &&
        ((k.kind == Tok::Op &&
          (k.op == Op::Dot || k.op == Op::LBracket || k.op == Op::RBracket || k.op == Op::RParen ||
           k.op == Op::Comma || (k.op == Op::LParen && t[i - 1].kind == Tok::Name))) ||
         (t[i - 1].kind == Tok::Op &&
          (t[i - 1].op == Op::Dot || t[i - 1].op == Op::LBracket || t[i - 1].op == Op::LParen)));
    if (!out.empty() && !glue) out += ' ';
    switch (k.kind) {
      case Tok::Name:
        out += k.text;
        break;
      case Tok::Number:
        if (k.currency) out += '$';
        out += formatNumber(k.num, k.decimals);
        break;
      case Tok::String:
        out += quoted(k.text);
        break;
      case Tok::Date:
        out += "{" + k.text + "}";
        break;
      case Tok::True:
        out += ".T.";
        break;
      case Tok::False:
        out += ".F.";
        break;
      case Tok::Null:
        out += ".NULL.";
        break;
      case Tok::Op:
        out += opText(k.op);
        break;
      case Tok::End:
        break;
    }
  }
  return out;
}

TokenRange findClause(const std::vector<Token>& t, size_t start, std::string_view kw,
                      const std::vector<std::string_view>& kws) {
  // The test for a preceding dot keeps a field such as t.for from being taken for the start of a
  // FOR clause.
  auto isClauseAt = [&](size_t i, std::string_view word) {
    return t[i].kind == Tok::Name && isKeyword(t[i], word) &&
           !(i > 0 && t[i - 1].kind == Tok::Op && t[i - 1].op == Op::Dot);
  };
  TokenRange r;
  int depth = 0;
  size_t i = start;
  // An empty kw means the operands right after the command words: nothing is searched for and the
  // range begins at start.
  if (!kw.empty()) {
    for (; i < t.size(); ++i) {
      if (t[i].kind == Tok::Op && (t[i].op == Op::LParen || t[i].op == Op::LBracket)) ++depth;
      if (t[i].kind == Tok::Op && (t[i].op == Op::RParen || t[i].op == Op::RBracket)) --depth;
      if (depth == 0 && isClauseAt(i, kw)) break;
    }
    if (i >= t.size()) return r;
    ++i;
  }
  // From here the range runs to the next keyword outside brackets. For FOR x = (1) WHILE y, with
  // kw FOR and WHILE among kws, from is 1 and to is 6, the index of WHILE. Without a following
  // keyword, to is t.size().
  r.found = true;
  r.from = i;
  depth = 0;
  for (; i < t.size(); ++i) {
    if (t[i].kind == Tok::Op && (t[i].op == Op::LParen || t[i].op == Op::LBracket)) ++depth;
    if (t[i].kind == Tok::Op && (t[i].op == Op::RParen || t[i].op == Op::RBracket)) --depth;
    if (depth != 0) continue;
    bool stop = false;
    for (std::string_view k : kws)
      if (isClauseAt(i, k)) stop = true;
    if (stop) break;
  }
  r.to = i;
  return r;
}

// The SQL made by translateSelect calls the operator functions by name, so they are registered on
// the session's in-memory database before any statement can run. They are given the runtime's
// address, so the runtime must outlive their use.
TableEngine::TableEngine(Runtime& rt) : rt_(rt), ds_(data::dataSession(rt)) {
  registerOperatorFunctions(ds_.memoryDb(), &rt_);
}

// A missing or undefined argument, .F. and 0 all mean the selected area. A number from 1 to 32767
// is returned without checking that a table is open there, so callers still have to test the
// cursor; an alias must be open or the result is 0 with err set.
int TableEngine::areaFor(const Value* v, Error& err) {
  if (!v || v->isUndefined() || (v->isLogical() && !v->logical())) return ds_.selected();
  if (v->isNumber()) {
    int n = saturatingInt(v->number());
    if (n < 0 || n > 32767) {
      err = makeError(kErrInvalidArgument, "work area " + v->text());
      return 0;
    }
    return n == 0 ? ds_.selected() : n;
  }
  if (v->isText()) {
    int n = ds_.areaOf(v->str());
    if (!n)
      err = data::dataError(data::kErrAliasNotFound,
                            "Alias '" + std::string(trim(v->str())) + "' is not found.", v->str());
    return n;
  }
  err = makeError(kErrInvalidArgument, "work area or alias expected");
  return 0;
}

data::Cursor* TableEngine::need(int area, Error& err) {
  data::Cursor* c = ds_.area(area);
  if (!c) err = data::dataError(data::kErrNoTable, "No table is open in the current work area.");
  return c;
}

bool TableEngine::evalText(std::string_view text, Value& out, Error& err) {
  return evaluate(rt_, text, out, err);
}

// .NULL. counts as false without an error. As false is also returned for a value of the wrong
// type, callers must look at err to tell a failed condition from one that does not hold.
bool TableEngine::truth(const Value& v, Error& err) {
  if (v.isLogical()) return v.logical();
  if (v.isNull()) return false;
  err = makeError(kErrTypeMismatch);
  return false;
}

bool TableEngine::evalInArea(int area, std::string_view text, Value& out, Error& err) {
  int saved = ds_.selected();
  ds_.select(area);
  bool ok = evalText(text, out, err);
  // The selection is put back whether or not the evaluation succeeded, also when the expression
  // itself selected another area.
  ds_.select(saved);
  return ok;
}

bool TableEngine::readField(std::string_view name, FieldSite& site, uint64_t shape, Value& out) {
  followRelations();  // first: a relation's key code may close or reuse work areas
  int i = siteIndex(name, site, shape);
  // A result of 0 or more also means that a cursor is open in the current area, so current() can
  // be dereferenced below.
  if (i < 0) return false;
  out = ds_.current()->field(i);
  return true;
}

// Looks up alias and field by name on each call, without a call site's memory. False covers both
// an unknown alias and an unknown field and sets no error.
bool TableEngine::readAliasField(std::string_view alias, std::string_view field, Value& out) {
  followRelations();
  data::Cursor* c = ds_.find(alias);
  if (!c) return false;
  int i = c->fieldIndex(field);
  if (i < 0) return false;
  out = c->field(i);
  return true;
}

namespace {

// Runs one operation; a filter that failed on the way makes it fail with that error.
// Only the outermost operation checks: a filter may itself call table functions.
template <class F>
bool withFilterCheck(TableEngine& e, Error& err, F&& f) {
  // A nested operation leaves filterError alone, so that an error recorded during a filter's own
  // function calls survives until the outermost operation reports it.
  if (e.operationDepth > 0) return f();
  struct Nest {
    int& d;
    // Lowers the depth on every way out, including an exception; a depth left above 0 would switch
    // off the check for later operations.
    ~Nest() { --d; }
  } nest{++e.operationDepth};
  e.filterError = Error{};
  bool ok = f();
  // A recorded filter error wins even when f succeeded, because records may have been skipped on
  // account of the failed condition.
  if (e.filterError.failed()) {
    err = std::move(e.filterError);
    e.filterError = Error{};
    return false;
  }
  return ok;
}

}  // namespace

bool TableEngine::execute(const TableStmt& s, StatementContext& ctx, Error& err) {
  return withFilterCheck(*this, err, [&] {
    // Child areas are positioned before the statement runs, so that it sees them on the records
    // matching their parents.
    followRelations();
    if (s.command.rfind("SQL ", 0) == 0) return runSql(s, ctx, err);
    if (s.command == "CREATE") return createStatement(s, ctx, err);
    return runStatement(s, ctx, err);
  });
}

namespace {

// Moves on from the current record of the area (first: from the top, or from the current record
// with WHILE) to the next one the FOR condition accepts; false at the end or when WHILE fails.
bool scanTo(TableEngine& e, int area, bool first, const Expr* forCond, const Expr* whileCond,
            StatementContext& ctx, Error& err) {
  data::Cursor* c = e.need(area, err);
  if (!c) return false;
  // The loop body may have selected another area; selecting the scan's own one makes unqualified
  // names in the conditions mean its fields again.
  e.session().select(area);
  // With WHILE a scan starts at the current record, which is refreshed and not moved; otherwise it
  // starts at the top. Later passes step one record on before testing, or the same record would be
  // delivered again.
  if (first ? (whileCond ? c->refresh(err) : c->goTop(err)) == false : !c->skip(1, err))
    return false;
  // WHILE is tested before FOR on each record: a false WHILE ends the scan, a false FOR just moves
  // on. If FOR holds for records 1 and 4, the pass after 1 tests 2 and 3 and stops on 4. An error
  // from the skip in the loop header is caught by the check at the top of the next pass, or stays
  // in err at the end of the table.
  for (; !c->eof(); c->skip(1, err)) {
    if (err.failed()) return false;
    Value v;
    if (whileCond) {
      if (!ctx.evaluate(*whileCond, v, err)) return false;
      bool ok = e.truth(v, err);
      if (err.failed() || !ok) return false;
    }
    if (!forCond) return true;
    if (!ctx.evaluate(*forCond, v, err)) return false;
    bool ok = e.truth(v, err);
    if (err.failed()) return false;
    if (ok) return true;
  }
  return false;
}

}  // namespace

bool TableEngine::scanStart(const Expr* forCond, const Expr* whileCond, StatementContext& ctx,
                            Error& err) {
  if (scans.size() >= 256) scans.erase(scans.begin());  // entries of loops left long ago
  int area = ds_.selected();
  // Records the area before positioning, so that later passes return to it whatever the body
  // selects. The entry is taken off again when no record qualifies, as no body will run.
  scans.push_back({&ctx, forCond, whileCond, area});
  bool more = withFilterCheck(
      *this, err, [&] { return scanTo(*this, area, true, forCond, whileCond, ctx, err); });
  if (!more) scans.pop_back();
  return more;
}

bool TableEngine::scanNext(const Expr* forCond, const Expr* whileCond, StatementContext& ctx,
                           Error& err) {
  size_t i = scans.size();
  // Searches from the innermost entry outwards, comparing the context and both condition pointers.
  // The context matters because the same loop code can be running in two calls at once, with equal
  // expression pointers.
  while (i > 0 && (scans[i - 1].ctx != &ctx || scans[i - 1].forCond != forCond ||
                   scans[i - 1].whileCond != whileCond))
    --i;
  // Used when no entry matches; the loop then goes on in the selected area.
  int area = ds_.selected();
  if (i > 0) {
    area = scans[i - 1].area;
    // Drops entries above the match, left behind by inner loops that were exited early. With an
    // outer and an abandoned inner entry on the stack, the outer loop's next pass finds i at 1 and
    // shrinks the stack to one.
    scans.resize(i);
  }
  bool more = withFilterCheck(
      *this, err, [&] { return scanTo(*this, area, false, forCond, whileCond, ctx, err); });
  if (!more && i > 0) scans.pop_back();
  return more;
}

// Wraps tableFunction so that a call made from inside a filter counts as nested and leaves the
// error check to the operation that is moving the record pointer.
bool TableEngine::callFunction(std::string_view name, std::span<Value> args, Value& result,
                               Error& err) {
  return withFilterCheck(*this, err, [&] {
    followRelations();
    return tableFunction(name, args, result, err);
  });
}

// Functions with an argument layout of their own come first and return directly. The others share
// the lookup further down, where the first argument names the area.
bool TableEngine::tableFunction(std::string_view name, std::span<Value> args, Value& result,
                                Error& err) {
  auto arg = [&](size_t i) -> const Value* { return i < args.size() ? &args[i] : nullptr; };
  // The area of the argument at i (alias or number); 0 with err when not open.
  auto areaArg = [&](size_t i) { return areaFor(arg(i), err); };

  if (name == "USED") {
    // An alias that is not open is a normal question here and gives .F., so the lookup's error is
    // discarded.
    Error ignored;
    int n = areaFor(arg(0), ignored);
    result = Value(n > 0 && ds_.area(n) != nullptr);
    return true;
  }
  if (name == "SELECT") {
    const Value* v = arg(0);
    if (v && v->isNumber()) {
      // SELECT(1) gives the lowest free area and any other number the selected one. A text gives
      // that alias's area, with 0 when it is not open.
      result = Value(int64_t(v->number() == 1 ? ds_.lowestFreeArea() : ds_.selected()));
      return true;
    }
    if (v && v->isText()) {
      result = Value(int64_t(ds_.areaOf(v->str())));
      return true;
    }
    result = Value(int64_t(ds_.selected()));
    return true;
  }
  if (name == "ALIAS") {
    int n = areaArg(0);
    if (!n) return false;
    data::Cursor* c = ds_.area(n);
    result = Value(c ? c->alias() : std::string());
    return true;
  }
  if (name == "SEEK") {
    int n = areaArg(1);
    if (!n) return false;
    data::Cursor* c = need(n, err);
    if (!c) return false;
    std::string saved = c->order();
    // A tag given as third argument becomes the order for this one search. The previous order is
    // put back afterwards even when the seek fails, and an error while restoring it is ignored so
    // that it cannot hide the seek's own.
    if (const Value* tag = arg(2); tag && tag->isText() && !c->setOrder(trim(tag->str()), err))
      return false;
    bool ok = c->seek(args[0], err);
    if (arg(2) && arg(2)->isText()) {
      Error ignored;
      c->setOrder(saved, ignored);
    }
    // ok tells whether the search could be carried out; whether a record matched is a separate
    // matter, answered by found().
    if (!ok) return false;
    result = Value(c->found());
    return true;
  }
  if (name == "FIELD") {
    int n = areaArg(1);
    if (!n) return false;
    data::Cursor* c = ds_.area(n);
    if (!args[0].isNumber()) return err = makeError(kErrInvalidArgument, "FIELD"), false;
    int i = saturatingInt(args[0].number());
    // Positions count from 1, so FIELD(2) reads fields()[1]. A position out of range, or an area
    // with no table, gives an empty text.
    result = Value(c && i >= 1 && size_t(i) <= c->fields().size() ? c->fields()[size_t(i - 1)].name
                                                                  : std::string());
    return true;
  }
  if (name == "AFIELDS") {
    int n = areaArg(1);
    if (!n) return false;
    data::Cursor* c = ds_.area(n);
    Ref<Array> a = args.empty() ? Ref<Array>() : args[0].array();
    if (!a) return err = makeError(kErrInvalidArgument, "AFIELDS needs an array"), false;
    if (!c || c->fields().empty()) {
      result = Value(0);
      return true;
    }
    // One row per field with name, type code, width, decimals and nullability, so three fields
    // make a 3 by 5 array and a result of 3. When no table is open the array is left as it was and
    // the result is 0.
    a->dimension(c->fields().size(), 5);
    for (size_t i = 0; i < c->fields().size(); ++i) {
      const data::FieldDef& f = c->fields()[i];
      *a->at(i + 1, 1) = Value(f.name);
      *a->at(i + 1, 2) = Value(std::string(1, typeCode(f.type)));
      *a->at(i + 1, 3) = Value(f.width);
      *a->at(i + 1, 4) = Value(f.decimals);
      *a->at(i + 1, 5) = Value(f.nullable);
    }
    result = Value(int64_t(c->fields().size()));
    return true;
  }
  if (name == "RLOCK" || name == "LOCK" || name == "UNLOCK") {
    // RLOCK([area]) and RLOCK(recnos, area); UNLOCK([recno] [, area]) and UNLOCK(alias).
    bool unlock = name == "UNLOCK";
    const Value* recs = nullptr;
    const Value* al = nullptr;
    if (args.size() >= 2) {
      recs = arg(0);
      al = arg(1);
    } else if (args.size() == 1) {
      // A single number means a record for UNLOCK but a work area for the lock functions:
      // UNLOCK(3) releases record 3 of the selected area, while RLOCK(3) locks the current record
      // of area 3.
      if (unlock && arg(0)->isNumber())
        recs = arg(0);
      else
        al = arg(0);
    }
    int n = areaFor(al, err);
    if (!n) return false;
    data::Cursor* c = need(n, err);
    if (!c) return false;
    std::vector<int64_t> nums;
    if (recs && recs->isText()) {
      std::string_view rest = recs->str();
      // Splits the list at commas, trims the parts and skips empty ones, so "3, 5,,7" gives 3, 5
      // and 7.
      while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string_view part = trim(rest.substr(0, comma));
        if (!part.empty()) nums.push_back(saturatingInt64(parseNumber(part)));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
      }
    } else if (recs && recs->isNumber()) {
      nums.push_back(saturatingInt64(recs->number()));
    }
    if (unlock) {
      // Without record numbers all locks of the cursor are released, and the loop after it has
      // nothing to do.
      if (nums.empty()) c->unlockAll();
      for (int64_t r : nums) c->unlockRecord(r);
      result = Value(true);
      return true;
    }
    if (nums.empty()) {
      // Past the last record there is no current record to lock, which is answered with .F. and
      // not with an error.
      if (c->eof()) {
        result = Value(false);
        return true;
      }
      nums.push_back(c->recno());
    }
    int64_t count = recs ? c->recordCount() : 0;
    for (int64_t r : nums) {
      Error e;
      // The range check applies to record numbers the caller passed, not to the current record:
      // with 10 records, both 0 and 11 are errors.
      if (recs && (r < 1 || r > count)) {
        err = data::dataError(data::kErrRecordOutOfRange,
                              "Record " + std::to_string(r) + " is out of range.");
        return false;
      }
      if (!c->lockRecord(r, e)) {
        // A record held by someone else is an ordinary .F. result; other failures make the call
        // itself fail.
        if (e.number != kErrRecordInUse) return err = e, false;
        result = Value(false);
        return true;
      }
    }
    result = Value(true);
    return true;
  }

  // From here a valid area without a table is no error: each function gives 0, .F. or an empty
  // text through its test of c.
  int n = areaArg(0);
  if (!n) return false;
  data::Cursor* c = ds_.area(n);
  if (name == "RECNO") {
    result = Value(c ? c->recno() : int64_t(0));
  } else if (name == "RECCOUNT") {
    result = Value(c ? c->recordCount() : int64_t(0));
  } else if (name == "EOF") {
    result = Value(c ? c->eof() : false);
  } else if (name == "BOF") {
    result = Value(c ? c->bof() : false);
  } else if (name == "FOUND") {
    result = Value(c ? c->found() : false);
  } else if (name == "DELETED") {
    result = Value(c ? c->isDeleted() : false);
  } else if (name == "FCOUNT") {
    result = Value(c ? int64_t(c->fields().size()) : int64_t(0));
  } else if (name == "DBF") {
    // A temporary cursor is reported by its alias, other tables by the full path of their file.
    result = Value(c ? (c->isTemporary() ? c->alias() : sys::fullPath(c->path())) : std::string());
  } else if (name == "FLOCK") {
    result = Value(c ? (c->isTemporary() || c->exclusive()) : false);
  } else if (name == "ISEXCLUSIVE") {
    result = Value(c ? (c->isTemporary() || c->exclusive()) : false);
  } else if (name == "ORDER") {
    result = Value(c ? c->order() : std::string());
  } else if (name == "TAG") {
    // TAG(n [, alias]): the n-th tag's name.
    int an = args.size() >= 2 ? areaArg(1) : ds_.selected();
    if (!an) return false;
    data::Cursor* t = ds_.area(an);
    // The position defaults to 1. Negative numbers are raised to 0 before the unsigned conversion,
    // which would otherwise turn them into huge values, and 0 gives an empty text.
    size_t i = arg(0) && arg(0)->isNumber()
                   ? size_t(std::max<int64_t>(0, saturatingInt64(arg(0)->number())))
                   : 1;
    result = Value(t && i >= 1 && i <= t->tags().size() ? t->tags()[i - 1].name : std::string());
  } else if (name == "RECSIZE") {
    int64_t size = 0;
    if (c)
      for (const auto& f : c->fields()) size += f.width;
    result = Value(size);
  } else {
    err = makeError(kErrInvalidArgument, std::string(name));
    return false;
  }
  return true;
}

}  // namespace tables

void attachTableEngine(Runtime& rt) {
  auto& h = rt.extension<tables::EngineHolder>();
  // Attaching again keeps the existing engine and with it its relations, LOCATE conditions and
  // scan entries.
  if (!h.engine) h.engine = std::make_unique<tables::TableEngine>(rt);
  setTableProvider(rt, h.engine.get());
}

// Just the provider pointer is cleared; the engine stays with the runtime and is used again by the
// next attach.
void detachTableEngine(Runtime& rt) { setTableProvider(rt, nullptr); }

}  // namespace host::lang
