// The drivers behind qxSQLConnection: PostgreSQL (libpq) and SQLite.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/core/value.h"
#include "host/data/field.h"

namespace host::sql {

// Rows of a result with the fields they would have in a cursor.
struct ResultSet {
  bool hasRows = false;  // the statement returns rows (even none)
  data::FieldList fields;
  std::vector<std::vector<Value>> rows;
  int64_t affected = 0;
};

class SqlDriver {
 public:
  virtual ~SqlDriver() = default;
  // false with message set on failure.
  virtual bool execute(const std::string& sql, const std::vector<Value>& params, ResultSet& out,
                       std::string& message) = 0;
  virtual bool connected() const = 0;
  // Cancels statements that run past seconds (the server's own limit where it has one, and a
  // bound on the wait for its answer, so that a server that stopped answering cannot hold the
  // caller). false with message when the limit cannot be set.
  virtual bool limitStatements(int seconds, std::string& message) {
    (void)seconds, (void)message;
    return true;
  }

  static std::unique_ptr<SqlDriver> connect(const std::string& connect, std::string& message);
};

// The text a value is sent as (ISO dates, true/false); null gives nullopt.
std::optional<std::string> parameterText(const Value& v);
// `?` placeholders to $1, $2 ... outside quotes, identifiers and comments.
std::string numberPlaceholders(const std::string& sql);
// Field types from the values of each column where a driver does not say them.
void inferFields(ResultSet& rs, const std::vector<bool>& known);

}  // namespace host::sql
