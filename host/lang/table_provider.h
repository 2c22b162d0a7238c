// TableProvider: the narrow interface through which the language reaches the table engine.
//
// The interpreter parses table statements and SQL into TableStmt nodes and hands them here;
// unqualified names that are fields of the current work area, alias.field names, SCAN loops and
// the table functions (USED, RECNO, EOF, ...) resolve through it too. A runtime without a
// provider answers every table statement with "table engine not available".
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "host/core/error.h"
#include "host/core/value.h"

namespace host::lang {

struct TableStmt;
struct Expr;

// What a provider may ask of the running code while it carries out a statement: evaluating the
// statement's expressions (FOR conditions, REPLACE values) in the code's scope.
class StatementContext {
 public:
  virtual ~StatementContext() = default;
  // False with err set when the expression fails.
  virtual bool evaluate(const Expr& e, Value& out, Error& err) = 0;
  // Evaluates an expression given as text (index keys, filters kept by the engine).
  virtual bool evaluateText(std::string_view expr, Value& out, Error& err) = 0;
  // The variable's value or nullptr (SQL parameters by name).
  virtual const Value* variable(std::string_view name) = 0;
  // Assigns a variable, creating a private one when none is visible (INTO ARRAY, SCATTER TO).
  virtual void assign(std::string_view name, const Value& v) = 0;
};

// Where a name was last found among the fields of the current work area, kept by the name's
// call site. Valid while both the interpreter's table shape (Interp::tableShape, bumped whenever
// work areas may have been opened, closed or selected) and the current work area are the same.
struct FieldSite {
  uint64_t shape = 0;
  const void* area = nullptr;
  int index = -1;  // -1: not a field there
};

class TableProvider {
 public:
  virtual ~TableProvider() = default;

  // The field of the current work area with that name (false when there is no such field), and
  // whether there is one, through a call site's memory of where the name was found: site holds
  // it, shape tells when the areas may have changed since.
  virtual bool readField(std::string_view name, FieldSite& site, uint64_t shape, Value& out) = 0;
  virtual bool hasField(std::string_view name, FieldSite& site, uint64_t shape) = 0;
  // alias.field; false when alias names no open work area or the field does not exist.
  virtual bool readAliasField(std::string_view alias, std::string_view field, Value& out) = 0;

  // Carries out a table statement or SQL command. False with err set on failure.
  virtual bool execute(const TableStmt& stmt, StatementContext& ctx, Error& err) = 0;

  // SCAN: positions on the first qualifying record of the current work area (scanStart) and on
  // the next one (scanNext); each returns false at the end, with err set on failure.
  virtual bool scanStart(const Expr* forCond, const Expr* whileCond, StatementContext& ctx,
                         Error& err) = 0;
  virtual bool scanNext(const Expr* forCond, const Expr* whileCond, StatementContext& ctx,
                        Error& err) = 0;

  // A table function (upper-cased name: USED, ALIAS, SELECT, RECNO, ...). False with err set on
  // failure.
  virtual bool callFunction(std::string_view name, std::span<Value> args, Value& result,
                            Error& err) = 0;
};

}  // namespace host::lang
