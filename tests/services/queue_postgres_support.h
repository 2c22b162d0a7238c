// Test support: the request queue's install script run on a PostgreSQL connection.
#pragma once

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "host/core/text.h"
#include "host/sql/sql_connection.h"

namespace queue_test {

// Runs the script statement by statement (the pass-through takes one at a time); the failing
// statement's message, or empty text.
inline std::string installQueueTable(host::sql::qxSQLConnection& connection,
                                     const std::string& scriptPath) {
  std::ifstream in(scriptPath);
  std::string script((std::istreambuf_iterator<char>(in)), {});
  if (script.empty()) return "no install script at " + scriptPath;
  std::string statement, line;
  std::istringstream lines(script);
  while (std::getline(lines, line)) {
    if (line.rfind("--", 0) == 0) continue;
    statement += line + "\n";
    if (host::trimRight(line).ends_with(";")) {
      if (connection.Execute(statement).number() != 1)
        return connection.cErrorMsg + ": " + statement;
      statement.clear();
    }
  }
  return {};
}

}  // namespace queue_test
