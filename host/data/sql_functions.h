// The host functions that queries may call, registered as SQLite functions of a connection.
#pragma once

struct sqlite3;

namespace host {
class Runtime;
}

namespace host::data {

// Registers UPPER, LOWER, ALLTRIM, TRIM, ... (see data_session.h) on db. rt (which must outlive
// db) supplies the date settings of TTOC/DTOC/CTOD; nullptr uses the thread's current runtime.
bool registerHostFunctions(sqlite3* db, Runtime* rt);

}  // namespace host::data
