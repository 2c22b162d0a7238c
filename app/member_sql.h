// The member tables on a database server: the schema's installation and the copy of a start
// directory's member and phones tables into it (rostavia sql-install, rostavia sql-copy).
#pragma once

#include <cstdint>
#include <string>

#include "host/sql/sql_connection.h"

namespace app {

// Creates what is missing of the schema (memberSqlSchema) and of the session table's
// (process/sql/qx_session.sql); running it again changes nothing.
bool installMemberSchema(host::sql::qxSQLConnection& connection, std::string& message);

struct CopiedRows {
  int64_t members = 0;
  int64_t phones = 0;
};

// Copies the member and phones tables below dataPath into the database's, in one transaction,
// and moves the key counters past the copied keys. The database's tables must be empty: a copy
// into tables that hold rows stops before writing anything. The table files stay as they are.
// A progress bar shows on a terminal.
bool copyMemberTables(const std::string& dataPath, host::sql::qxSQLConnection& connection,
                      CopiedRows& copied, std::string& message);

}  // namespace app
