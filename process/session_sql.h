// qxSessionSQL: the sessions of qxSession kept in the table qxSession of a SQL database, reached
// through the SQL pass-through connection oSQL when the caller sets one, else through the
// process's pooled connections to the database named by sqlLink (host/data/sql_link_pool.h).
//
// The table, its indexes and the functions sp_qx_IsSession and sp_qx_LocateSession are set up
// outside the program (process/sql/qx_session.sql, installed by varnex-session-sql). Every value
// reaches the database as a statement parameter.
#pragma once

#include "host/data/sql_link_pool.h"
#include "host/sql/sql_connection.h"
#include "process/session.h"

namespace process {

class qxSessionSQL : public qxSession {
  HOST_CLASS(qxSessionSQL, qxSession)
 public:
  host::Ref<host::sql::qxSQLConnection> oSQL;
  // The database when oSQL is not set.
  host::data::SqlLinkSettings sqlLink;

  // A failed call leaves the object as it was and returns false.
  bool LocateSession(const host::Value& id = {}) override;
  // Writes the past laston at once, then holds a blank record; false when the lookup or the
  // update failed.
  bool EndSession(const host::Value& id = {}) override;
  // Deletes the row; cSessionId stays as it was.
  void DeleteSession(const host::Value& id = {}) override;
  bool Save() override;
  bool TimeOutSessions(const host::Value& seconds = {}) override;
  // The database table is set up outside the program.
  bool Reindex(const host::Value& = {}) override { return true; }
  void CreateTable() override {}

 protected:
  bool OpenTable() override { return true; }
  bool idInUse(const std::string& paddedId) override;

 private:
  // Runs sql; on failure keeps the driver's message and returns false.
  bool run(const std::string& sql, const std::string& cursor,
           const std::vector<host::Value>& params);
  // Runs a query of one row into a scratch cursor and returns its first column (false: none).
  bool scalar(const std::string& sql, const std::vector<host::Value>& params, host::Value& out);
};

}  // namespace process
