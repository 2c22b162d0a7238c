// qxSQLConnection: the SQL pass-through connection — statements with parameters sent to a
// database server (PostgreSQL through libpq) or a SQLite file, their rows put into a named
// temporary cursor of the current runtime's data session.
//
// Connection strings: "sqlite:PATH" (or a path ending in .db/.sqlite) opens a SQLite file;
// anything else goes to libpq ("host=127.0.0.1 port=5432 dbname=x user=y" or a postgresql://
// URI). Statements take their values as `?` parameters (sent apart from the text, never spliced
// into it; for PostgreSQL they become $1, $2 ... outside quotes and comments). Execute returns
// 1 on success, else the driver's error message as text, also kept in cErrorMsg. A statement
// that returns rows puts them into the cursor cResultCursor ("SQLRESULT" when empty), which
// becomes the current work area; other statements leave the work areas alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/core/error.h"
#include "host/core/object.h"
#include "host/core/value.h"

namespace host::sql {

struct ProcedureParameter {
  Value value;          // input value; an output parameter gets its result here
  bool output = false;  // OUT or INOUT
};

class SqlDriver;

class qxSQLConnection : public Custom {
  HOST_CLASS(qxSQLConnection, Custom)
 public:
  qxSQLConnection();
  ~qxSQLConnection() override;

  std::string cConnectString;
  std::string cSQL;                         // the statement Execute runs when given none
  std::string cResultCursor = "SQLRESULT";  // the cursor rows go into
  std::string cErrorMsg;
  bool lError = false;

  // Connects with the string (or cConnectString); false with cErrorMsg on failure.
  bool Connect(const std::string& connect = {});
  void Disconnect();
  bool IsConnected() const;

  // Runs sql (or cSQL) with params; rows go to cursor (or cResultCursor). 1, or the message.
  Value Execute(const std::string& sql = {}, const std::string& cursor = {},
                const std::vector<Value>& params = {});
  // Calls a stored procedure (PostgreSQL CALL name(...)); output parameters receive the values
  // the server returns, in order. Returns 1, or the driver's message.
  Value CallProcedure(const std::string& name, std::vector<ProcedureParameter>& params);

  // Row count of the last statement (rows returned, or rows changed).
  int64_t nRowCount = 0;

  // After Connect: statements running past seconds are cancelled and fail (0: no limit).
  bool limitStatements(int seconds);

 private:
  Value failure(const std::string& message);
  std::unique_ptr<SqlDriver> driver_;
};

// The connect string with a bounded wait for the server (libpq's connect_timeout, in seconds)
// unless it sets one itself or seconds is 0; other strings as they are.
std::string withConnectTimeout(const std::string& connect, int seconds);

// Registers qxSQLConnection in the class table.
void registerSqlClasses();

}  // namespace host::sql
