// Installing the request queue's schema.
#include "services/queue_schema.h"

#include "process/session_schema.h"

namespace services {

// Runs the schema script statement by statement and stops at the first result that is not the
// number 1. Statements before it have already run, and a textual result takes precedence over the
// connection's error message.
bool installQueueSchema(host::sql::qxSQLConnection& connection, std::string& message) {
  for (const auto& statement : process::splitSqlScript(queueSchemaScript())) {
    host::Value r = connection.Execute(statement);
    if (!(r.isNumber() && r.number() == 1)) {
      message = r.isText() ? r.str() : connection.cErrorMsg;
      return false;
    }
  }
  return true;
}

}  // namespace services
