// The table statements (USE, GO, SKIP, LOCATE, REPLACE, SCATTER, ...) on the data session.
#include <functional>

#include "host/core/array.h"
#include "host/core/text.h"
#include "host/data/data_errors.h"
#include "host/data/record_object.h"
#include "host/data/spreadsheet_export.h"
#include "host/lang/lang_errors.h"
#include "host/lang/table_engine_impl.h"
#include "host/sys/path.h"

namespace host::lang::tables {
namespace {

using data::Cursor;
using Clause = TableStmt::Clause;

const Clause* clause(const TableStmt& s, std::string_view kw) {
  for (const Clause& c : s.clauses)
    if (c.keyword == kw) return &c;
  return nullptr;
}

bool has(const TableStmt& s, std::string_view kw) { return clause(s, kw) != nullptr; }

// A name operand (alias, tag, object variable) as written, or the value of its expression.
bool operand(const Clause& c, StatementContext& ctx, Value& out, Error& err) {
  // A bare name comes back as a text, so callers tell an alias or tag from an area number by the
  // type of out: SELECT cust gives the text cust, SELECT 3 the number 3.
  if (!c.names.empty()) {
    out = Value(c.names[0]);
    return true;
  }
  if (c.exprs.empty()) {
    err = makeError(kErrSyntax, "missing operand");
    return false;
  }
  return ctx.evaluate(*c.exprs[0], out, err);
}

bool textOperand(const Clause& c, StatementContext& ctx, std::string& out, Error& err) {
  Value v;
  if (!operand(c, ctx, v, err)) return false;
  if (!v.isText()) return err = makeError(kErrTypeMismatch), false;
  out = std::string(trim(v.str()));
  return true;
}

// A file operand starting at token i: a text, a (expression), or a path written as is.
bool fileOperand(const TableStmt& s, size_t i, const Clause* c, StatementContext& ctx,
                 std::string& out, Error& err) {
  if (i >= s.tokens.size()) return err = makeError(kErrSyntax, "missing file name"), false;
  const Token& t = s.tokens[i];
  if (t.kind == Tok::String) {
    out = t.text;
    return true;
  }
  if (t.kind == Tok::Op && t.op == Op::LParen) {
    if (!c || c->exprs.empty()) return err = makeError(kErrSyntax, "missing file name"), false;
    Value v;
    if (!ctx.evaluate(*c->exprs[0], v, err)) return false;
    if (!v.isText()) return err = makeError(kErrTypeMismatch), false;
    out = std::string(trim(v.str()));
    return true;
  }
  // As written: from the token's column to the next blank (the raw text of a single line).
  size_t col = size_t(t.col > 0 ? t.col - 1 : 0);
  // A bare path can span several tokens, so it is taken from the statement's text instead: in USE
  // data/cust.dbf ALIAS c the token data leads to the whole data/cust.dbf, up to the blank. The
  // comparison checks that the column really points at this token in s.text; where it does not,
  // the token's own text is used below.
  if (t.kind == Tok::Name && col < s.text.size() &&
      s.text.compare(col, t.text.size(), t.text) == 0) {
    size_t end = s.text.find_first_of(" \t,", col);
    out = s.text.substr(col, end == std::string::npos ? std::string::npos : end - col);
    return true;
  }
  if (t.kind == Tok::Name) {
    out = t.text;
    return true;
  }
  err = makeError(kErrSyntax, "file name expected");
  return false;
}

// Selects another work area for the scope of a statement with IN.
struct AreaSwitch {
  data::DataSession& ds;
  int saved;
  // The old area is read in the initialiser list, before the body selects the new one; the
  // destructor brings it back on every way out of the scope.
  AreaSwitch(data::DataSession& d, int area) : ds(d), saved(d.selected()) { ds.select(area); }
  ~AreaSwitch() { ds.select(saved); }
};

bool condition(TableEngine& e, const Expr* cond, StatementContext& ctx, bool& yes, Error& err) {
  Value v;
  if (!ctx.evaluate(*cond, v, err)) return false;
  // truth reports a value it cannot use through err, so err has to be clear on entry; an error
  // left from before would count as a failure here.
  yes = e.truth(v, err);
  return !err.failed();
}

// Runs fn on the records the scope clauses name: FOR cond or ALL (every visible record from the
// top), WHILE cond or REST (from the current one, while it holds), NEXT n (n records from the
// current one), RECORD n (that record), none (the current record).
bool forScope(TableEngine& e, const TableStmt& s, Cursor& c, StatementContext& ctx, Error& err,
              const std::function<bool()>& fn) {
  const Clause* f = clause(s, "FOR");
  const Clause* w = clause(s, "WHILE");
  const Expr* forCond = f && !f->exprs.empty() ? f->exprs[0].get() : nullptr;
  const Expr* whileCond = w && !w->exprs.empty() ? w->exprs[0].get() : nullptr;
  if (const Clause* rec = clause(s, "RECORD"); rec && !rec->exprs.empty()) {
    Value n;
    if (!ctx.evaluate(*rec->exprs[0], n, err)) return false;
    if (!n.isNumber()) return err = makeError(kErrTypeMismatch), false;
    return c.goTo(saturatingInt64(n.number()), err) && fn();
  }
  int64_t next = -1;  // NEXT n: n records from the current one
  if (const Clause* nx = clause(s, "NEXT"); nx && !nx->exprs.empty()) {
    Value n;
    if (!ctx.evaluate(*nx->exprs[0], n, err)) return false;
    if (!n.isNumber()) return err = makeError(kErrTypeMismatch), false;
    next = saturatingInt64(n.number());
  }
  // With no scope at all fn runs once, on the current record. At the end of the file there is
  // none, and the statement succeeds without doing anything.
  if (!forCond && !whileCond && !has(s, "ALL") && !has(s, "REST") && next < 0) {
    if (c.eof()) return true;
    return fn();
  }
  // FOR and ALL start from the top only when nothing ties the statement to the current record:
  // DELETE FOR x goes over the whole table, DELETE REST FOR x begins where the cursor stands.
  if ((forCond || has(s, "ALL")) && !whileCond && !has(s, "REST") && next < 0) {
    if (!c.goTop(err)) return false;
  }
  // done counts the records looked at and not those that match, so NEXT 3 FOR x tests up to three
  // records and may run fn on fewer. A loop that is not cut short leaves the cursor one record
  // past the last one tested, or at the end of the file.
  for (int64_t done = 0; !c.eof() && (next < 0 || done < next); ++done) {
    bool yes = true;
    if (whileCond) {
      if (!condition(e, whileCond, ctx, yes, err)) return false;
      // Leaves the cursor on the first record that fails the WHILE condition, unlike FOR, which
      // passes over such a record and goes on.
      if (!yes) break;
    }
    if (forCond && !condition(e, forCond, ctx, yes, err)) return false;
    if (yes && !fn()) return false;
    if (!c.skip(1, err)) return false;
  }
  return true;
}

// The field a REPLACE target names in cursor c: name or alias.name.
int targetField(const Expr& target, Cursor& c, Error& err) {
  std::string name;
  if (target.kind == ExprKind::Name) {
    name = static_cast<const NameExpr&>(target).name;
  } else if (target.kind == ExprKind::Member) {
    auto& m = static_cast<const MemberExpr&>(target);
    // A qualified target is accepted only when its prefix is c's own alias, in whatever case: with
    // cust in use, CUST.name passes and orders.name is refused.
    if (m.base->kind != ExprKind::Name ||
        !iequals(static_cast<const NameExpr&>(*m.base).name, c.alias())) {
      err = makeError(kErrInvalidArgument, "REPLACE writes fields of the table it works on");
      return -1;
    }
    name = m.name;
  } else {
    err = makeError(kErrSyntax, "field name expected");
    return -1;
  }
  int i = c.fieldIndex(name);
  if (i < 0)
    err = data::dataError(data::kErrFieldNotFound, "Variable '" + name + "' is not found.", name);
  return i;
}

// The steps keep a fixed order: find the target area, read the file and alias, look for the same
// file in other areas, and only then close the area's table and open the new one. A bad file or
// alias operand thus leaves the open table alone.
bool doUse(TableEngine& e, const TableStmt& s, StatementContext& ctx, Error& err) {
  data::DataSession& ds = e.session();
  int area = ds.selected();
  if (const Clause* in = clause(s, "IN")) {
    Value v;
    if (!operand(*in, ctx, v, err)) return false;
    if (v.isNumber()) {
      // Area 0 stands for the lowest free one; the number has to end up between 1 and 32767.
      // areaFor, used for an operand that is not a number, gives 0 when it fails, which ends the
      // statement.
      area = saturatingInt(v.number()) == 0 ? ds.lowestFreeArea() : saturatingInt(v.number());
      if (area < 1 || area > 32767) return err = makeError(kErrInvalidArgument, "work area"), false;
    } else if (!(area = e.areaFor(&v, err))) {
      return false;
    }
  }
  if (s.clauses.empty() || s.clauses[0].exprs.empty()) {
    ds.closeArea(area);
    return true;
  }
  std::string file;
  if (!fileOperand(s, 1, &s.clauses[0], ctx, file, err)) return false;
  std::string alias;
  if (const Clause* a = clause(s, "ALIAS"); a && !textOperand(*a, ctx, alias, err)) return false;
  data::OpenOptions o;
  // EXCLUSIVE is looked at before SHARED, so it wins if both are written; with neither, the
  // runtime's exclusive setting decides.
  o.exclusive = has(s, "EXCLUSIVE") ? true : has(s, "SHARED") ? false : e.rt().settings().exclusive;
  o.readOnly = has(s, "NOUPDATE");
  std::string full = sys::fullPath(sys::resolvePath(Cursor::tableFileName(file)));
  // The same file in another area is refused unless AGAIN is given. The target area is skipped
  // because its table is closed below. With AGAIN and no ALIAS, an alias is made from the stem and
  // the area number, so that it does not repeat the first one: cust.dbf opened again in area 3
  // becomes CUST_3.
  for (int n : ds.openAreas()) {
    Cursor* c = ds.area(n);
    if (n == area || c->isTemporary() || sys::fullPath(c->path()) != full) continue;
    if (!has(s, "AGAIN")) return err = data::dataError(3, "File is in use.", file), false;
    if (alias.empty()) alias = upper(sys::justStem(file)) + "_" + std::to_string(area);
  }
  int saved = ds.selected();
  ds.closeArea(area);  // the area's table goes first, so that it can be opened anew
  int got = ds.use(file, o, alias, err, area);
  if (!got) return false;
  if (has(s, "IN")) ds.select(saved);
  if (const Clause* ord = clause(s, "ORDER")) {
    std::string tag;
    if (!textOperand(*ord, ctx, tag, err)) return false;
    Cursor* c = ds.area(got);
    // The cursor moves to the top again because the first record by the tag may be another than
    // the first in the file. If the tag fails, the statement reports it but the table stays open.
    if (!c->setOrder(tag, err) || !c->goTop(err)) return false;
  }
  return true;
}

bool doSelect(TableEngine& e, const TableStmt& s, StatementContext& ctx, Error& err) {
  if (s.clauses.empty() || (s.clauses[0].exprs.empty() && s.clauses[0].names.empty()))
    return err = makeError(kErrSyntax, "SELECT needs a work area or alias"), false;
  Value v;
  if (!operand(s.clauses[0], ctx, v, err)) return false;
  if (v.isNumber()) {
    if (!e.session().select(saturatingInt(v.number())))
      return err = makeError(kErrInvalidArgument, "work area"), false;
    return true;
  }
  if (!v.isText()) return err = makeError(kErrTypeMismatch), false;
  return e.session().select(trim(v.str()), err);
}

bool doGo(Cursor& c, const TableStmt& s, StatementContext& ctx, Error& err) {
  // The target is the RECORD clause when there is one, else the first clause, so that GO RECORD 5
  // and GO 5 end in the same place.
  const Clause* target = clause(s, "RECORD");
  if (!target && !s.clauses.empty()) target = &s.clauses[0];
  if (!target || (target->exprs.empty() && target->names.empty()))
    return err = makeError(kErrSyntax, "GO needs TOP, BOTTOM or a record number"), false;
  if (!target->names.empty() && isKeyword(upper(target->names[0]), "TOP")) return c.goTop(err);
  if (!target->names.empty() && isKeyword(upper(target->names[0]), "BOTTOM"))
    return c.goBottom(err);
  Value v;
  if (!ctx.evaluate(*target->exprs[0], v, err)) return false;
  if (!v.isNumber()) return err = makeError(kErrTypeMismatch), false;
  return c.goTo(saturatingInt64(v.number()), err);
}

bool doReplace(TableEngine& e, const TableStmt& s, Cursor& c, StatementContext& ctx, Error& err) {
  // The targets are resolved to field indexes once, before any record is touched, so an unknown
  // field fails the statement with nothing written. The expressions stay owned by s.
  std::vector<std::pair<int, const Expr*>> pairs;
  // The parser leaves each target as the last operand of the clause before its WITH.
  for (size_t i = 0; i + 1 < s.clauses.size(); ++i) {
    const Clause& k = s.clauses[i];
    if (s.clauses[i + 1].keyword != "WITH") continue;
    if (k.exprs.empty() || k.keyword == "WITH" || k.keyword == "FOR" || k.keyword == "WHILE" ||
        s.clauses[i + 1].exprs.empty())
      return err = makeError(kErrSyntax, "REPLACE field WITH value"), false;
    int f = targetField(*k.exprs.back(), c, err);
    if (f < 0) return false;
    pairs.emplace_back(f, s.clauses[i + 1].exprs[0].get());
  }
  if (pairs.empty()) return err = makeError(kErrSyntax, "REPLACE field WITH value"), false;
  return forScope(e, s, c, ctx, err, [&] {
    // The values of a record are computed before the first is written, so later expressions still
    // see the old fields. With a = 1 and b = 2, REPLACE a WITH b, b WITH a collects 2 and 1 and
    // swaps the two.
    std::vector<std::pair<int, Value>> values;
    for (auto& [f, expr] : pairs) {
      Value v;
      if (!ctx.evaluate(*expr, v, err)) return false;
      values.emplace_back(f, std::move(v));
    }
    return c.replace(values, err);
  });
}

bool doLocate(TableEngine& e, const TableStmt& s, Cursor& c, StatementContext& ctx, Error& err) {
  const Clause* f = clause(s, "FOR");
  // The condition is also kept as text, since the parsed expression belongs to this statement and
  // CONTINUE comes later as another one. Without FOR the text is .T., which any record meets.
  std::string text = ".T.";
  if (f && !f->exprs.empty()) {
    TokenRange r = findClause(s.tokens, 1, "FOR", {"WHILE", "ALL", "REST", "NEXT"});
    text = tokensText(s.tokens, r.from, r.to);
  }
  const Expr* cond = f && !f->exprs.empty() ? f->exprs[0].get() : nullptr;
  Error inner;
  bool ok = c.locate(
      [&](Cursor&) {
        if (!cond) return true;
        bool yes = false;
        if (!condition(e, cond, ctx, yes, inner)) return true;  // stop; reported below
        return yes;
      },
      err);
  // inner is looked at first: a condition that failed has stopped the search by returning true,
  // which on its own would look like a match.
  if (inner.failed()) return err = inner, false;
  // Stored per area together with the alias, so that CONTINUE can notice when a table with another
  // alias has taken the area. This happens even when no record was found.
  e.locates[e.session().selected()] = {c.alias(), text};
  return ok;
}

bool doContinue(TableEngine& e, Cursor& c, Error& err) {
  auto it = e.locates.find(e.session().selected());
  if (it == e.locates.end() || it->second.alias != c.alias())
    return err = makeError(kErrInvalidArgument, "CONTINUE without LOCATE"), false;
  std::string text = it->second.condition;
  int area = e.session().selected();
  Error inner;
  bool ok = c.continueLocate(
      [&](Cursor&) {
        Value v;
        if (!e.evalInArea(area, text, v, inner)) return true;
        return e.truth(v, inner) || inner.failed();
      },
      err);
  if (inner.failed()) return err = inner, false;
  return ok;
}

bool doSetFilter(TableEngine& e, const TableStmt& s, Cursor& c, Error& err) {
  TokenRange r = findClause(s.tokens, 2, "TO", {"IN"});
  // SET FILTER TO with nothing after it removes the filter. The search for TO starts at token 2,
  // past the words SET FILTER.
  if (!r.found || r.from >= r.to) {
    c.setFilter({});
    return true;
  }
  std::string text = tokensText(s.tokens, r.from, r.to);
  int area = e.session().selected();
  // Checked once now, so that a filter that cannot be evaluated fails here and not silently
  // while moving.
  Value probe;
  if (!e.evalInArea(area, text, probe, err)) return false;
  if (!probe.isLogical() && !probe.isNull()) return err = makeError(kErrTypeMismatch), false;
  TableEngine* engine = &e;
  // The filter outlives this statement, so area and text are captured by value and the engine by
  // pointer; the engine has to live as long as the cursor keeps the filter. The area number is
  // fixed here, so the condition is evaluated there even when another area is selected later.
  c.setFilter([engine, area, text](Cursor&) {
    Value v;
    Error e;
    // A failing condition hides the record and fails the operation that moved (filterError).
    if (!engine->evalInArea(area, text, v, e) || !(v.isLogical() || v.isNull())) {
      if (!e.failed()) e = makeError(kErrTypeMismatch);
      // Only the first error is kept, as one move may pass many records that fail in the same way.
      if (!engine->filterError.failed()) engine->filterError = std::move(e);
      return false;
    }
    // Null counts as false, so a record whose condition is unknown is hidden.
    return v.isLogical() && v.logical();
  });
  return true;
}

// The fields a FIELDS clause lists, in its order (all in table order when there is none); false
// with err for an unknown one.
bool fieldOrder(const TableStmt& s, const Cursor& c, std::vector<int>& out, Error& err) {
  // A field listed twice is put in out twice, and SCATTER TO then gives it two elements.
  const Clause* f = clause(s, "FIELDS");
  if (!f) {
    for (size_t i = 0; i < c.fields().size(); ++i) out.push_back(int(i));
    return true;
  }
  for (const ExprPtr& e : f->exprs) {
    if (e->kind != ExprKind::Name)
      return err = makeError(kErrSyntax, "FIELDS lists field names"), false;
    const std::string& n = static_cast<const NameExpr&>(*e).name;
    int i = c.fieldIndex(n);
    if (i < 0)
      return err = data::dataError(data::kErrFieldNotFound, "Field '" + n + "' is not found.", n),
             false;
    out.push_back(i);
  }
  return true;
}

// The fields a FIELDS clause lists (all when there is none), as a mark per field.
bool listedFields(const TableStmt& s, const Cursor& c, std::vector<bool>& keep, Error& err) {
  std::vector<int> order;
  if (!fieldOrder(s, c, order, err)) return false;
  // Marks lose the listed order and merge repeats, which suits the NAME forms, where a field is
  // found by its property name and not by its position.
  keep.assign(c.fields().size(), false);
  for (int i : order) keep[size_t(i)] = true;
  return true;
}

// A variable named by a clause (SCATTER TO a, GATHER FROM a); empty when it names none.
std::string clauseVariable(const Clause& c) {
  if (!c.names.empty()) return upper(c.names[0]);
  if (!c.exprs.empty() && c.exprs[0]->kind == ExprKind::Name)
    return static_cast<const NameExpr&>(*c.exprs[0]).name;
  return {};
}

// The fields an array statement takes, in order: those of a FIELDS clause as listed, else all;
// memo fields only with MEMO.
bool arrayFields(const TableStmt& s, const Cursor& c, std::vector<int>& out, Error& err) {
  std::vector<int> all;
  if (!fieldOrder(s, c, all, err)) return false;
  const bool memo = has(s, "MEMO");
  for (int i : all)
    if (memo || c.fields()[size_t(i)].type != Type::Memo) out.push_back(i);
  return true;
}

// SCATTER ... TO a: one element per field taken.
bool scatterToArray(const TableStmt& s, const Clause& to, Cursor& c, StatementContext& ctx,
                    Error& err) {
  std::string var = clauseVariable(to);
  if (var.empty()) return err = makeError(kErrSyntax, "SCATTER TO needs an array name"), false;
  std::vector<int> fields;
  if (!arrayFields(s, c, fields, err)) return false;
  bool blank = has(s, "BLANK");
  // With BLANK the values come from a blank record object, read by field name; otherwise they come
  // from the current record by index.
  Ref<Empty> empty = blank ? data::blankRecord(c) : Ref<Empty>();
  std::vector<Value> values;
  for (int i : fields)
    values.push_back(blank ? empty->get(c.fields()[size_t(i)].name) : c.field(i));
  if (values.empty())
    return err = makeError(kErrInvalidArgument, "SCATTER TO takes no fields"), false;
  auto a = make<Array>(values.size());
  for (size_t i = 0; i < values.size(); ++i) *a->at(i + 1) = std::move(values[i]);
  ctx.assign(var, Value(a));
  return true;
}

// GATHER FROM a: the elements replace the fields taken, in order, as far as the array reaches.
bool gatherFromArray(const TableStmt& s, const Clause& from, Cursor& c, StatementContext& ctx,
                     Error& err) {
  std::string var = clauseVariable(from);
  const Value* v = var.empty() ? nullptr : ctx.variable(var);
  if (!v || !v->isArray())
    return err = makeError(kErrNotArray, var.empty() ? "GATHER FROM" : var), false;
  // There is no record to write at the end of the file, so the statement does nothing and
  // succeeds; a wrong array has already been reported above.
  if (c.eof()) return true;
  std::vector<int> fields;
  if (!arrayFields(s, c, fields, err)) return false;
  Ref<Array> a = v->array();
  std::vector<std::pair<int, Value>> values;
  // The shorter side sets the count: with five fields and an array of three, the first three
  // fields are replaced and the last two keep their values.
  for (size_t k = 0; k < fields.size() && k < a->size(); ++k)
    values.emplace_back(fields[k], *a->at(k + 1));
  return c.replace(values, err);
}

bool doScatter(const TableStmt& s, Cursor& c, StatementContext& ctx, Error& err) {
  if (const Clause* to = clause(s, "TO")) return scatterToArray(s, *to, c, ctx, err);
  const Clause* n = clause(s, "NAME");
  if (!n || (n->names.empty() && n->exprs.empty()))
    return err = makeError(kErrSyntax, "SCATTER needs NAME object"), false;
  std::string var = !n->names.empty() ? n->names[0]
                    : n->exprs[0]->kind == ExprKind::Name
                        ? static_cast<const NameExpr&>(*n->exprs[0]).name
                        : std::string();
  if (var.empty()) return err = makeError(kErrSyntax, "SCATTER NAME needs a variable name"), false;
  bool memo = has(s, "MEMO");
  std::vector<bool> keep;
  if (!listedFields(s, c, keep, err)) return false;
  Ref<Empty> rec = has(s, "BLANK") ? data::blankRecord(c) : data::scatterRecord(c);
  for (size_t i = 0; i < c.fields().size(); ++i)
    if (!keep[i] || (!memo && c.fields()[i].type == Type::Memo))
      rec->removeProperty(c.fields()[i].name);
  // ADDITIVE writes into the object the variable already holds, so its other properties stay and
  // other references to it see the new values. If the variable holds no object, a new one is
  // assigned as without the word.
  if (has(s, "ADDITIVE")) {
    if (const Value* cur = ctx.variable(var); cur && cur->isObject()) {
      Ref<Object> o = cur->object();
      for (const std::string& p : rec->propertyNames()) {
        Value v = rec->get(p);
        if (o->hasProperty(p))
          o->setProperty(p, v);
        else
          o->addProperty(p, v);
      }
      return true;
    }
  }
  ctx.assign(var, Value(Ref<Object>(rec)));
  return true;
}

bool doGather(const TableStmt& s, Cursor& c, StatementContext& ctx, Error& err) {
  if (const Clause* from = clause(s, "FROM")) return gatherFromArray(s, *from, c, ctx, err);
  const Clause* n = clause(s, "NAME");
  if (!n || n->exprs.empty()) return err = makeError(kErrSyntax, "GATHER needs NAME object"), false;
  Value v;
  if (!ctx.evaluate(*n->exprs[0], v, err)) return false;
  if (!v.isObject())
    return err = makeError(kErrInvalidArgument, "GATHER NAME needs an object"), false;
  if (c.eof()) return true;
  std::vector<bool> keep;
  if (!listedFields(s, c, keep, err)) return false;
  auto values = data::recordValues(c, *v.object());
  bool memo = has(s, "MEMO");
  // Each pair starts with a field index, so the marks of keep can be used directly to drop what
  // FIELDS and MEMO leave out; the fields dropped here keep their stored values.
  std::erase_if(values, [&](const auto& p) {
    return !keep[size_t(p.first)] || (!memo && c.fields()[size_t(p.first)].type == Type::Memo);
  });
  return c.replace(values, err);
}

bool doCopy(const TableStmt& s, Cursor& c, StatementContext& ctx, Error& err) {
  TokenRange r = findClause(s.tokens, 1, "TO", {"TYPE", "FIELDS", "FOR"});
  if (!r.found) return err = makeError(kErrSyntax, "COPY TO file"), false;
  std::string file;
  if (!fileOperand(s, r.from, clause(s, "TO"), ctx, file, err)) return false;
  file = sys::resolvePath(file);
  if (const Clause* t = clause(s, "TYPE")) {
    std::string type = t->names.empty() ? std::string() : upper(t->names[0]);
    if (type != "XL5" && type != "XLS")
      return err = makeError(kErrInvalidArgument, "COPY TO TYPE " + type + " is not supported"),
             false;
    return data::exportSpreadsheet(c, file, err);
  }
  auto out = Cursor::create(file, c.fields(), nullptr, err);
  if (!out) return false;
  return c.scan(
      [&] {
        std::vector<std::pair<int, Value>> values;
        for (size_t i = 0; i < c.fields().size(); ++i) values.emplace_back(int(i), c.field(int(i)));
        return out->append(values, err);
      },
      err);
}

}  // namespace

// Commands that need no open table come first; most of the rest share one cursor, found from the
// selected area or from IN. The order matters: USE and SELECT have to return before the
// AreaSwitch, which would undo the selection they make.
bool TableEngine::runStatement(const TableStmt& s, StatementContext& ctx, Error& err) {
  data::DataSession& ds = session();
  const std::string& cmd = s.command;
  if (cmd == "USE") return doUse(*this, s, ctx, err);
  if (cmd == "SELECT") return doSelect(*this, s, ctx, err);
  if (cmd == "CLOSE") {
    // The saved LOCATE conditions go with the tables they belonged to, and area 1 becomes current
    // again.
    ds.closeAll();
    ds.select(1);
    locates.clear();
    return true;
  }
  if (cmd == "FLUSH") return true;
  if (cmd == "SET RELATION") return setRelation(s, err);
  if (cmd == "SET INDEX")
    return err = makeError(kErrInvalidArgument, cmd + " is not supported"), false;

  // The rest work on the selected area, or on the one IN names.
  int area = ds.selected();
  const Clause* in = clause(s, "IN");
  if (in && cmd != "SET ORDER") {
    Value v;
    if (!operand(*in, ctx, v, err)) return false;
    if (!(area = areaFor(&v, err))) return false;
  } else if (in) {
    // SET ORDER TO tag IN alias: the alias came as an expression.
    Value v;
    // A name that is an open alias is taken as the alias itself; any other is handed to operand,
    // so a variable holding an alias works too.
    if (!in->exprs.empty() && in->exprs[0]->kind == ExprKind::Name &&
        ds.areaOf(static_cast<const NameExpr&>(*in->exprs[0]).name))
      v = Value(static_cast<const NameExpr&>(*in->exprs[0]).name);
    else if (!operand(*in, ctx, v, err))
      return false;
    if (!(area = areaFor(&v, err))) return false;
  }
  // Handled before need, because the locks of other areas have to be released even when the
  // selected area is empty.
  if (cmd == "UNLOCK" && has(s, "ALL")) {
    for (int n : ds.openAreas()) ds.area(n)->unlockAll();
    return true;
  }
  Cursor* c = need(area, err);
  if (!c) return false;
  // From here on the area of c is the selected one, which the helpers rely on when they ask the
  // session for it, as doLocate and doSetFilter do. The old selection returns when the command
  // ends.
  AreaSwitch scope(ds, area);

  if (cmd == "GO") return doGo(*c, s, ctx, err);
  if (cmd == "SKIP") {
    int64_t n = 1;
    if (!s.clauses.empty() && !s.clauses[0].exprs.empty()) {
      Value v;
      if (!ctx.evaluate(*s.clauses[0].exprs[0], v, err)) return false;
      if (!v.isNumber()) return err = makeError(kErrTypeMismatch), false;
      n = saturatingInt64(v.number());
    }
    return c->skip(n, err);
  }
  if (cmd == "LOCATE") return doLocate(*this, s, *c, ctx, err);
  if (cmd == "CONTINUE") return doContinue(*this, *c, err);
  if (cmd == "SEEK") {
    if (s.clauses.empty() || s.clauses[0].exprs.empty())
      return err = makeError(kErrSyntax, "SEEK needs a key"), false;
    Value key;
    if (!ctx.evaluate(*s.clauses[0].exprs[0], key, err)) return false;
    const Clause* ord = clause(s, "ORDER");
    if (!ord) ord = clause(s, "TAG");
    // The tag becomes the cursor's order before the search and stays set afterwards.
    if (ord) {
      std::string tag;
      if (!textOperand(*ord, ctx, tag, err) || !c->setOrder(tag, err)) return false;
    }
    return c->seek(key, err);
  }
  if (cmd == "REPLACE") return doReplace(*this, s, *c, ctx, err);
  if (cmd == "APPEND") {
    if (!has(s, "BLANK")) {
      bool blank = !s.clauses.empty() && !s.clauses[0].names.empty() &&
                   isKeyword(upper(s.clauses[0].names[0]), "BLANK");
      if (!blank) return err = makeError(kErrInvalidArgument, "APPEND needs BLANK"), false;
    }
    return c->appendBlank(err);
  }
  if (cmd == "DELETE")
    return forScope(*this, s, *c, ctx, err, [&] { return c->deleteRecord(err); });
  if (cmd == "RECALL") return forScope(*this, s, *c, ctx, err, [&] { return c->recall(err); });
  if (cmd == "PACK") return c->pack(err);
  if (cmd == "ZAP") return c->zap(err);
  if (cmd == "INDEX") {
    TokenRange r = findClause(s.tokens, 1, "ON",
                              {"TAG", "DESCENDING", "UNIQUE", "CANDIDATE", "FOR", "ADDITIVE"});
    const Clause* tag = clause(s, "TAG");
    if (!r.found || r.from >= r.to || !tag)
      return err = makeError(kErrSyntax, "INDEX ON expression TAG name"), false;
    // The engine's tags are ascending and not unique; a clause asking otherwise is refused
    // rather than giving an order or a check the code did not ask for.
    for (const char* kw : {"FOR", "DESCENDING", "UNIQUE", "CANDIDATE"})
      if (has(s, kw))
        return err = makeError(kErrInvalidArgument,
                               std::string("INDEX ... ") + kw + " is not supported"),
               false;
    std::string name;
    if (!textOperand(*tag, ctx, name, err)) return false;
    // The tag's expression is passed on as text, rebuilt from the tokens between ON and the next
    // clause; the new tag then becomes the current order.
    return c->createTag(name, tokensText(s.tokens, r.from, r.to), err) && c->setOrder(name, err);
  }
  if (cmd == "DELETE TAG") {
    if (has(s, "ALL") ||
        (s.tokens.size() == 3 && s.tokens[2].kind == Tok::Name && s.tokens[2].upper == "ALL"))
      return c->deleteAllTags(err);
    // The names are read from the tokens: DELETE TAG a[, b].
    size_t i = 2;
    if (i >= s.tokens.size()) return err = makeError(kErrSyntax, "DELETE TAG name"), false;
    if (s.tokens[i].kind == Tok::Op && s.tokens[i].op == Op::LParen) {
      Value v;
      if (!evalText(tokensText(s.tokens, i, s.tokens.size()), v, err)) return false;
      if (!v.isText()) return err = makeError(kErrTypeMismatch), false;
      return c->deleteTag(trim(v.str()), err);
    }
    for (; i < s.tokens.size(); ++i) {
      const Token& t = s.tokens[i];
      if (t.kind == Tok::Op && t.op == Op::Comma) continue;
      if (t.kind != Tok::Name) return err = makeError(kErrSyntax, "DELETE TAG name"), false;
      // Tags are deleted one by one, so those before a name that fails are already gone.
      if (!c->deleteTag(t.text, err)) return false;
    }
    return true;
  }
  if (cmd == "SET ORDER") {
    if (s.clauses.empty() || (s.clauses[0].names.empty() && s.clauses[0].exprs.empty()))
      return c->setOrder("", err);
    Value v;
    if (!operand(s.clauses[0], ctx, v, err)) return false;
    if (v.isNumber()) {
      // A negative number is raised to 0 before the cast, which would otherwise turn it into a
      // huge index. 0 means no order, and tags count from 1: SET ORDER TO 2 takes tags()[1].
      size_t i = size_t(std::max<int64_t>(0, saturatingInt64(v.number())));
      if (i == 0) return c->setOrder("", err);
      if (i > c->tags().size())
        return err = makeError(kErrInvalidArgument, "no tag " + v.text()), false;
      return c->setOrder(c->tags()[i - 1].name, err);
    }
    if (!v.isText()) return err = makeError(kErrTypeMismatch), false;
    return c->setOrder(trim(v.str()), err);
  }
  if (cmd == "SET FILTER") return doSetFilter(*this, s, *c, err);
  if (cmd == "SCATTER") return doScatter(s, *c, ctx, err);
  if (cmd == "GATHER") return doGather(s, *c, ctx, err);
  if (cmd == "COPY") return doCopy(s, *c, ctx, err);
  if (cmd == "UNLOCK") {
    c->unlockAll();
    return true;
  }
  err = makeError(kErrSyntax, cmd + " is not a table statement");
  return false;
}

}  // namespace host::lang::tables
