// SET RELATION: child work areas that follow the record pointer of a parent area.
//
// A relation is followed when the child is next looked at (a field read, a table statement or
// function), not when the parent moves: the data session's cursors have no hook for that, and the
// language cannot tell the two apart. The child is positioned again only when the parent's
// record changed since it was last positioned, so moving the child by hand sticks until the
// parent moves. The key is the relation's expression evaluated with the parent selected; the
// child is positioned by SEEK on its order, or, without one, by the key as a record number.
// An area reused by another table ends the relations through it.
#include <algorithm>

#include "host/core/text.h"
#include "host/data/data_errors.h"
#include "host/lang/lang_errors.h"
#include "host/lang/table_engine_impl.h"

namespace host::lang::tables {
namespace {

using data::Cursor;

bool isWord(const Token& t, std::string_view w) { return t.kind == Tok::Name && t.upper == w; }
bool isOp(const Token& t, Op op) { return t.kind == Tok::Op && t.op == op; }

// Leaves c after its last record.
void toEof(Cursor& c, Error& err) {
  if (c.goBottom(err) && !c.eof()) c.skip(1, err);
}

}  // namespace

bool TableEngine::positionChild(Relation& r, Error& err) {
  Cursor* parent = ds_.area(r.parent);
  Cursor* child = ds_.area(r.child);
  r.parentRecno = parent->eof() ? -1 : parent->recno();
  if (parent->eof()) {
    toEof(*child, err);
    return !err.failed();
  }
  Value key;
  if (!evalInArea(r.parent, r.expr, key, err)) return false;
  // The key's code may have closed or reused the areas.
  child = ds_.area(r.child);
  if (child != r.childCursor || ds_.area(r.parent) != r.parentCursor)
    return err = makeError(kErrInvalidArgument,
                           "SET RELATION: its work areas changed while its key was evaluated"),
           false;
  if (!child->order().empty()) return child->seek(key, err);
  if (!key.isNumber()) {
    err = makeError(kErrInvalidArgument, "SET RELATION into " + child->alias() +
                                             " needs an order there or a record number");
    return false;
  }
  int64_t n = saturatingInt64(key.number());
  if (n < 1 || n > child->recordCount()) {
    toEof(*child, err);
    return !err.failed();
  }
  return child->goTo(n, err);
}

void TableEngine::syncRelations() {
  if (syncing_) return;  // the key's expression reads fields too
  struct Flag {
    bool& f;
    ~Flag() { f = false; }
  } flag{syncing_ = true};
  auto stale = [&](const Relation& r) {
    const Cursor* child = ds_.area(r.child);
    return ds_.area(r.parent) != r.parentCursor || child != r.childCursor || !child ||
           !iequals(child->alias(), r.childAlias);
  };
  std::erase_if(relations, stale);
  auto moved = [&](const Relation& r) {
    const Cursor* parent = ds_.area(r.parent);
    return (parent->eof() ? -1 : parent->recno()) != r.parentRecno;
  };
  if (std::none_of(relations.begin(), relations.end(), moved)) return;
  // On copies: the code of a key may change the list.
  std::vector<Relation> work = relations;
  for (Relation& r : work) {
    if (stale(r) || !moved(r)) continue;
    Error err;
    if (!positionChild(r, err) && !filterError.failed()) filterError = std::move(err);
    for (Relation& live : relations)
      if (live.parent == r.parent && live.child == r.child && live.parentCursor == r.parentCursor &&
          live.childCursor == r.childCursor)
        live.parentRecno = r.parentRecno;
  }
}

// SET RELATION TO [expr INTO alias [, expr INTO alias ...]] [ADDITIVE]
// SET RELATION OFF INTO alias
bool TableEngine::setRelation(const TableStmt& s, Error& err) {
  const std::vector<Token>& t = s.tokens;
  int parent = ds_.selected();
  Cursor* pc = ds_.area(parent);
  if (!pc)
    return err = data::dataError(data::kErrNoTable, "No table is open in the current work area."),
           false;
  auto aliasAt = [&](size_t i, int& area) -> bool {
    if (i >= t.size() || (t[i].kind != Tok::Name && t[i].kind != Tok::String))
      return err = makeError(kErrSyntax, "SET RELATION needs INTO alias"), false;
    area = ds_.areaOf(t[i].text);
    if (!area)
      return err = data::dataError(data::kErrAliasNotFound,
                                   "Alias '" + t[i].text + "' is not found.", t[i].text),
             false;
    return true;
  };
  if (t.size() > 2 && isWord(t[2], "OFF")) {
    int child = 0;
    if (t.size() < 4 || !isWord(t[3], "INTO") || !aliasAt(4, child)) {
      if (!err.failed()) err = makeError(kErrSyntax, "SET RELATION OFF INTO alias");
      return false;
    }
    if (t.size() > 5)
      return err = makeError(kErrSyntax, "unexpected '" + tokensText(t, 5, 6) + "'"), false;
    std::erase_if(relations,
                  [&](const Relation& r) { return r.parent == parent && r.child == child; });
    return true;
  }
  if (t.size() < 3 || !isWord(t[2], "TO"))
    return err = makeError(kErrSyntax, "SET RELATION TO"), false;
  // The parts between depth-0 commas, each `expr INTO alias`; ADDITIVE may end the statement.
  size_t end = t.size();
  bool additive = false;
  if (end > 3 && isWord(t[end - 1], "ADDITIVE")) additive = true, --end;
  std::vector<Relation> added;
  size_t i = 3;
  while (i < end) {
    size_t into = i;
    int depth = 0;
    for (; into < end; ++into) {
      if (isOp(t[into], Op::LParen) || isOp(t[into], Op::LBracket)) ++depth;
      if (isOp(t[into], Op::RParen) || isOp(t[into], Op::RBracket)) --depth;
      if (depth == 0 && isWord(t[into], "INTO") && (into == 0 || !isOp(t[into - 1], Op::Dot)))
        break;
    }
    if (into == i || into >= end)
      return err = makeError(kErrSyntax, "SET RELATION TO expr INTO alias"), false;
    Relation r;
    r.parent = parent;
    r.expr = tokensText(t, i, into);
    if (!aliasAt(into + 1, r.child)) return false;
    if (r.child == parent)
      return err = makeError(kErrInvalidArgument, "a relation cannot go into its own work area"),
             false;
    r.parentCursor = pc;
    r.childCursor = ds_.area(r.child);
    r.childAlias = r.childCursor->alias();
    r.parentRecno = -2;  // not positioned yet
    added.push_back(std::move(r));
    i = into + 2;
    if (i < end) {
      if (!isOp(t[i], Op::Comma))
        return err = makeError(kErrSyntax, "unexpected '" + tokensText(t, i, i + 1) + "'"), false;
      ++i;
    }
  }
  // Each key is checked now, so that one that cannot be evaluated fails here.
  for (Relation& r : added)
    if (!positionChild(r, err)) return false;
  if (!additive) std::erase_if(relations, [&](const Relation& r) { return r.parent == parent; });
  for (Relation& r : added) {
    std::erase_if(relations,
                  [&](const Relation& o) { return o.parent == r.parent && o.child == r.child; });
    relations.push_back(std::move(r));
  }
  return true;
}

}  // namespace host::lang::tables
