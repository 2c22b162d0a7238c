// SQL of the language (SELECT ... INTO, UPDATE, DELETE FROM, INSERT INTO) on the data session.
//
// SELECT goes through the translation of table_sql_translate.cpp to DataSession::runQuery.
// UPDATE, DELETE FROM and INSERT ... VALUES evaluate their host expressions record by record
// through the language itself, so no value of the running code is ever written into SQL text.
#include <functional>

#include "host/core/array.h"
#include "host/core/object.h"
#include "host/data/data_errors.h"
#include "host/data/record_object.h"
#include "host/lang/table_engine_impl.h"
#include "host/sys/path.h"

namespace host::lang::tables {
namespace {

using data::Cursor;

bool isOp(const Token& t, Op op) { return t.kind == Tok::Op && t.op == op; }
bool isWord(const Token& t, std::string_view w) { return t.kind == Tok::Name && t.upper == w; }

// Writes to the _TALLY that the running code can already see, and declares a public one when find
// gives none. UPDATE, DELETE and INSERT call this after their work has succeeded, so a failed one
// leaves the earlier count.
void setTally(Runtime& rt, int64_t n) {
  if (Variable* v = rt.find("_TALLY"))
    v->value = Value(n);
  else
    rt.declarePublic("_TALLY").value = Value(n);
}

// Runs a SELECT given by tokens [from, to) into a cursor; rows or -1.
int64_t runSelect(TableEngine& e, StatementContext& ctx, const std::vector<Token>& tokens,
                  size_t from, size_t to, const std::string& cursor, Error& err) {
  data::Query q;
  if (!translateSelect(e, ctx, tokens, from, to, q, err)) return -1;
  q.cursor = cursor;
  int64_t rows = e.session().runQuery(q, err);
  // A comparison or + of types that do not go together is the language's mismatch.
  if (rows < 0 && err.details.find("Operator/operand type mismatch") != std::string::npos) {
    // Only the number and the message change; details keeps the text in which the mismatch was
    // recognised.
    err.number = kErrTypeMismatch;
    err.message = standardMessage(kErrTypeMismatch);
  }
  return rows;
}

// The work area of an UPDATE / DELETE / INSERT target: an open alias, or the table file opened
// for the statement (opened reports that it must be closed again).
int targetArea(TableEngine& e, const Token& t, bool& opened, Error& err) {
  // Cleared first, so that each return before the table is opened reports nothing to close.
  opened = false;
  if (t.kind != Tok::Name && t.kind != Tok::String)
    return err = makeError(kErrSyntax, "table name expected"), 0;
  data::DataSession& ds = e.session();
  if (int n = ds.areaOf(t.text)) return n;
  // Paths are compared in full form, so a table already open under another alias is used where it
  // is instead of being opened a second time. Temporary cursors are passed over.
  std::string full = sys::fullPath(sys::resolvePath(Cursor::tableFileName(t.text)));
  for (int n : ds.openAreas())
    if (!ds.area(n)->isTemporary() && sys::fullPath(ds.area(n)->path()) == full) return n;
  // Opening may change the selected area, so the selection is put back even when use fails. An
  // area of 0 means failure to the callers, and opened then stays false.
  int saved = ds.selected();
  data::OpenOptions o;
  o.exclusive = e.rt().settings().exclusive;
  int n = ds.use(t.text, o, "", err, ds.lowestFreeArea());
  ds.select(saved);
  opened = n != 0;
  return n;
}

// Closes the area when the statement's function ends, on its error returns too, provided
// targetArea opened it. It copies opened, so it must be built after targetArea has returned.
struct CloseAfter {
  data::DataSession& ds;
  int area;
  bool opened;
  ~CloseAfter() {
    if (opened) ds.closeArea(area);
  }
};

// Depth-0 comma-separated pieces of tokens [from, to).
std::vector<std::pair<size_t, size_t>> splitCommas(const std::vector<Token>& t, size_t from,
                                                   size_t to) {
  // Gives index pairs with the end exclusive. For the eight tokens of a, f(b, c) they are (0, 1)
  // and (2, 8), as the second comma stands at depth 1.
  std::vector<std::pair<size_t, size_t>> out;
  int depth = 0;
  size_t start = from;
  for (size_t i = from; i < to; ++i) {
    if (isOp(t[i], Op::LParen) || isOp(t[i], Op::LBracket)) ++depth;
    if (isOp(t[i], Op::RParen) || isOp(t[i], Op::RBracket)) --depth;
    if (depth == 0 && isOp(t[i], Op::Comma)) {
      out.emplace_back(start, i);
      start = i + 1;
    }
  }
  if (start < to) out.emplace_back(start, to);
  return out;
}

// Calls fn on every visible record of the area (deleted ones hidden while the deleted setting
// is on; filters do not apply to SQL) whose WHERE condition holds; restores the record pointer.
bool forWhere(TableEngine& e, int area, const std::string& where, int64_t& count, Error& err,
              const std::function<bool(Cursor&)>& fn) {
  Cursor* c = e.session().area(area);
  // The position is noted before the loop moves it. At end of file there is no record to return
  // to, so that state is kept apart from the number.
  bool wasEof = c->eof();
  int64_t saved = c->recno();
  count = 0;
  bool ok = true;
  // Goes by record number up to the count at the start, so a change to an order's key cannot make
  // it skip or repeat a record, and records added meanwhile are not visited.
  for (int64_t r = 1, n = c->recordCount(); ok && r <= n; ++r) {
    if (!c->goTo(r, err)) return false;
    if (c->isDeleted() && e.rt().settings().deleted) continue;
    if (!where.empty()) {
      Value v;
      if (!e.evalInArea(area, where, v, err)) return false;
      bool yes = e.truth(v, err);
      if (err.failed()) return false;
      if (!yes) continue;
    }
    ok = fn(*c);
    if (ok) ++count;
  }
  if (!ok) return false;
  Error ignored;
  // End of file is reached again by stepping past the last record. Errors of this move go to
  // ignored, so that moving back cannot turn completed work into a failure.
  if (wasEof || saved > c->recordCount()) {
    if (c->goBottom(ignored) && !c->eof()) c->skip(1, ignored);
  } else {
    c->goTo(saved, ignored);
  }
  return true;
}

bool sqlUpdate(TableEngine& e, const TableStmt& s, Error& err) {
  const auto& t = s.tokens;
  if (t.size() < 4) return err = makeError(kErrSyntax, "UPDATE table SET field = value"), false;
  TokenRange set = findClause(t, 2, "SET", {"WHERE"});
  if (!set.found) return err = makeError(kErrSyntax, "UPDATE table SET field = value"), false;
  bool opened;
  int area = targetArea(e, t[1], opened, err);
  if (!area) return false;
  CloseAfter closer{e.session(), area, opened};
  Cursor* c = e.session().area(area);
  std::vector<std::pair<int, std::string>> sets;
  for (auto [a, b] : splitCommas(t, set.from, set.to)) {
    // The first = splits the assignment, so in done = qty = 0 the field is done and the value is
    // the comparison qty = 0.
    size_t eq = a;
    while (eq < b && !isOp(t[eq], Op::Eq)) ++eq;
    // eq equals b when there is no =, and eq + 1 equals b when nothing follows it; both end here.
    // The field is the token just before the =, so a qualifier in front of it is not looked at.
    if (eq == a || eq + 1 >= b || t[eq - 1].kind != Tok::Name)
      return err = makeError(kErrSyntax, "SET field = value"), false;
    int f = c->fieldIndex(t[eq - 1].upper);
    if (f < 0)
      return err = data::dataError(data::kErrFieldNotFound,
                                   "Field '" + t[eq - 1].text + "' is not found.", t[eq - 1].text),
             false;
    sets.emplace_back(f, tokensText(t, eq + 1, b));
  }
  TokenRange where = findClause(t, set.to, "WHERE", {});
  if (sets.empty() || (where.found && where.from >= where.to))
    return err = makeError(kErrSyntax, "UPDATE table SET field = value WHERE condition"), false;
  std::string cond = where.found ? tokensText(t, where.from, where.to) : std::string();
  int64_t count = 0;
  bool ok = forWhere(e, area, cond, count, err, [&](Cursor& cur) {
    // All values are worked out before the record is written, so SET a = b, b = a swaps the two
    // fields instead of copying one over the other.
    std::vector<std::pair<int, Value>> values;
    for (const auto& [f, text] : sets) {
      Value v;
      if (!e.evalInArea(area, text, v, err)) return false;
      values.emplace_back(f, std::move(v));
    }
    return cur.replace(values, err);
  });
  if (ok) setTally(e.rt(), count);
  return ok;
}

bool sqlDelete(TableEngine& e, const TableStmt& s, Error& err) {
  const auto& t = s.tokens;  // DELETE FROM table [WHERE cond]
  if (t.size() < 3) return err = makeError(kErrSyntax, "DELETE FROM table"), false;
  bool opened;
  int area = targetArea(e, t[2], opened, err);
  if (!area) return false;
  CloseAfter closer{e.session(), area, opened};
  TokenRange where = findClause(t, 3, "WHERE", {});
  // Words after the table name that do not form a WHERE clause are refused; if they were ignored,
  // a misspelt WHERE would delete every visible record.
  if ((!where.found && t.size() > 3) || (where.found && where.from >= where.to))
    return err = makeError(kErrSyntax, "DELETE FROM table WHERE condition"), false;
  std::string cond = where.found ? tokensText(t, where.from, where.to) : std::string();
  int64_t count = 0;
  // With the deleted setting off, records already marked are visited too; they count towards the
  // tally but are not marked again.
  bool ok = forWhere(e, area, cond, count, err,
                     [&](Cursor& cur) { return cur.isDeleted() || cur.deleteRecord(err); });
  if (ok) setTally(e.rt(), count);
  return ok;
}

bool sqlInsert(TableEngine& e, StatementContext& ctx, const TableStmt& s, Error& err) {
  const auto& t =
      s.tokens;  // INSERT INTO table [(fields)] VALUES (...) | SELECT ... | FROM NAME obj
  if (t.size() < 4 || !isWord(t[1], "INTO"))
    return err = makeError(kErrSyntax, "INSERT INTO table ..."), false;
  bool opened;
  int area = targetArea(e, t[2], opened, err);
  if (!area) return false;
  CloseAfter closer{e.session(), area, opened};
  Cursor* c = e.session().area(area);
  size_t i = 3;
  std::vector<int> fields;
  if (isOp(t[i], Op::LParen)) {
    size_t close = i;
    while (close < t.size() && !isOp(t[close], Op::RParen)) ++close;
    for (auto [a, b] : splitCommas(t, i + 1, close)) {
      if (b != a + 1 || t[a].kind != Tok::Name)
        return err = makeError(kErrSyntax, "field name expected"), false;
      int f = c->fieldIndex(t[a].upper);
      if (f < 0)
        return err = data::dataError(data::kErrFieldNotFound,
                                     "Field '" + t[a].text + "' is not found.", t[a].text),
               false;
      fields.push_back(f);
    }
    i = close + 1;
  }
  // No field list, or an empty one, stands for every field in the table's order.
  if (fields.empty())
    for (size_t f = 0; f < c->fields().size(); ++f) fields.push_back(int(f));
  if (i < t.size() && isWord(t[i], "FROM") && i + 2 < t.size() && isWord(t[i + 1], "NAME")) {
    Value o;
    if (!e.evalText(tokensText(t, i + 2, t.size()), o, err)) return false;
    if (!o.isObject())
      return err = makeError(kErrInvalidArgument, "INSERT FROM NAME needs an object"), false;
    if (!c->append(data::recordValues(*c, *o.object()), err)) return false;
    setTally(e.rt(), 1);
    return true;
  }
  if (i < t.size() && isWord(t[i], "VALUES")) {
    if (i + 1 >= t.size() || !isOp(t[i + 1], Op::LParen) || !isOp(t.back(), Op::RParen))
      return err = makeError(kErrSyntax, "VALUES (...)"), false;
    auto parts = splitCommas(t, i + 2, t.size() - 1);
    if (parts.size() != fields.size())
      return err = makeError(kErrInvalidArgument, "INSERT has " + std::to_string(fields.size()) +
                                                      " fields but " +
                                                      std::to_string(parts.size()) + " values"),
             false;
    // The record is appended once every value has been evaluated, so a failing expression leaves
    // no half-filled record behind.
    std::vector<std::pair<int, Value>> values;
    for (size_t k = 0; k < parts.size(); ++k) {
      Value v;
      if (!e.evalText(tokensText(t, parts[k].first, parts[k].second), v, err)) return false;
      values.emplace_back(fields[k], std::move(v));
    }
    if (!c->append(values, err)) return false;
    setTally(e.rt(), 1);
    return true;
  }
  if (i < t.size() && isWord(t[i], "SELECT")) {
    data::DataSession& ds = e.session();
    int saved = ds.selected();
    // The rows pass through a numbered temporary cursor: with queryCounter at 4 it is QINSERT5.
    // The area selected before is set again once that cursor is closed.
    std::string tmp = "QINSERT" + std::to_string(++e.queryCounter);
    int64_t rows = runSelect(e, ctx, t, i, t.size(), tmp, err);
    if (rows < 0) return false;
    Cursor* r = ds.find(tmp);
    if (r->fields().size() != fields.size()) {
      ds.close(tmp);
      ds.select(saved);
      return err = makeError(kErrInvalidArgument,
                             "INSERT ... SELECT gives " + std::to_string(r->fields().size()) +
                                 " columns for " + std::to_string(fields.size()) + " fields"),
             false;
    }
    bool ok = r->scan(
        [&] {
          std::vector<std::pair<int, Value>> values;
          // Columns go to fields by position: the first column fills the first field listed,
          // whatever the two are called.
          for (size_t k = 0; k < fields.size(); ++k)
            values.emplace_back(fields[k], r->field(int(k)));
          return c->append(values, err);
        },
        err);
    ds.close(tmp);
    ds.select(saved);
    if (ok) setTally(e.rt(), rows);
    return ok;
  }
  return err = makeError(kErrSyntax, "INSERT INTO table VALUES (...) or SELECT ..."), false;
}

// SELECT ... [INTO CURSOR name | INTO TABLE file | INTO ARRAY name].
bool sqlSelect(TableEngine& e, StatementContext& ctx, const TableStmt& s, Error& err) {
  // A copy, since the INTO clause is cut out of it before translation. Without such a clause the
  // result goes to a cursor named QUERY.
  std::vector<Token> t = s.tokens;
  std::string kind = "CURSOR", target = "QUERY";
  // INTO ... comes out of the token list wherever it stands at the top level.
  int depth = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (isOp(t[i], Op::LParen)) ++depth;
    if (isOp(t[i], Op::RParen)) --depth;
    if (depth != 0 || !isWord(t[i], "INTO")) continue;
    if (i + 2 >= t.size() || t[i + 1].kind != Tok::Name)
      return err = makeError(kErrSyntax, "INTO CURSOR | TABLE | ARRAY name"), false;
    kind = t[i + 1].upper == "DBF" ? "TABLE" : t[i + 1].upper;
    if (kind != "CURSOR" && kind != "TABLE" && kind != "ARRAY")
      return err = makeError(kErrSyntax, "INTO CURSOR | TABLE | ARRAY name"), false;
    size_t j = i + 2;
    if (t[j].kind == Tok::String) {
      target = t[j++].text;
    } else if (t[j].kind == Tok::Name) {
      target = t[j++].text;
      // A file name written with an extension or a path.
      while (kind == "TABLE" && j + 1 < t.size() &&
             (isOp(t[j], Op::Dot) || isOp(t[j], Op::Slash)) && t[j + 1].kind == Tok::Name) {
        // Puts a name back together from its tokens: out / sales . dbf becomes out/sales.dbf, and
        // j ends just past dbf.
        target += isOp(t[j], Op::Dot) ? "." : "/";
        target += t[j + 1].text;
        j += 2;
      }
    } else {
      return err = makeError(kErrSyntax, "INTO needs a name"), false;
    }
    while (j < t.size() && (isWord(t[j], "READWRITE") || isWord(t[j], "NOFILTER"))) ++j;
    // SELECT a INTO CURSOR c READWRITE FROM t has i = 2 and j = 6 here, and SELECT a FROM t
    // remains. READWRITE and NOFILTER are accepted and dropped with the clause.
    t.erase(t.begin() + long(i), t.begin() + long(j));
    break;
  }
  data::DataSession& ds = e.session();
  int saved = ds.selected();
  // A CURSOR target takes the result directly. The other two kinds use a temporary cursor, such as
  // QARRAY8 when queryCounter was 7, whose rows are copied out below.
  std::string cursor = kind == "CURSOR" ? target : "Q" + kind + std::to_string(++e.queryCounter);
  int64_t rows = runSelect(e, ctx, t, 0, t.size(), cursor, err);
  if (rows < 0) return false;
  setTally(e.rt(), rows);
  // The result is already the cursor asked for, so it stays open and the earlier selection is not
  // restored.
  if (kind == "CURSOR") return true;
  Cursor* r = ds.find(cursor);
  bool ok = true;
  if (kind == "ARRAY") {
    // With no rows the target variable is not assigned and keeps what it held.
    if (rows > 0) {
      size_t cols = r->fields().size();
      auto a = make<Array>();
      if (!a->dimension(size_t(rows), cols)) {
        ok = false;
        err = makeError(kErrInvalidArgument, "result too large for an array");
      }
      size_t row = 0;
      if (ok)
        ok = r->scan(
            [&] {
              // Array subscripts start at 1, so row is raised before its use and the column is k +
              // 1.
              ++row;
              for (size_t k = 0; k < cols; ++k) *a->at(row, k + 1) = r->field(int(k));
              return true;
            },
            err);
      // Assigned after the whole copy has succeeded, so a failed scan leaves the variable as it
      // was.
      if (ok) ctx.assign(target, Value(a));
    }
    ds.close(cursor);
    ds.select(saved);
    return ok;
  }
  // INTO TABLE: a new table file with the result's structure, left open and selected.
  data::FieldList fields = r->fields();
  std::string file = sys::resolvePath(target);
  int area = ds.createTable(file, fields, "", err);
  if (!area) {
    ds.close(cursor);
    ds.select(saved);
    return false;
  }
  Cursor* out = ds.area(area);
  ok = r->scan(
      [&] {
        std::vector<std::pair<int, Value>> values;
        for (size_t k = 0; k < fields.size(); ++k) values.emplace_back(int(k), r->field(int(k)));
        return out->append(values, err);
      },
      err);
  ds.close(cursor);
  ds.select(area);
  // Appending has moved the new table's record pointer, so a successful copy ends by going to the
  // first record.
  if (ok) ok = out->goTop(err);
  return ok;
}

}  // namespace

// Commands are matched with SQL in front of the verb. Only SELECT and INSERT are given ctx: the
// translation of a query looks up variables through it, and INTO ARRAY assigns through it.
bool TableEngine::runSql(const TableStmt& s, StatementContext& ctx, Error& err) {
  if (s.command == "SQL SELECT") return sqlSelect(*this, ctx, s, err);
  if (s.command == "SQL UPDATE") return sqlUpdate(*this, s, err);
  if (s.command == "SQL DELETE") return sqlDelete(*this, s, err);
  if (s.command == "SQL INSERT") return sqlInsert(*this, ctx, s, err);
  err = makeError(kErrSyntax, s.command);
  return false;
}

}  // namespace host::lang::tables
