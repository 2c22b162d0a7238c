// The SQL pass-through as the data layer sees it: a connection that runs parameterised
// statements and puts the rows of a query into a cursor of the current runtime's data session.
// The connections themselves come from host/sql, which installs the factory when its classes
// are registered; without it connecting fails with a clear message.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/core/value.h"

namespace host::data {

class SqlLink {
 public:
  virtual ~SqlLink() = default;
  // Runs sql with `?` parameters (values sent apart from the text). A statement that returns
  // rows puts them into the cursor named cursor, which becomes current. affected: the rows
  // returned or changed. false with message on failure.
  virtual bool execute(const std::string& sql, const std::string& cursor,
                       const std::vector<Value>& params, int64_t& affected,
                       std::string& message) = 0;
  // Whether the connection still stands (a server restart breaks it).
  virtual bool connected() const = 0;
};

// connect: the connection string; timeoutSeconds bounds the wait for the server (0: the
// driver's own); a statement running past statementSeconds is cancelled and fails (0: no
// limit). nullptr with message on failure.
using SqlLinkFactory = std::unique_ptr<SqlLink> (*)(const std::string& connect, int timeoutSeconds,
                                                    int statementSeconds, std::string& message);
void setSqlLinkFactory(SqlLinkFactory factory);
std::unique_ptr<SqlLink> connectSqlLink(const std::string& connect, int timeoutSeconds,
                                        int statementSeconds, std::string& message);

// A name that may stand unquoted in a statement as a table or column: a letter or underscore,
// then letters, digits and underscores.
bool isPlainSqlName(const std::string& name);

}  // namespace host::data
