// The SQL session schema (process/sql/qx_session.sql, built into the program) and its installer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/sql/sql_connection.h"

namespace process {

// The text of qx_session.sql.
std::string_view sessionSchemaScript();

// The statements of a script: split at semicolons outside quotes, dollar quotes and comments;
// comments and empty statements dropped.
std::vector<std::string> splitSqlScript(std::string_view script);

// Runs every statement of the schema script on the connection; false with message at the first
// statement that fails.
bool installSessionSchema(host::sql::qxSQLConnection& connection, std::string& message);

}  // namespace process
