// Internal to the table engine (table_*.cpp): the provider class and helpers its parts share.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/core/error.h"
#include "host/core/runtime.h"
#include "host/core/value.h"
#include "host/data/cursor.h"
#include "host/data/data_session.h"
#include "host/lang/ast.h"
#include "host/lang/lexer.h"
#include "host/lang/saturating.h"
#include "host/lang/table_provider.h"

struct sqlite3;

namespace host::lang::tables {

// Source text of tokens [from, to): what the lexer read, written back so that the language's
// parser reads the same tokens (texts quoted with a quote kind they do not contain).
std::string tokensText(const std::vector<Token>& t, size_t from, size_t to);

// A top-level clause of a statement located in its tokens: the keyword's index (or the index
// after the command words for the leading operands) and the end of its operands.
struct TokenRange {
  size_t from = 0, to = 0;
  bool found = false;
};
// Finds clause kw among tokens [start, end) at parenthesis depth 0, a keyword being a name
// token not preceded by a dot. The range is what follows it up to the next keyword of kws.
TokenRange findClause(const std::vector<Token>& t, size_t start, std::string_view kw,
                      const std::vector<std::string_view>& kws);

// Registers the functions the translated SQL calls for the language's operators (HOST_CMP for
// comparisons under the exact setting, HOST_ADD for +, HOST_CONTAINS for $) on db.
bool registerOperatorFunctions(sqlite3* db, Runtime* rt);

class TableEngine;

// Translates a SELECT over tokens [from, to) into q's SQL, parameters and sources; false with err
// (syntax 10, unknown field 47, a host function on fields 1810, a failing host value).
bool translateSelect(TableEngine& e, StatementContext& ctx, const std::vector<Token>& tokens,
                     size_t from, size_t to, data::Query& q, Error& err);

class TableEngine final : public TableProvider {
 public:
  explicit TableEngine(Runtime& rt);

  bool readField(std::string_view name, FieldSite& site, uint64_t shape, Value& out) override;
  bool hasField(std::string_view name, FieldSite& site, uint64_t shape) override {
    return siteIndex(name, site, shape) >= 0;
  }
  bool readAliasField(std::string_view alias, std::string_view field, Value& out) override;
  bool execute(const TableStmt& stmt, StatementContext& ctx, Error& err) override;
  bool scanStart(const Expr* forCond, const Expr* whileCond, StatementContext& ctx,
                 Error& err) override;
  bool scanNext(const Expr* forCond, const Expr* whileCond, StatementContext& ctx,
                Error& err) override;
  bool callFunction(std::string_view name, std::span<Value> args, Value& result,
                    Error& err) override;

  bool tableFunction(std::string_view name, std::span<Value> args, Value& result, Error& err);

  Runtime& rt() { return rt_; }
  data::DataSession& session() { return ds_; }

  // The work area a value names: a number, an alias, or (none) the selected one. 0 with err
  // when an alias is not open.
  int areaFor(const Value* v, Error& err);
  // The cursor of the selected area / of area n; nullptr with err 52 when nothing is open.
  data::Cursor* need(int area, Error& err);

  // Evaluates expression text in the running code's scope (locals included).
  bool evalText(std::string_view text, Value& out, Error& err);
  // The truth of a condition; err 107 unless the value is logical.
  bool truth(const Value& v, Error& err);
  // Evaluates text with area selected, so that its unqualified names are that area's fields.
  bool evalInArea(int area, std::string_view text, Value& out, Error& err);

  // Parts of execute().
  bool runStatement(const TableStmt& s, StatementContext& ctx, Error& err);     // table_statements
  bool runSql(const TableStmt& s, StatementContext& ctx, Error& err);           // table_sql
  bool createStatement(const TableStmt& s, StatementContext& ctx, Error& err);  // table_create

  // LOCATE conditions by work area, for CONTINUE.
  struct LocateState {
    std::string alias, condition;
  };
  std::map<int, LocateState> locates;
  int queryCounter = 0;
  // The first error of a filter condition while the current operation moved a record pointer;
  // the operation fails with it instead of hiding records in silence.
  Error filterError;
  int operationDepth = 0;

  // Running SCAN loops, innermost last: each goes on in its own work area whatever its body
  // selected. A SCAN left by EXIT leaves its entry behind; the next pass of an outer loop finds
  // its own entry (its statement context, which lives as long as the loop, and its conditions)
  // and drops those above it.
  struct ScanState {
    const StatementContext* ctx;
    const Expr* forCond;
    const Expr* whileCond;
    int area;
  };
  std::vector<ScanState> scans;

  // SET RELATION (table_relations.cpp): the child areas that follow a parent's record pointer,
  // positioned when next looked at.
  struct Relation {
    int parent = 0, child = 0;
    std::string expr;                            // the key, evaluated with the parent selected
    const data::Cursor* parentCursor = nullptr;  // the areas' cursors when it was set
    const data::Cursor* childCursor = nullptr;
    std::string childAlias;
    int64_t parentRecno = -2;  // parent record the child was positioned for; -1 EOF
  };
  std::vector<Relation> relations;
  bool setRelation(const TableStmt& s, Error& err);
  // Positions the children of parents that moved since (cheap when there are no relations).
  void followRelations() {
    if (!relations.empty()) syncRelations();
  }

 private:
  void syncRelations();
  bool positionChild(Relation& r, Error& err);
  bool syncing_ = false;

  // The index of name in the current work area through site; -1 when it is no field there.
  int siteIndex(std::string_view name, FieldSite& site, uint64_t shape) const {
    const data::Cursor* c = ds_.current();
    if (!c) return -1;
    if (site.shape != shape || site.area != c) {
      site.index = c->fieldIndex(name);
      site.shape = shape;
      site.area = c;
    }
    return site.index < int(c->fields().size()) ? site.index : -1;
  }

  Runtime& rt_;
  data::DataSession& ds_;
};

}  // namespace host::lang::tables
