// varnex-session-sql: installs the SQL session schema (table, indexes, functions) into a
// PostgreSQL database. Usage: varnex-session-sql CONNECT-STRING [--print]
#include <cstdio>
#include <string>

#include "host/core/runtime.h"
#include "process/session_schema.h"

// Prints the session schema script or installs it in a database, with exit status 0 on success, 1
// when connecting or installing fails and 2 when no argument is given.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CONNECT-STRING | --print\n", argv[0]);
    return 2;
  }
  std::string arg = argv[1];
  // Handled before the runtime and connection are made, so printing needs no database. Only the
  // first argument is compared.
  if (arg == "--print") {
    std::fwrite(process::sessionSchemaScript().data(), 1, process::sessionSchemaScript().size(),
                stdout);
    return 0;
  }
  // Declared before connection, so the runtime and its scope are destroyed after that reference is
  // released.
  host::Runtime rt;
  host::RuntimeScope scope(rt);
  auto connection = host::make<host::sql::qxSQLConnection>();
  if (!connection->Connect(arg)) {
    std::fprintf(stderr, "varnex-session-sql: cannot connect: %s\n", connection->cErrorMsg.c_str());
    return 1;
  }
  std::string message;
  if (!process::installSessionSchema(*connection, message)) {
    std::fprintf(stderr, "varnex-session-sql: %s\n", message.c_str());
    return 1;
  }
  std::printf("session schema installed\n");
  return 0;
}
