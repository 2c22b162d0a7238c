// qxAsyncWebRequestSQL: the request queue in a table of a SQL database (PostgreSQL) reached
// through the SQL pass-through connection oSQL, with the behaviour of qxAsyncWebRequest.
//
// The table is set up outside the program (services/sql/qx_async_web_request.sql). Every value
// reaches the database as a statement parameter: the two statement builders give the statement
// text with a ? per value and leave the values, in order, in aParameters.
//
// Taking: one UPDATE over the first waiting row that the subquery locks FOR UPDATE SKIP LOCKED,
// so concurrent takers skip each other's rows instead of waiting; in the same transaction the
// taker takes a session advisory lock on the event (its claim), which the database drops with
// the connection. A started event whose claim is free (its worker's connection is gone) is
// offered again, as in the table variant.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "host/sql/sql_connection.h"
#include "services/qx_async_web_request.h"

namespace services {

class qxAsyncWebRequestSQL : public qxAsyncWebRequest {
  HOST_CLASS(qxAsyncWebRequestSQL, qxAsyncWebRequest)
 public:
  host::Ref<host::sql::qxSQLConnection> oSQL;
  std::string cConnectString;
  // The values of the last built statement, one per ?.
  std::vector<host::Value> aParameters;

  // Connects oSQL with cConnectString; false with the error set.
  bool Connect();
  bool Open() override;
  void Close() override;
  bool Reindex() override { return Open(); }
  bool LoadEvent(const host::Value& id) override;
  bool SaveEvent() override;
  void DeleteEvent(const host::Value& id) override;
  bool GetNextEvent(const host::Value& type = {}) override;
  bool CompleteEvent(const host::Value& result, const host::Value& status = {}) override;
  bool CancelEvent(const host::Value& id) override;

  std::string BuildSQLInsertStatement(const host::Value& data);
  std::string BuildSQLUpdateStatement(const host::Value& data);

 private:
  bool names();
  // Runs a statement; rows (when into is given) go to the cursor cAlias. False with the error.
  bool run(const std::string& sql, const std::vector<host::Value>& params, bool into = false);
  // The first row of cAlias as oEvent; false when the statement gave none.
  bool eventFromResult();
  bool takeLost(const std::string& type, bool& taken);
  bool claimed(const std::string& id) const { return claims_.count(id) > 0; }
  bool tryClaim(const std::string& id);
  void releaseClaim(const std::string& id);

  std::set<std::string> claims_;  // trimmed ids of the events this taker holds
};

void registerAsyncRequestSqlClasses();

}  // namespace services
