// The SQL schema of the request queue (services/sql/qx_async_web_request.sql, built into the
// program) and its installer.
#pragma once

#include <string>
#include <string_view>

#include "host/sql/sql_connection.h"

namespace services {

// The text of qx_async_web_request.sql.
std::string_view queueSchemaScript();

// Runs every statement of the schema script (each creates only what is missing); false with
// message at the first statement that fails.
bool installQueueSchema(host::sql::qxSQLConnection& connection, std::string& message);

}  // namespace services
