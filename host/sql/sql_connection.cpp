// The SQL pass-through connection object.
#include "host/sql/sql_connection.h"

#include "host/core/class_builder.h"
#include "host/core/class_table.h"
#include "host/core/runtime.h"
#include "host/data/data_session.h"
#include "host/data/sql_link.h"
#include "host/sql/sql_driver.h"

namespace host::sql {

HOST_DEFINE_CLASS(qxSQLConnection, "qxSQLConnection")

void qxSQLConnection::describe(ClassBuilder<qxSQLConnection>& c) {
  // Execute and CallProcedure are raw methods because they take a variable number of arguments.
  // They return false with err only for unusable arguments; a failed statement is a normal return
  // whose result is the message text.
  c.property("cConnectString", &qxSQLConnection::cConnectString)
      .property("cSQL", &qxSQLConnection::cSQL)
      .property("cResultCursor", &qxSQLConnection::cResultCursor)
      .property("cErrorMsg", &qxSQLConnection::cErrorMsg)
      .property("lError", &qxSQLConnection::lError)
      .property("nRowCount", &qxSQLConnection::nRowCount)
      .method("Connect", &qxSQLConnection::Connect)
      .method("Disconnect", &qxSQLConnection::Disconnect)
      .method("IsConnected", &qxSQLConnection::IsConnected)
      .rawMethod("Execute",
                 [](qxSQLConnection& self, std::span<Value> args, Value& result, Error& err) {
                   std::string sql, cursor;
                   // Omitted arguments leave the strings empty, which makes Execute fall back on
                   // cSQL and cResultCursor.
                   if ((args.size() > 0 && !glue::fromValue(args[0], sql)) ||
                       (args.size() > 1 && !glue::fromValue(args[1], cursor))) {
                     err = makeError(kErrInvalidArgument);
                     err.details = "Execute([sql [, cursor [, parameters...]]])";
                     return false;
                   }
                   // With two arguments or fewer the range is end to end, hence empty; begin() + 2
                   // could otherwise point past the end.
                   std::vector<Value> params(args.size() > 2 ? args.begin() + 2 : args.end(),
                                             args.end());
                   result = self.Execute(sql, cursor, params);
                   return true;
                 })
      // CallProcedure(name, p1, p2, ...): arguments passed as .NULL. are output parameters and
      // receive the procedure's results in order.
      .rawMethod("CallProcedure",
                 [](qxSQLConnection& self, std::span<Value> args, Value& result, Error& err) {
                   if (args.empty() || !args[0].isText()) {
                     err = makeError(kErrInvalidArgument);
                     err.details = "CallProcedure(name [, parameters...])";
                     return false;
                   }
                   std::vector<ProcedureParameter> params;
                   // args[0] is the name, so args[i] belongs to params[i - 1] here and in the loop
                   // that writes results back. That loop touches only arguments that came in as
                   // .NULL., leaving input values as they were.
                   for (size_t i = 1; i < args.size(); ++i)
                     params.push_back({args[i], args[i].isNull()});
                   result = self.CallProcedure(args[0].str(), params);
                   for (size_t i = 1; i < args.size(); ++i)
                     if (params[i - 1].output) args[i] = params[i - 1].value;
                   return true;
                 });
}

std::unique_ptr<data::SqlLink> connectLink(const std::string& connect, int timeoutSeconds,
                                           int statementSeconds, std::string& message);

// Makes the class known to the class table and gives the data layer connectLink as its way to open
// SQL links.
void registerSqlClasses() {
  ClassTable::global().add<qxSQLConnection>();
  data::setSqlLinkFactory(connectLink);
}

// Constructor and destructor are defined here because driver_ points to a SqlDriver that the
// header only declares; destroying it needs the full type.
qxSQLConnection::qxSQLConnection() = default;
qxSQLConnection::~qxSQLConnection() = default;

// Records the error and returns its text, so callers can return the result directly. The state
// lasts until Connect, Execute or CallProcedure clears it.
Value qxSQLConnection::failure(const std::string& message) {
  lError = true;
  cErrorMsg = message;
  return Value(message);
}

// A given string is kept in cConnectString even if the attempt fails, so a later call without one
// retries it.
bool qxSQLConnection::Connect(const std::string& connect) {
  lError = false;
  cErrorMsg.clear();
  if (!connect.empty()) cConnectString = connect;
  std::string message;
  // The new connection is attempted while the old driver still exists. The assignment then closes
  // the old one, even when the attempt failed and driver_ ends up null.
  driver_ = SqlDriver::connect(cConnectString, message);
  if (!driver_) {
    failure(message.empty() ? "connection failed" : message);
    return false;
  }
  return true;
}

// The limit is held by the current driver, so it must be set again after each Connect. The comma
// expressions record the failure and then yield false.
bool qxSQLConnection::limitStatements(int seconds) {
  if (!driver_) return failure("not connected"), false;
  std::string message;
  if (!driver_->limitStatements(seconds, message)) return failure(message), false;
  return true;
}

void qxSQLConnection::Disconnect() { driver_.reset(); }

// A driver that has lost its connection stays in driver_ until Disconnect or the next Connect, so
// its own state is asked as well.
bool qxSQLConnection::IsConnected() const { return driver_ && driver_->connected(); }

// Runs in two stages: the driver collects the whole result in memory, then the rows are copied
// into a cursor. An error in the second stage comes after the server has already executed the
// statement.
Value qxSQLConnection::Execute(const std::string& sqlIn, const std::string& cursorIn,
                               const std::vector<Value>& params) {
  lError = false;
  cErrorMsg.clear();
  nRowCount = 0;
  if (!driver_) return failure("not connected");
  const std::string& sql = sqlIn.empty() ? cSQL : sqlIn;
  std::string cursor = cursorIn.empty() ? cResultCursor : cursorIn;
  // Reached when the argument and cResultCursor are both empty.
  if (cursor.empty()) cursor = "SQLRESULT";
  ResultSet rs;
  std::string message;
  if (!driver_->execute(sql, params, rs, message)) return failure(message);
  nRowCount = rs.affected;
  // Statements without rows end here with the changed-row count, before any runtime is needed.
  if (!rs.hasRows) return Value(1);
  Runtime* rt = Runtime::current();
  if (!rt) return failure("no runtime is current for the result cursor");
  auto& session = rt->extension<data::DataSession>();
  Error err;
  // createCursor returns 0 on failure. If the cursor was made but appending fails, it is closed
  // again so that no partly filled result stays open.
  int area = session.createCursor(cursor, rs.fields, err);
  if (!area || !session.area(area)->appendRows(rs.rows, err)) {
    if (area) session.closeArea(area);
    return failure(err.message);
  }
  nRowCount = int64_t(rs.rows.size());
  return Value(1);
}

Value qxSQLConnection::CallProcedure(const std::string& name,
                                     std::vector<ProcedureParameter>& params) {
  lError = false;
  cErrorMsg.clear();
  if (!driver_) return failure("not connected");
  // A procedure name cannot be sent as a parameter and has to go into the statement text, so only
  // letters, digits, '_' and '.' are let through. "sales.add_order" passes; a space, quote or
  // semicolon is refused before anything is sent.
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'))
      return failure("procedure name '" + name + "' is not valid");
  // Three parameters give "CALL name(?, ?, ?)". Output parameters keep their place in the list and
  // send their current value.
  std::string sql = "CALL " + name + "(";
  std::vector<Value> values;
  for (size_t i = 0; i < params.size(); ++i) {
    sql += i ? ", ?" : "?";
    values.push_back(params[i].value);
  }
  sql += ")";
  ResultSet rs;
  std::string message;
  if (!driver_->execute(sql, values, rs, message)) return failure(message);
  if (rs.hasRows && !rs.rows.empty()) {
    // The server returns output values as one row, so columns are counted apart from parameters.
    // For (5, .NULL., .NULL.) and a row (7, 8), the second parameter gets 7 and the third 8.
    // Outputs beyond the last column keep their value.
    size_t col = 0;
    for (auto& p : params)
      if (p.output && col < rs.rows[0].size()) p.value = rs.rows[0][col++];
  }
  return Value(1);
}

}  // namespace host::sql
